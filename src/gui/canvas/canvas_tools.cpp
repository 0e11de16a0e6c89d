/*
 * Routes the pointer and key input of one canvas to the tool of the current draw mode, and gives
 * those tools their access back to the canvas. Pointer positions arrive in widget pixels and the
 * current view turns them into world coordinates before a tool sees them. What a tool draws or
 * changes goes through the forwarding calls to the canvas and its labels, snapping, selection and
 * element actions. The mode and the shape under construction live in the shared DrawingState, so a
 * mode switch or a cleanup has to reset that state along with the drawn items.
 */
#include "canvas/canvas_tools.h"

#include "canvas/calibration_tool.h"
#include "canvas/canvas_labels.h"
#include "canvas/canvas_snapping.h"
#include "canvas/element_actions.h"
#include "canvas/linear_tool.h"
#include "canvas/polygon_tool.h"
#include "canvas/rectangle_tool.h"
#include "canvas/shared_calls.h"
#include "canvas_view.h"
#include "sidebar.h"

#include <algorithm>

namespace veltrac {

CanvasTools::CanvasTools(CanvasView& canvas) : canvas_(canvas)
{
    // The slot order is fixed: for_mode picks by index, and the typed accessors cast a slot
    // without checking it.
    tools_[0] = std::make_unique<RectangleTool>(*this);
    tools_[1] = std::make_unique<PolygonTool>(*this);
    tools_[2] = std::make_unique<LinearTool>(*this);
    tools_[3] = std::make_unique<CalibrationTool>(*this);
}

CanvasTools::~CanvasTools() = default;

CanvasTool& CanvasTools::for_mode(const QString& m)
{
    if (m == QLatin1String("polygon"))
        return *tools_[1];
    // Thermal bridges and dimensions share one tool; on_linear_created later tells them apart by
    // the choice it is given.
    if (m == QLatin1String("thermal_bridge") || m == QLatin1String("dimension"))
        return *tools_[2];
    if (m == QLatin1String("calibrate"))
        return *tools_[3];
    return *tools_[0];
}

// The static_cast is valid only because the constructor puts a PolygonTool in slot 1; the same
// holds for slots 2 and 3 below.
PolygonTool& CanvasTools::polygon() { return static_cast<PolygonTool&>(*tools_[1]); }
LinearTool& CanvasTools::linear() { return static_cast<LinearTool&>(*tools_[2]); }
CalibrationTool& CanvasTools::calibration() { return static_cast<CalibrationTool&>(*tools_[3]); }

// ------------------------------------------------------------------ pointer and keys

void CanvasTools::on_click(QPointF pos)
{
    if (canvas_.is_home())
        return;
    DrawingState& s = state();
    if (!canvas_.selection().selected_group().isEmpty())
        canvas_.selection().clear_selection(); // a press ends a family selection
    // Keeps the snap found by the last motion, or none. Later motions replace snap_point but not
    // this copy. The tool itself receives the raw pointer position, so the snap reaches it only
    // through the state.
    s.snap_locked = s.snap_point;
    const Point w = canvas_.view().screen_to_world(pos.x(), pos.y());
    for_mode(s.draw_mode).on_click(w);
}

void CanvasTools::on_drag(QPointF pos)
{
    if (canvas_.is_home())
        return;
    for_mode(state().draw_mode).on_drag(canvas_.view().screen_to_world(pos.x(), pos.y()));
}

void CanvasTools::on_release(QPointF pos)
{
    if (canvas_.is_home())
        return;
    for_mode(state().draw_mode).on_release(canvas_.view().screen_to_world(pos.x(), pos.y()));
}

void CanvasTools::on_double_click(QPointF pos)
{
    if (canvas_.is_home())
        return;
    const Point w = canvas_.view().screen_to_world(pos.x(), pos.y());
    // The tool of the mode goes first; an element is opened for editing only when the double click
    // finished nothing.
    if (for_mode(state().draw_mode).on_double_click(w))
        return;
    // A half size of 0 is widened to 0.5 by hit_items, so this tests the single pixel around the
    // pointer.
    const auto hits = hit_items(w, 0, {});
    // The hits are ordered topmost last, so walking backwards meets the uppermost item first.
    // Items without the "world" tag are passed over.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (!canvas_.gettags(*it).contains(QStringLiteral("world")))
            continue;
        if (Surface* s = canvas_.get_element_by_canvas_id(*it))
            canvas_.actions().edit_element(*s);
        // Stops at the first world item even when it belongs to no element, so nothing lying
        // beneath it is edited by surprise.
        break;
    }
}

void CanvasTools::on_motion(QPointF pos)
{
    const DrawingState& st = state();
    // A locked preview freezes everything that follows the pointer: the tool's preview, the cursor
    // hint and the snap search.
    if (canvas_.is_home() || st.preview_locked)
        return;
    const ViewTransform view = canvas_.view();
    const Point w = view.screen_to_world(pos.x(), pos.y());
    if (!for_mode(st.draw_mode).on_motion(w)) {
        const Surface* s = canvas_.selection().selected_surface();
        // The hints are for a selected shape that is not a rectangle and has at least one side;
        // otherwise the cursor stays as it is.
        if (s && s->geometry && !s->geometry->is_rectangle && s->geometry->points.size() >= 2) {
            // The threshold is in screen pixels while the distances are in world units, so it
            // shrinks as the zoom grows: 10 pixels at zoom 2 are 5 world units.
            const double threshold = st.snap_threshold_pixels / view.zoom;
            const auto c = shared::closest_segment_and_point(
                w, s->geometry->points, shared::is_closed_outline(*s->geometry));
            // The vertex is tested before the side, because a pointer close to a vertex is also
            // close to the sides that meet there and would otherwise get the pencil.
            if (c.point_distance < threshold)
                set_cursor_name(QStringLiteral("dotbox"));
            else if (c.segment_distance < threshold)
                set_cursor_name(QStringLiteral("pencil"));
            else
                set_cursor_name(QString());
        }
    }
    // Runs whether or not the tool handled the motion, and after it: for a polygon under
    // construction a hit moves the end of the preview from the pointer to the snap point.
    canvas_.snapping().snap_to_all(w.x, w.y, nullptr);
}

void CanvasTools::on_delete_key()
{
    // This is a copy of the id, not a reference into the selection, so it stays valid while the
    // deletion changes what is selected.
    const auto selected = canvas_.selection().selected_element();
    if (canvas_.is_home() || !selected)
        return;
    // The inventory deletes; the sheets it touched redraw from the recorded change.
    if (Sidebar* sidebar = app().sidebar())
        sidebar->delete_element(*selected);
}

void CanvasTools::on_return_key()
{
    if (canvas_.is_home())
        return;
    for_mode(state().draw_mode).on_return_key();
}

void CanvasTools::cancel_current_drawing()
{
    if (canvas_.is_home())
        return;
    // Escape works in two stages: the first press cancels the drawing and keeps the selection, and
    // a press with nothing under construction drops the selected element.
    if (for_mode(state().draw_mode).cancel_current_drawing())
        return;
    if (canvas_.selection().selected_element()) {
        canvas_.selection().clear_selection_state();
        set_cursor_name(QString());
    }
}

// ------------------------------------------------------------------ the document

CanvasHost& CanvasTools::app() { return canvas_.app(); }
Project& CanvasTools::project() { return canvas_.project(); }
const QString& CanvasTools::plan_id() const { return canvas_.plan_id(); }
Plan* CanvasTools::plan() { return canvas_.plan(); }
DrawingState& CanvasTools::state() { return canvas_.state(); }

// ------------------------------------------------------------------ items

CanvasItemId CanvasTools::add_marker(Point world, bool square, double half_px,
                                     const QColor& outline, const QColor& fill, double width,
                                     const QStringList& tags, int stipple_percent, bool dashed)
{
    auto* m = new MarkerItem(square ? MarkerItem::Shape::Square : MarkerItem::Shape::Circle,
                             half_px, outline, fill, width, stipple_percent, dashed);
    // The position is in world units while half_px is a size in pixels, so the two must not be
    // mixed.
    m->setPos(world.x, world.y);
    return canvas_.add_world_item(m, tags);
}

// Entries of a PointList may be empty. They are skipped, so the polygon can have fewer points than
// the list and its indices need not match.
static QPolygonF to_polygon(const PointList& points)
{
    QPolygonF poly;
    for (const auto& p : points)
        if (p)
            poly << QPointF(p->x, p->y);
    return poly;
}

CanvasItemId CanvasTools::add_shape(const PointList& points, bool closed, const QColor& color,
                                    double width, bool dashed, const QStringList& tags,
                                    const QColor& fill, int stipple_percent)
{
    auto* item = new PreviewShapeItem(to_polygon(points), closed, color, width, dashed);
    // The default QColor() is invalid and stands for no fill; stipple_percent has no effect then.
    if (fill.isValid())
        item->set_fill(fill, stipple_percent);
    return canvas_.add_world_item(item, tags);
}

void CanvasTools::set_shape_points(CanvasItemId id, const PointList& points)
{
    // The cast gives null for an id without an item and for an item of another class, and both are
    // left alone.
    if (auto* item = dynamic_cast<PreviewShapeItem*>(canvas_.item(id)))
        item->set_points(to_polygon(points));
}

QGraphicsItem* CanvasTools::item(CanvasItemId id) const { return canvas_.item(id); }
void CanvasTools::delete_item(CanvasItemId id) { canvas_.delete_item(id); }
void CanvasTools::forget_item(std::optional<CanvasItemId>& id) { canvas_.forget_item(id); }
void CanvasTools::delete_tag(const QString& tag) { canvas_.delete_tag(tag); }

QList<CanvasItemId> CanvasTools::hit_items(Point world, double half_px,
                                           const QStringList& drop) const
{
    const Point s = canvas_.view().world_to_screen(world.x, world.y);
    // With half_px 0 the square would have no area; 0.5 makes it 1 by 1 pixel. Sizes above that
    // are used as given, so 4 gives 8 by 8.
    half_px = std::max(half_px, 0.5); // the pixel under the pointer at least
    QList<CanvasItemId> out;
    for (CanvasItemId id : canvas_.find_overlapping(
             QRectF(s.x - half_px, s.y - half_px, 2 * half_px, 2 * half_px))) {
        const QStringList tags = canvas_.gettags(id);
        // One dropped tag is enough to leave an item out. An empty drop list keeps every hit, and
        // the order of find_overlapping is preserved.
        if (std::none_of(drop.begin(), drop.end(), [&](const QString& t) { return tags.contains(t); }))
            out << id;
    }
    return out;
}

Surface* CanvasTools::get_element_by_canvas_id(CanvasItemId id)
{
    return canvas_.get_element_by_canvas_id(id);
}

Point CanvasTools::world_to_screen(double x, double y) const
{
    return canvas_.view().world_to_screen(x, y);
}

void CanvasTools::snap_to_all(double wx, double wy, const Surface* ignore_element)
{
    canvas_.snapping().snap_to_all(wx, wy, ignore_element);
}

// ------------------------------------------------------------------ previews and labels

CanvasItemId CanvasTools::draw_text_with_stroke(double x, double y, const QString& text,
                                                const QFont& font, const QColor& fill,
                                                const QColor& stroke_color, int stroke_radius,
                                                const QStringList& tags)
{
    return canvas_.labels().draw_text_with_stroke(x, y, text, font, fill, stroke_color,
                                                  stroke_radius, tags);
}

void CanvasTools::clear_previews() { canvas_.labels().clear_previews(); }
void CanvasTools::forget_preview_geometry() { canvas_.labels().forget_preview_geometry(); }
void CanvasTools::draw_scale_bar() { canvas_.labels().draw_scale_bar(); }

// ------------------------------------------------------------------ element operations

void CanvasTools::open_element_dialog(ElementDialogRequest request)
{
    canvas_.actions().open_element_dialog(std::move(request));
}

void CanvasTools::ensure_unique_after_geometry_change(Surface& element)
{
    canvas_.actions().ensure_unique_after_geometry_change(element);
}

void CanvasTools::redraw_all() { canvas_.redraw_all(); }
void CanvasTools::record_change() { canvas_.document_link().record_change(); }
void CanvasTools::record_drawn_change() { canvas_.document_link().record_drawn_change(); }
void CanvasTools::plan_calibrated() { canvas_.document_link().plan_calibrated(); }
void CanvasTools::redraw_element(Surface& surface) { canvas_.redraw_element(surface); }
void CanvasTools::update_element_area(Surface& element)
{
    canvas_.actions().update_element_area(element);
}

void CanvasTools::update_openings_thermal_bridge()
{
    canvas_.actions().update_openings_thermal_bridge();
}

void CanvasTools::add_element_to_project(Surface surface)
{
    canvas_.add_element_to_project(std::move(surface));
}

// Builds the geometry once and then branches on the choice. The points are not read after
// exit_linear_mode in either branch, so the list may belong to the tool that is being reset.
void CanvasTools::on_linear_created(const PointList& points, const QString& choice)
{
    const Plan* p = plan();
    // Without a plan the scale is 0, which stands for an unknown scale in the length calculation.
    const double scale = p ? p->scale_m_per_pixel : 0.0;
    Geometry g;
    g.source = plan_id();
    g.type = QStringLiteral("polyline");
    g.points = points;
    if (choice == QLatin1String("dimension")) {
        Dimension d;
        d.geometry = g;
        d.length = shared::polyline_length_m(points, scale);
        project().dimensions.push_back(d);
        // The stored record is drawn, not the local copy, so whatever the drawing notes on it
        // stays with the project.
        canvas_.labels().draw_dimension(project().dimensions.back());
        linear().exit_linear_mode();
        return;
    }
    ElementDialogRequest request;
    request.geometry = g;
    request.measure = shared::polyline_length_m(points, scale);
    request.default_kind = SurfaceKind::PontThermique;
    // Both callbacks run after this method has returned, so they capture only this and none of the
    // local values.
    request.on_create = [this](Surface s) { add_element_to_project(std::move(s)); };
    request.on_cancel = [this] { clear_previews(); };
    // The mode ends before the dialog opens, so the line tool is no longer collecting points while
    // the form is up.
    linear().exit_linear_mode();
    open_element_dialog(std::move(request));
}

void CanvasTools::refresh_sidebar()
{
    if (Sidebar* sidebar = app().sidebar())
        sidebar->refresh();
}

const std::optional<QString>& CanvasTools::selected_element() const
{
    return canvas_.selection().selected_element();
}

void CanvasTools::set_selected_element(const std::optional<QString>& surface_id)
{
    canvas_.selection().set_selected_element(surface_id);
}

void CanvasTools::hide_editing_points() { canvas_.selection().hide_editing_points(); }
void CanvasTools::clear_selection_state() { canvas_.selection().clear_selection_state(); }

// ------------------------------------------------------------------ mode and pointer

const QString& CanvasTools::draw_mode() const { return canvas_.state().draw_mode; }

// Starts the mode from an empty construction: ids, points and calibration marks of the previous
// mode are dropped before the cursor and the sidebar follow.
void CanvasTools::set_draw_mode(const QString& mode)
{
    if (canvas_.is_home())
        return;
    DrawingState& s = state();
    // Stored before the sidebar is told, so a call back from it already finds the new mode here.
    s.draw_mode = mode;
    s.current_shape.reset();
    s.temp_points.clear();
    calibration().delete_calibration();
    if (mode == QLatin1String("calibrate"))
        set_cursor_name(QStringLiteral("bottom_tee"));
    else if (mode == QLatin1String("polygon") || mode == QLatin1String("thermal_bridge")
             || mode == QLatin1String("dimension"))
        set_cursor_name(QStringLiteral("pencil"));
    else
        set_cursor_name(QString());
    // The sidebar calls back here when its mode changes; equal modes end the exchange.
    if (Sidebar* sidebar = app().sidebar(); sidebar && sidebar->mode() != mode)
        sidebar->set_mode(mode);
}
void CanvasTools::set_cursor_name(const QString& name) { canvas_.set_cursor_name(name); }

void CanvasTools::cancel_construction()
{
    DrawingState& s = state();
    // The points go first, so neither the redraw nor the mode switch at the end finds a half-built
    // shape in the state.
    s.temp_points.clear();
    s.preview_locked = false;
    // Preview items are removed by tag; the ids that named them are reset below and must not be
    // used afterwards.
    delete_tag(QStringLiteral("preview"));
    s.construction_points.clear();
    s.current_shape.reset();
    s.preview_line_id.reset();
    s.preview_close_line_id.reset();
    redraw_all();
    // Cancelling falls back to the rectangle mode, and set_draw_mode also brings the cursor and
    // the sidebar along.
    set_draw_mode(QStringLiteral("rectangle"));
}

void CanvasTools::cleanup_drawing()
{
    DrawingState& s = state();
    // The item is deleted while its id is still known; resetting the id first would leave the
    // shape on the canvas with nothing naming it.
    if (s.current_shape)
        delete_item(*s.current_shape);
    s.current_shape.reset();
    // The start point and the started flag go together, so the next drag begins a new shape
    // instead of stretching the old one.
    s.start_x.reset();
    s.start_y.reset();
    s.drawing_started = false;
    hide_editing_points();
    canvas_.selection().forget_selected_element();
}

// Similar to cleanup_drawing, but also drops the collected points and leaves the start point and
// the started flag alone. create_new_surface uses it as the cancel callback of its dialog.
void CanvasTools::cleanup_temp_rectangle()
{
    DrawingState& s = state();
    if (s.current_shape)
        delete_item(*s.current_shape);
    s.current_shape.reset();
    s.temp_points.clear();
    canvas_.selection().forget_selected_element();
    canvas_.selection().hide_editing_points();
}

void CanvasTools::take_focus() { canvas_.setFocus(); }
QWidget* CanvasTools::dialog_parent() { return &canvas_; }
Prompter& CanvasTools::prompter() { return canvas_.prompter(); }

} // namespace veltrac
