#pragma once
// A drawing read before its sheet exists (an import reads the file to refuse a broken one before
// anything changes) is handed to the sheet about to be made, so the sheet does not read the
// same megabytes a second time. GUI thread only.

#include "dxf_reader.h"

#include <QByteArray>

#include <optional>

namespace veltrac {

// Keeps the drawing read from the sheet's Base64 text `base64` (the very buffer the sheet will
// hold); a drawing handed earlier and not taken is dropped.
void hand_over_dxf_drawing(const QByteArray& base64, DxfDrawing drawing);
// The drawing handed for this buffer, once; none for any other text (which is then read).
std::optional<DxfDrawing> take_handed_dxf_drawing(const QByteArray& base64);

} // namespace veltrac
