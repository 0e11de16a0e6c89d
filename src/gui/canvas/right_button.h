#pragma once
// The right button of one canvas: a drag pans the sheet; a click opens the menu of what lies
// under the pointer (a dimension, the empty sheet or an element) or, on a vertex handle of the
// selected polygon, removes that vertex. Positions in widget pixels.

#include <QPointF>

namespace veltrac {

class CanvasView;

class RightButton {
public:
    explicit RightButton(CanvasView& canvas) : canvas_(canvas) {}

    void press(QPointF pos);
    void drag(QPointF pos);
    void release(QPointF pos);

private:
    // Ends the press: no pan under way, the default cursor.
    void reset();
    // Removes a vertex of the selected polygon (at least three stay); one undo step.
    void delete_vertex(int index);

    CanvasView& canvas_;
};

} // namespace veltrac
