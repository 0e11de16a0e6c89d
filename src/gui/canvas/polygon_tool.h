#pragma once
// Polygon mode: vertices with red marks, dashed previews to the pointer, finished by a double
// click or Return with at least three vertices.

#include "canvas_tool.h"

namespace veltrac {

class PolygonTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    void on_click(Point world) override;
    void on_release(Point world) override;
    bool on_double_click(Point world) override;
    bool on_motion(Point world) override;
    void on_return_key() override { _finish_polygon(); }
    bool cancel_current_drawing() override;

    void _add_polygon_point(double x, double y);
    void _draw_current_polygon();
    void update_polygon_preview(double x, double y);
    void _finish_polygon();
    void _cleanup_polygon(const Geometry& geometry);
    void clear_construction_points();

private:
    void delete_preview_lines();
    std::vector<CanvasItemId> preview_items_;
};

} // namespace veltrac
