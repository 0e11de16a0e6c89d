#pragma once
// Rectangle mode: selects and moves elements, edits the vertices of the selected polygon, and
// drags a rubber band that becomes a rectangle element.

#include "canvas_tool.h"

namespace veltrac {

class RectangleTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    void on_click(Point world) override;
    void on_drag(Point world) override;
    void on_release(Point world) override;
    bool cancel_current_drawing() override;

private:
    void end_vertex_drag();
    void end_move();
    void finish_rectangle();
};

} // namespace veltrac
