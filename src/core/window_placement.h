#pragma once
// Where a form opens that works on a shape of the sheet: beside the shape, on the screen of the
// window, so the shape stays in view while it is classified.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace veltrac {

// Gap between the shape and the form, pixels.
inline constexpr int PLACEMENT_GAP = 16;

// Top-left corner for a window of `size` next to `shape` (both in screen coordinates) inside
// `screen`: right of the shape, else left, below, above, the first where the window fits whole
// without covering the shape. When none does, the side with the most room, pushed into the
// screen. A window larger than the screen keeps its top-left corner on it.
QPoint place_beside(const QRect& shape, const QSize& size, const QRect& screen);

} // namespace veltrac
