/*
 * Computes label positions from rectangles and sizes alone, drawing nothing. The code and area
 * labels are treated as one block: place_centre_labels returns the shift that block needs, and
 * centre_labels_box applies it to give the box covered. Segment labels are handled separately, by
 * projecting the text's upright box onto the segment's direction and its normal. The caller can
 * pass boxes already taken as keep_clear, so the order in which labels are placed decides which
 * ones give way.
 */
#include "label_layout.h"

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

QRectF centred(QPointF at, QSizeF size)
{
    return {at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

namespace {

// The union with a null rectangle is the other rectangle, so either label may be missing; with
// both empty the block is empty. A 40 x 10 code and a 30 x 10 area 12 below it give a block of 40
// x 22.
QRectF labels_block(QPointF anchor, QSizeF code, QSizeF area, double area_dy)
{
    QRectF block;
    if (!code.isEmpty())
        block = centred(anchor, code);
    if (!area.isEmpty())
        block |= centred(anchor + QPointF(0, area_dy), area);
    return block;
}

bool clear_of(const QRectF& box, const std::vector<QRectF>& keep_clear)
{
    // Boxes that merely touch along an edge do not intersect, so they count as clear.
    for (const QRectF& k : keep_clear)
        if (box.intersects(k))
            return false;
    return true;
}

// The free place within `room` nearest the block's own, searched on a grid of a few pixels.
std::optional<QPointF> nearest_free_shift(const QRectF& room, const QRectF& block,
                                          const std::vector<QRectF>& keep_clear)
{
    // The range of shifts that keep the block in the room. With the room from 0 to 100 and the
    // block from 30 to 70, x runs from -30 to 30; a block wider than the room gives x0 > x1.
    const double x0 = room.left() - block.left(), x1 = room.right() - block.right();
    const double y0 = room.top() - block.top(), y1 = room.bottom() - block.bottom();
    if (x0 > x1 || y0 > y1)
        return std::nullopt;
    // At most about 60 steps across either way, whatever the zoom.
    const double step_x = std::max(2.0, (x1 - x0) / 60), step_y = std::max(2.0, (y1 - y0) / 60);
    std::optional<QPointF> best;
    double best_d = 0;
    auto consider = [&](double dx, double dy) {
        const double d = dx * dx + dy * dy;
        // The cheap distance test comes first and spares most of the box tests. On equal distance
        // the earlier place stays, which is the upper one, then the left one.
        if ((best && d >= best_d) || !clear_of(block.translated(dx, dy), keep_clear))
            return;
        best = QPointF(dx, dy);
        best_d = d;
    };
    // The grid holds 0 where it can, so that a free anchor is kept.
    const auto steps = [](double lo, double hi, double step) {
        std::vector<double> v;
        // With lo = -5 and a step of 2 the grid starts at -4 and so meets 0 exactly; starting at
        // -5 it would step over it.
        const double start = lo <= 0 && 0 <= hi ? -std::floor(-lo / step) * step : lo;
        for (double x = start; x <= hi + 1e-9; x += step)
            v.push_back(x);
        // The last step may fall short of hi, so the far edge of the room is added as a place of
        // its own.
        if (v.empty() || v.back() < hi)
            v.push_back(hi);
        return v;
    };
    for (double dy : steps(y0, y1, step_y))
        for (double dx : steps(x0, x1, step_x))
            consider(dx, dy);
    return best;
}

} // namespace

CentrePlacement place_centre_labels(const QRectF& shape, QPointF anchor, QSizeF code,
                                    QSizeF area, double area_dy,
                                    const std::vector<QRectF>& keep_clear)
{
    const QRectF block = labels_block(anchor, code, area, area_dy);
    CentrePlacement out;
    if (block.isEmpty())
        return out;
    const QRectF room = shape.adjusted(LABEL_MARGIN, LABEL_MARGIN, -LABEL_MARGIN, -LABEL_MARGIN);
    // A shape no more than twice the margin wide or high leaves no room, and the labels go beside
    // it.
    if (room.isValid()) {
        if (room.contains(block) && clear_of(block, keep_clear))
            return out;
        // Another place inside is searched only when there are boxes to avoid; otherwise a block
        // that does not fit at its anchor goes straight outside.
        if (!keep_clear.empty())
            if (const auto shift = nearest_free_shift(room, block, keep_clear)) {
                out.shift = *shift;
                return out;
            }
    }
    out.inside = false;
    const QPointF centre = shape.center() - block.center();
    // Each entry is a shift, not a position. For a shape from x 0 to 20 and a block from -10 to
    // 30, the first is 20 + 3 + 10 = 33, which puts the block at 23 to 63.
    const QPointF sides[] = {
        {shape.right() + LABEL_MARGIN - block.left(), centre.y()},
        {shape.left() - LABEL_MARGIN - block.right(), centre.y()},
        {centre.x(), shape.bottom() + LABEL_MARGIN - block.top()},
        {centre.x(), shape.top() - LABEL_MARGIN - block.bottom()},
    };
    out.shift = sides[0];
    for (const QPointF& s : sides)
        if (clear_of(block.translated(s), keep_clear)) {
            out.shift = s;
            break;
        }
    return out;
}

// Needs the same anchor, sizes and area_dy that were given to place_centre_labels, as the shift is
// relative to that block.
QRectF centre_labels_box(QPointF anchor, QSizeF code, QSizeF area, double area_dy,
                         const CentrePlacement& placement)
{
    return labels_block(anchor, code, area, area_dy).translated(placement.shift);
}

bool segment_label_fits(QPointF a, QPointF b, QSizeF text)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return false;
    // The text stays upright, so its extent depends on the slope: a 40 x 10 text takes 40 along a
    // horizontal segment, which must then be at least 46 long, but only 10 along a vertical one.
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
    // Half the extent brings the text's edge to the segment, and 1 more pixel separates them. A 40
    // x 10 text on a horizontal segment moves by 6, on a vertical one by 21.
    return n * (across / 2 + 1);
}

QPointF segment_label_shift(QPointF a, QPointF b, QSizeF text, std::optional<QPointF> inside,
                            const std::vector<QRectF>& keep_clear)
{
    const QPointF first = segment_label_shift(a, b, text, inside);
    const double len = std::hypot(first.x(), first.y());
    // A zero shift comes from a segment without length, which has no direction to step in.
    if (keep_clear.empty() || len <= 0)
        return first;
    const QPointF out = first / len;
    const double across = text.width() * std::abs(out.x()) + text.height() * std::abs(out.y());
    const QPointF mid = (a + b) / 2;
    QPointF shift = first;
    for (int step = 0;; ++step) {
        const QPointF at = mid + shift;
        const QRectF box(at.x() - text.width() / 2, at.y() - text.height() / 2, text.width(),
                         text.height());
        // Ends at the third place at the latest. For an extent of 10 the distances tried are 6, 19
        // and 32.
        if (clear_of(box, keep_clear) || step == 2)
            return shift;
        shift += out * (across + LABEL_MARGIN);
    }
}

} // namespace veltrac
