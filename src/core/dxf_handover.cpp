#include "dxf_handover.h"

namespace veltrac {

namespace {

struct Handed {
    QByteArray text; // holds the buffer, so its address names it
    std::optional<DxfDrawing> drawing;
};

Handed& handed()
{
    static Handed h;
    return h;
}

} // namespace

void hand_over_dxf_drawing(const QByteArray& base64, DxfDrawing drawing)
{
    handed() = {base64, std::move(drawing)};
}

std::optional<DxfDrawing> take_handed_dxf_drawing(const QByteArray& base64)
{
    Handed& h = handed();
    // The same buffer, not merely equal text: comparing megabytes would cost what reading saves.
    if (!h.drawing || h.text.constData() != base64.constData() || h.text.size() != base64.size())
        return std::nullopt;
    std::optional<DxfDrawing> drawing = std::exchange(h.drawing, std::nullopt);
    h.text.clear();
    return drawing;
}

} // namespace veltrac
