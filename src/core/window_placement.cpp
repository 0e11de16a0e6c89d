#include "window_placement.h"

#include <algorithm>
#include <array>

namespace veltrac {

namespace {

int clamp_into(int pos, int length, int lo, int hi)
{
    // A window longer than the room keeps its start on the screen.
    return std::max(lo, std::min(pos, hi - length));
}

} // namespace

QPoint place_beside(const QRect& shape, const QSize& size, const QRect& screen)
{
    const int w = size.width(), h = size.height();
    const int sl = screen.left(), st = screen.top();
    const int sr = screen.left() + screen.width(), sb = screen.top() + screen.height();
    const int shape_r = shape.left() + shape.width(), shape_b = shape.top() + shape.height();
    const int centre_y = clamp_into(shape.center().y() - h / 2, h, st, sb);
    const int centre_x = clamp_into(shape.center().x() - w / 2, w, sl, sr);

    struct Side {
        QPoint at;
        int room; // free length across the side, pixels
        int need; // length the window needs there
    };
    const std::array<Side, 4> sides = {{
        {{shape_r + PLACEMENT_GAP, centre_y}, sr - shape_r, w + PLACEMENT_GAP},
        {{shape.left() - PLACEMENT_GAP - w, centre_y}, shape.left() - sl, w + PLACEMENT_GAP},
        {{centre_x, shape_b + PLACEMENT_GAP}, sb - shape_b, h + PLACEMENT_GAP},
        {{centre_x, shape.top() - PLACEMENT_GAP - h}, shape.top() - st, h + PLACEMENT_GAP},
    }};
    const bool fits_across = w <= screen.width() && h <= screen.height();
    for (const Side& s : sides)
        if (fits_across && s.room >= s.need)
            return s.at;
    // No side is free: the one with the most room relative to what is needed.
    const Side* best = &sides[0];
    for (const Side& s : sides)
        if (s.room - s.need > best->room - best->need)
            best = &s;
    return {clamp_into(best->at.x(), w, sl, sr), clamp_into(best->at.y(), h, st, sb)};
}

} // namespace veltrac
