#pragma once
// The drawing tools of one canvas and what they see of it: owns the four tools, implements
// their tool context over the CanvasView and its parts (items, labels, element operations),
// switches the drawing mode and hands the pointer and keys to the tool of the mode.

#include "canvas/tool_context.h"

#include <QPointF>

#include <array>
#include <memory>

namespace veltrac {

class CanvasTool;
class CanvasView;
class CalibrationTool;
class LinearTool;
class PolygonTool;

class CanvasTools final : public ToolContext {
public:
    explicit CanvasTools(CanvasView& canvas);
    ~CanvasTools() override;
    CanvasTools(const CanvasTools&) = delete;
    CanvasTools& operator=(const CanvasTools&) = delete;

    // The tool of a drawing mode; rectangle for any mode without one of its own.
    CanvasTool& for_mode(const QString& mode);
    PolygonTool& polygon();
    LinearTool& linear();
    CalibrationTool& calibration();

    // Pointer input in widget pixels and the keys; nothing happens on the home canvas.
    void on_click(QPointF pos);
    void on_drag(QPointF pos);
    void on_release(QPointF pos);
    void on_double_click(QPointF pos);
    void on_motion(QPointF pos);
    void on_delete_key();
    void on_return_key();
    // Escape: the tool cancels what it draws, else the selection goes.
    void cancel_current_drawing();

    CanvasHost& app() override;
    Project& project() override;
    const QString& plan_id() const override;
    Plan* plan() override;
    DrawingState& state() override;

    CanvasItemId add_marker(Point world, bool square, double half_px, const QColor& outline,
                            const QColor& fill, double width, const QStringList& tags,
                            int stipple_percent = 100, bool dashed = false) override;
    CanvasItemId add_shape(const PointList& points, bool closed, const QColor& color,
                           double width, bool dashed, const QStringList& tags,
                           const QColor& fill = QColor(), int stipple_percent = 25) override;
    void set_shape_points(CanvasItemId id, const PointList& points) override;
    QGraphicsItem* item(CanvasItemId id) const override;
    void delete_item(CanvasItemId id) override;
    void forget_item(std::optional<CanvasItemId>& id) override;
    void delete_tag(const QString& tag) override;
    // Items meeting a square of ±half pixels around a world point, without those carrying one
    // of the dropped tags, topmost last.
    QList<CanvasItemId> hit_items(Point world, double half_px,
                                  const QStringList& drop) const override;
    Surface* get_element_by_canvas_id(CanvasItemId item) override;
    Point world_to_screen(double x, double y) const override;

    void snap_to_all(double wx, double wy, const Surface* ignore_element = nullptr) override;

    CanvasItemId draw_text_with_stroke(double x, double y, const QString& text,
                                       const QFont& font, const QColor& fill,
                                       const QColor& stroke_color, int stroke_radius,
                                       const QStringList& tags) override;
    void clear_previews() override;
    void forget_preview_geometry() override;
    void draw_scale_bar() override;

    void open_element_dialog(ElementDialogRequest request) override;
    void ensure_unique_after_geometry_change(Surface& element) override;
    void redraw_all() override;
    void record_change() override;
    void record_drawn_change() override;
    void plan_calibrated() override;
    void redraw_element(Surface& surface) override;
    void update_element_area(Surface& element) override;
    void update_openings_thermal_bridge() override;
    void add_element_to_project(Surface surface) override;
    // A finished line: a dimension is kept at once, a thermal bridge goes to the element
    // dialog.
    void on_linear_created(const PointList& points, const QString& choice) override;
    void refresh_sidebar() override;
    const std::optional<QString>& selected_element() const override;
    void set_selected_element(const std::optional<QString>& surface_id) override;
    void hide_editing_points() override;
    void clear_selection_state() override;

    const QString& draw_mode() const override;
    void set_draw_mode(const QString& mode) override;
    void set_cursor_name(const QString& name) override;
    void cancel_construction() override;
    void cleanup_drawing() override;
    // The rubber band and the points of a shape whose dialog was cancelled go; nothing stays
    // selected.
    void cleanup_temp_rectangle();
    void take_focus() override;
    QWidget* dialog_parent() override;
    Prompter& prompter() override;

private:
    CanvasView& canvas_;
    std::array<std::unique_ptr<CanvasTool>, 4> tools_; // rectangle, polygon, linear, calibration
};

} // namespace veltrac
