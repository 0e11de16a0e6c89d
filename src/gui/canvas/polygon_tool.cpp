/*
 * Builds a closed outline vertex by vertex and turns it into a request for a new element.
 * Vertices, marks and the ids of the pointer lines live in the canvas's shared DrawingState, while
 * the dashed edges between vertices are kept in the tool. Presses add vertices, moves redraw the
 * preview from them, and a double click or Return finishes. The finish copies the outline into the
 * request and resets the drawing before the dialog opens, so creating or cancelling works from
 * that copy.
 */
#include "polygon_tool.h"

#include "angle_lock.h"
#include "canvas_host.h"
#include "canvas/drawing_state.h"
#include "i18n.h"
#include "prompter.h"
#include "shared_calls.h"

#include <QTimer>
#include <QWidget>

namespace veltrac {

namespace {
const QStringList PREVIEW = {QStringLiteral("preview")};
}

void PolygonTool::on_click(Point world)
{
    DrawingState& s = st();
    canvas_.set_cursor_name(QStringLiteral("pencil"));
    // A snap point wins over the angle lock, as in the linear tool.
    const Point at = s.snap_point.value_or(angle_locked_point(world, s.temp_points, s.angle_lock));
    _add_polygon_point(at.x, at.y);
    // Two vertices make no filled shape yet, so the first edge is drawn here at once and does not
    // wait for the pointer to move.
    if (s.temp_points.size() == 2)
        update_polygon_preview(world.x, world.y);
}

// A release ends the press and not the polygon: the vertices stay, and the filled shape is drawn
// again from them.
void PolygonTool::on_release(Point)
{
    canvas_.set_cursor_name(QString());
    _draw_current_polygon();
    st().start_x.reset();
    st().start_y.reset();
    st().drawing_started = false;
}

bool PolygonTool::on_double_click(Point)
{
    // Too few vertices: the double click is declined without a word and drawing goes on. Return
    // goes straight to _finish_polygon, which warns instead.
    if (st().temp_points.size() < 3)
        return false;
    _finish_polygon();
    return true;
}

bool PolygonTool::on_motion(Point world)
{
    canvas_.set_cursor_name(QStringLiteral("pencil"));
    if (!st().temp_points.empty()) {
        const Point at = angle_locked_point(world, st().temp_points, st().angle_lock);
        update_polygon_preview(at.x, at.y);
    }
    return true;
}

bool PolygonTool::cancel_current_drawing()
{
    if (st().temp_points.empty() && !st().preview_locked)
        return false;
    preview_items_.clear(); // deleted with the other previews
    canvas_.cancel_construction();
    return true;
}

void PolygonTool::_add_polygon_point(double x, double y)
{
    DrawingState& s = st();
    s.temp_points.push_back({x, y});
    // The mark's id is kept so that clear_construction_points can delete it when the polygon is
    // finished or cancelled.
    s.construction_points.push_back(
        canvas_.add_marker({x, y}, false, 3, Qt::red, Qt::red, 0, PREVIEW));
    delete_preview_lines();
    if (s.temp_points.size() >= 3)
        _draw_current_polygon();
    // Runs once control is back in the event loop, after this press has been handled, so the
    // pencil outlasts cursor changes made on the way. The mode is tested again because it may have
    // changed by then. With the dialog parent as context, Qt drops the call if that object is
    // destroyed first.
    QTimer::singleShot(0, canvas_.dialog_parent(), [c = &canvas_] {
        if (c->draw_mode() == QLatin1String("polygon"))
            c->set_cursor_name(QStringLiteral("pencil"));
    });
}

static PointList to_list(const std::vector<Point>& pts)
{
    return PointList(pts.begin(), pts.end());
}

void PolygonTool::_draw_current_polygon()
{
    DrawingState& s = st();
    // The old shape goes before the new one is added, otherwise each vertex would leave another
    // fill on top of the last.
    if (s.current_shape)
        canvas_.delete_item(*s.current_shape);
    s.current_shape.reset();
    if (s.temp_points.size() < 3)
        return;
    s.current_shape = canvas_.add_shape(to_list(s.temp_points), true, Qt::red, 2, false,
                                        {QStringLiteral("preview"),
                                         QStringLiteral("preview_polygon")},
                                        QColor(QStringLiteral("#FFD6A5")), 25);
}

void PolygonTool::delete_preview_lines()
{
    canvas_.forget_item(st().preview_line_id);
    canvas_.forget_item(st().preview_close_line_id);
}

// Redraws the whole preview: the lines and fill of the last call are removed first, then built
// again from the vertices and the pointer position.
void PolygonTool::update_polygon_preview(double x, double y)
{
    DrawingState& s = st();
    if (canvas_.draw_mode() != QLatin1String("polygon"))
        return;
    for (CanvasItemId id : preview_items_)
        canvas_.delete_item(id);
    preview_items_.clear();
    delete_preview_lines();
    if (s.current_shape)
        canvas_.delete_item(*s.current_shape);
    s.current_shape.reset();
    const auto& pts = s.temp_points;
    if (pts.empty())
        return;
    auto line = [&](Point a, Point b) {
        return canvas_.add_shape({a, b}, false, Qt::red, 1, true, PREVIEW);
    };
    // Joins the placed vertices only: three vertices give two lines, and a single vertex gives
    // none. The two lines to the pointer follow below.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        preview_items_.push_back(line(pts[i], pts[i + 1]));
    s.preview_line_id = line(pts.back(), {x, y});
    // With one vertex this line would lie exactly on the one just drawn.
    if (pts.size() >= 2)
        s.preview_close_line_id = line(pts.front(), {x, y});
    if (pts.size() >= 3)
        s.current_shape = canvas_.add_shape(to_list(pts), true, Qt::red, 2, false, PREVIEW,
                                            QColor(QStringLiteral("#ff0000")), 25);
}

void PolygonTool::_finish_polygon()
{
    DrawingState& s = st();
    if (s.temp_points.size() < 3) {
        const QString lang = canvas_.app().language();
        canvas_.prompter().warn(canvas_.dialog_parent(), tr(lang, QStringLiteral("error")),
                                tr(lang, QStringLiteral("polygon_too_few_points")));
        return;
    }
    delete_preview_lines();
    Geometry g;
    g.source = canvas_.plan_id();
    g.type = QStringLiteral("polygon");
    // Copied out now, since temp_points is cleared before the dialog opens.
    g.points = to_list(s.temp_points);
    const Plan* plan = canvas_.plan();
    const double scale = plan ? plan->scale_m_per_pixel : 0.0;
    ElementDialogRequest request;
    request.geometry = g;
    // Metres per pixel apply to both directions, hence the scale twice: 20000 square units at 0.01
    // give 2 square metres. Without a plan the measure is zero.
    request.measure = polygon_area(g.points) * scale * scale;
    request.on_create = [c = &canvas_](Surface surface) {
        c->add_element_to_project(std::move(surface));
    };
    // This callback goes through the tool, so the tool has to live as long as the dialog can be
    // cancelled; on_create needs the canvas only. The geometry is captured by value because the
    // local one is gone by then.
    request.on_cancel = [this, g] { _cleanup_polygon(g); };
    // The dialog does not block: the tool is reset while it is open.
    canvas_.set_draw_mode(QStringLiteral("rectangle"));
    canvas_.refresh_sidebar();
    clear_construction_points();
    s.temp_points.clear();
    s.current_shape.reset();
    canvas_.open_element_dialog(std::move(request));
}

// Runs when the dialog is cancelled, after the finish has already reset most of the state, so each
// step has to cope with nothing left to clear.
void PolygonTool::_cleanup_polygon(const Geometry& geometry)
{
    DrawingState& s = st();
    for (CanvasItemId id : geometry.canvas_id)
        canvas_.delete_item(id);
    clear_construction_points();
    delete_preview_lines();
    canvas_.hide_editing_points();
    canvas_.set_selected_element(std::nullopt);
    s.temp_points.clear();
    s.start_x.reset();
    s.start_y.reset();
    s.drawing_started = false;
}

void PolygonTool::clear_construction_points()
{
    for (CanvasItemId id : st().construction_points)
        canvas_.delete_item(id);
    st().construction_points.clear();
}

} // namespace veltrac
