#include "angle_lock.h"

#include <cmath>
#include <numbers>

namespace veltrac {

Point lock_to_angle_step(const Point& from, const Point& to, double step_deg)
{
    const double dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0 && dy == 0)
        return to;
    const double step = step_deg * std::numbers::pi / 180.0;
    const double angle = std::round(std::atan2(dy, dx) / step) * step;
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double along = dx * ux + dy * uy; // positive: the ray is within half a step
    // Exact zeros on the axes, so a locked horizontal segment has equal y.
    const double ox = std::abs(ux) < 1e-12 ? 0.0 : along * ux;
    const double oy = std::abs(uy) < 1e-12 ? 0.0 : along * uy;
    return {from.x + ox, from.y + oy};
}

Point angle_locked_point(const Point& pointer, const std::vector<Point>& placed, bool lock)
{
    if (!lock || placed.empty())
        return pointer;
    return lock_to_angle_step(placed.back(), pointer);
}

} // namespace veltrac
