#pragma once
// One drawing mode of a plan canvas. The CanvasView turns Qt events into these calls (world
// coordinates, already checked against the home canvas); each tool owns the steps of its mode
// and sees the canvas only through its tool context.

#include "canvas/tool_context.h"
#include "models.h"

#include <QPointF>

namespace veltrac {

struct DrawingState;

class CanvasTool {
public:
    explicit CanvasTool(ToolContext& canvas) : canvas_(canvas) {}
    virtual ~CanvasTool() = default;
    virtual void activate() {}
    virtual void on_click(Point /*world*/) {}
    virtual void on_drag(Point /*world*/) {}
    virtual void on_release(Point /*world*/) {}
    // True when the double click finished something; otherwise the canvas edits the element
    // under the pointer.
    virtual bool on_double_click(Point /*world*/) { return false; }
    // True when the motion was handled as a preview (no cursor hints then).
    virtual bool on_motion(Point /*world*/) { return false; }
    virtual void on_return_key() {}
    // True when something under construction was cancelled.
    virtual bool cancel_current_drawing() { return false; }

protected:
    DrawingState& st();
    ToolContext& canvas_;
};

} // namespace veltrac
