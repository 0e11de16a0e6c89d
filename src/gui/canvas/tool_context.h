#pragma once
// What a drawing tool sees of its canvas: the sheet and its project (through the window), the
// item registry, snapping, the previews and the element operations a finished shape needs.
// CanvasToolContext implements it over a CanvasView; the tools reach nothing else of the view,
// so a test can drive a tool through a stand-in.

#include "canvas/canvas_items.h"
#include "canvas/element_dialog_request.h"
#include "canvas_host.h"
#include "models.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QGraphicsItem;
class QWidget;

namespace veltrac {

class CanvasHost;
struct DrawingState;

class ToolContext {
public:
    virtual ~ToolContext() = default;

    // ---- the document: the window, the project, the sheet, the shared drawing state
    virtual CanvasHost& app() = 0;
    virtual Project& project() = 0;
    virtual const QString& plan_id() const = 0;
    virtual Plan* plan() = 0;
    virtual DrawingState& state() = 0;

    // ---- the item registry (positions in world units, pens in pixels)
    virtual CanvasItemId add_marker(Point world, bool square, double half_px,
                                    const QColor& outline, const QColor& fill, double width,
                                    const QStringList& tags, int stipple_percent = 100,
                                    bool dashed = false) = 0;
    virtual CanvasItemId add_shape(const PointList& points, bool closed, const QColor& color,
                                   double width, bool dashed, const QStringList& tags,
                                   const QColor& fill = QColor(), int stipple_percent = 25) = 0;
    virtual void set_shape_points(CanvasItemId id, const PointList& points) = 0;
    virtual QGraphicsItem* item(CanvasItemId id) const = 0;
    virtual void delete_item(CanvasItemId id) = 0;
    virtual void forget_item(std::optional<CanvasItemId>& id) = 0;
    virtual void delete_tag(const QString& tag) = 0;
    virtual QList<CanvasItemId> hit_items(Point world, double half_px,
                                          const QStringList& drop) const = 0;
    virtual Surface* get_element_by_canvas_id(CanvasItemId item) = 0;
    virtual Point world_to_screen(double x, double y) const = 0;

    // ---- snapping: sets the drawing state's snap point and shows it
    virtual void snap_to_all(double wx, double wy, const Surface* ignore_element = nullptr) = 0;

    // ---- previews and labels
    virtual CanvasItemId draw_text_with_stroke(double x, double y, const QString& text,
                                               const QFont& font, const QColor& fill,
                                               const QColor& stroke_color, int stroke_radius,
                                               const QStringList& tags) = 0;
    // Every preview of the canvas goes, the tools' preview lines too.
    virtual void clear_previews() = 0;
    // Forgets the geometry the element dialog previews.
    virtual void forget_preview_geometry() = 0;
    virtual void draw_scale_bar() = 0;

    // ---- the element operations
    virtual void open_element_dialog(ElementDialogRequest request) = 0;
    virtual void ensure_unique_after_geometry_change(Surface& element) = 0;
    virtual void redraw_all() = 0;
    // One undo step for a change of the sheet's elements; the canvas redraws once.
    virtual void record_change() = 0;
    // The same for a change the tool has drawn already.
    virtual void record_drawn_change() = 0;
    // A calibration set the sheet's scale: one step; the tool redraws the sheet itself.
    virtual void plan_calibrated() = 0;
    virtual void redraw_element(Surface& surface) = 0;
    virtual void update_element_area(Surface& element) = 0;
    virtual void update_openings_thermal_bridge() = 0;
    virtual void add_element_to_project(Surface surface) = 0;
    virtual void on_linear_created(const PointList& points, const QString& choice) = 0;
    virtual void refresh_sidebar() = 0;
    virtual const std::optional<QString>& selected_element() const = 0;
    virtual void set_selected_element(const std::optional<QString>& surface_id) = 0;
    virtual void hide_editing_points() = 0;
    virtual void clear_selection_state() = 0;

    // ---- the mode and the pointer
    virtual const QString& draw_mode() const = 0;
    virtual void set_draw_mode(const QString& mode) = 0;
    virtual void set_cursor_name(const QString& name) = 0;
    // Ends a polygon or line under construction: points and previews go, back to rectangle.
    virtual void cancel_construction() = 0;
    virtual void cleanup_drawing() = 0;
    // Keyboard focus to the canvas, for Return and Escape.
    virtual void take_focus() = 0;
    // The canvas as the parent of a box the tool asks through the prompter.
    virtual QWidget* dialog_parent() = 0;
    // The prompter for such a box. The canvas drops the marks that follow the pointer first: the
    // box covers the pointer, so they would no longer say where it is.
    virtual Prompter& prompter() { return app().prompter(); }
};

} // namespace veltrac
