#pragma once
// The angle lock of the polygon and line tools: while Shift is held, the segment from the last
// placed point to the pointer turns to the nearest multiple of 15°.

#include "models.h"

#include <vector>

namespace veltrac {

inline constexpr double ANGLE_LOCK_STEP_DEG = 15.0;

// The pointer moved onto the nearest ray from `from` at a multiple of the step: the foot of the
// perpendicular from the pointer onto that ray. The pointer itself when it is on `from`.
Point lock_to_angle_step(const Point& from, const Point& to,
                         double step_deg = ANGLE_LOCK_STEP_DEG);

// Where the next point of a construction goes when no snap point is shown: the pointer, or with
// the lock on and a point already placed, the pointer locked to the last placed point.
Point angle_locked_point(const Point& pointer, const std::vector<Point>& placed, bool lock);

} // namespace veltrac
