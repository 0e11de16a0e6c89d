#include "label_layout.h"

#include <cmath>

namespace veltrac {

namespace {

QRectF centred(QPointF at, QSizeF size)
{
    return {at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

CentrePlacement place_centre_labels(const QRectF& shape, QPointF anchor, QSizeF code,
                                    QSizeF area, double area_dy)
{
    QRectF block;
    if (!code.isEmpty())
        block = centred(anchor, code);
    if (!area.isEmpty())
        block |= centred(anchor + QPointF(0, area_dy), area);
    CentrePlacement out;
    if (block.isEmpty())
        return out;
    const QRectF room = shape.adjusted(LABEL_MARGIN, LABEL_MARGIN, -LABEL_MARGIN, -LABEL_MARGIN);
    if (room.isValid() && room.contains(block))
        return out;
    out.inside = false;
    out.shift = QPointF(shape.right() + LABEL_MARGIN - block.left(),
                        shape.center().y() - block.center().y());
    return out;
}

bool segment_label_fits(QPointF a, QPointF b, QSizeF text)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return false;
    const double along = (text.width() * std::abs(d.x()) + text.height() * std::abs(d.y())) / len;
    return along + 2 * LABEL_MARGIN <= len;
}

QPointF segment_label_shift(QPointF a, QPointF b, QSizeF text, std::optional<QPointF> inside)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return {};
    // Left of the direction a→b on a y-down screen.
    QPointF n(d.y() / len, -d.x() / len);
    const QPointF mid = (a + b) / 2;
    if (inside) {
        const QPointF to_inside = *inside - mid;
        if (n.x() * to_inside.x() + n.y() * to_inside.y() > 0)
            n = -n;
    }
    const double across = (text.width() * std::abs(n.x()) + text.height() * std::abs(n.y()));
    return n * (across / 2 + 1);
}

} // namespace veltrac
