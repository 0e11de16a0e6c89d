/*
 * A press settles what the gesture will do, trying in turn a vertex handle, an edge of the
 * selected polygon, an element, and empty space. The choice is held in the shared DrawingState as
 * a vertex index, an element id or a start corner, and dragging and releasing test for these in
 * the same order. Vertex drags and moves change the project's geometry as the pointer goes, and
 * their release brings areas and the bridge up to date before recording the change. A rubber band
 * leaves the project alone until its dialog creates the element.
 */
#include "rectangle_tool.h"

#include "canvas_host.h"
#include "canvas_items.h"
#include "canvas/drawing_state.h"
#include "shared_calls.h"
#include "sidebar.h"

#include <algorithm>

namespace veltrac {

// The state is the canvas's own, returned by reference: tools on the same canvas see each other's
// changes, so leftovers of one drawing have to be cleared before the next.
DrawingState& CanvasTool::st() { return canvas_.state(); }

namespace {
// Dimensions answer the right button only: a left press goes through them to the element.
const QStringList HIT_DROP = {QStringLiteral("label"), QStringLiteral("preview_overlay"),
                              QStringLiteral("layer_background"), QStringLiteral("dimension")};
// A press this close to an edge of the selected polygon inserts a vertex (plan units).
constexpr double INSERT_DISTANCE = 7.0;
}

void RectangleTool::on_click(Point world)
{
    DrawingState& s = st();
    const Point pointer = world;
    // The raw pointer is kept for the edge test below, while the hit test, a move and a new
    // rectangle start from the locked snap point if there is one.
    Point at = s.snap_locked.value_or(world);
    const auto hits = canvas_.hit_items(at, 6, HIT_DROP);
    Surface* selected = canvas_.selected_element()
        ? canvas_.project().get_surface_by_id(*canvas_.selected_element()) : nullptr;

    // A vertex handle: the first in vertex order wins.
    for (const auto& [handle, index] : s.editing_points) {
        if (!hits.contains(handle))
            continue;
        // On a locked element the press ends here, and does not fall through to select or move
        // something under the handle.
        if (selected && selected->is_locked)
            return;
        // The index is stored before the handles are hidden, because it refers into
        // editing_points, which hiding may change. For the same reason the loop is left at once.
        s.dragging_point_index = index;
        canvas_.set_cursor_name(QStringLiteral("dotbox"));
        canvas_.hide_editing_points();
        return;
    }

    // A press next to an edge of the selected polygon inserts a vertex there.
    if (selected && selected->geometry && !selected->geometry->is_rectangle
        && selected->geometry->points.size() >= 2) {
        // Rectangles are kept out by the test above, so an outline marked as a rectangle does not
        // gain a fifth corner here.
        auto& pts = selected->geometry->points;
        const auto c = shared::closest_segment_and_point(
            pointer, pts, shared::is_closed_outline(*selected->geometry));
        if (c.segment_index && c.segment_distance < INSERT_DISTANCE) {
            if (selected->is_locked)
                return;
            const std::size_t i = *c.segment_index;
            // The remainder closes the outline: with four points and segment 3, the edge runs from
            // point 3 back to point 0 and the new vertex goes in at index 4, the end of the list.
            const Point a = *pts[i], b = *pts[(i + 1) % pts.size()];
            // The vertex is put on the edge itself and not under the pointer, so the outline keeps
            // its form until the vertex is dragged. From (0,0) to (10,0) with a segment_t of 0.3
            // it lands at (3,0), right after the edge's first point.
            pts.insert(pts.begin() + std::ptrdiff_t(i) + 1,
                       Point{a.x + c.segment_t * (b.x - a.x), a.y + c.segment_t * (b.y - a.y)});
            canvas_.redraw_element(*selected);
            canvas_.update_element_area(*selected);
            canvas_.record_drawn_change();
            s.snap_point.reset();
            return;
        }
    }

    Surface* element = hits.isEmpty() ? nullptr : canvas_.get_element_by_canvas_id(hits.last());
    if (element) {
        // Picking an element gives up whatever was being drawn, so that the coming drag is not
        // taken for a rubber band.
        s.temp_points.clear();
        s.current_shape.reset();
        s.drawing_started = false;
        canvas_.forget_preview_geometry();
        canvas_.hide_editing_points();
        const QString id = element->id;
        canvas_.set_selected_element(id);
        if (Sidebar* sidebar = canvas_.app().sidebar())
            sidebar->select_element(id);
        // Looked up again by id, since selecting in the canvas and sidebar may run code that
        // alters the list and leaves the old pointer stale.
        element = canvas_.project().get_surface_by_id(id);
        if (!element)
            return;
        // A locked element can be selected but not moved: dragging_element stays unset, so a drag
        // finds nothing to do.
        if (element->is_locked) {
            canvas_.set_cursor_name(QStringLiteral("X_cursor"));
            return;
        }
        canvas_.set_cursor_name(QStringLiteral("hand2"));
        s.dragging_element = id;
        s.drag_start_x = at.x;
        s.drag_start_y = at.y;
        return;
    }

    // Empty space: a rectangle may start here.
    canvas_.clear_selection_state();
    canvas_.take_focus();
    // Only the start corner is noted. The shape appears with the first drag, so a plain click on
    // empty space just clears the selection.
    s.start_x = at.x;
    s.start_y = at.y;
    s.drawing_started = false;
    s.snap_point.reset();
}

void RectangleTool::on_drag(Point world)
{
    DrawingState& s = st();
    Project& project = canvas_.project();
    Surface* selected = canvas_.selected_element()
        ? project.get_surface_by_id(*canvas_.selected_element()) : nullptr;

    if (s.dragging_point_index && selected && selected->geometry) {
        canvas_.delete_tag(QStringLiteral("preview"));
        // The snap result comes back through snap_point. It is copied on each move, even when
        // empty, so the release uses the snap of the last move and not an older one.
        canvas_.snap_to_all(world.x, world.y, selected);
        s.last_valid_snap_point = s.snap_point;
        if (s.snap_point)
            world = *s.snap_point;
        auto& pts = selected->geometry->points;
        // The index was taken at the press; the check guards against an outline that has fewer
        // points by now.
        if (*s.dragging_point_index >= 0 && std::size_t(*s.dragging_point_index) < pts.size())
            pts[std::size_t(*s.dragging_point_index)] = world;
        canvas_.redraw_element(*selected);
        return;
    }

    if (s.dragging_element) {
        Surface* moved = project.get_surface_by_id(*s.dragging_element);
        if (!moved || !moved->geometry)
            return;
        s.is_dragging = true;
        for (const char* tag : {"dimension", "preview_overlay", "preview", "preview_polygon"})
            canvas_.delete_tag(QString::fromLatin1(tag));
        canvas_.hide_editing_points();
        const double dx = world.x - s.drag_start_x, dy = world.y - s.drag_start_y;
        // The start moves along with the pointer, so each call adds just the step since the last
        // one: x going 100, 103, 105 shifts the points by 3 and then by 2.
        s.drag_start_x = world.x;
        s.drag_start_y = world.y;
        const QString id = moved->id;
        for (Surface& e : project.surfaces) {
            // The element and its direct children (openings, trémies, local U-values).
            if (!e.geometry || (e.id != id && e.parent_id.value_or(QString()) != id))
                continue;
            // Entries of the list can be empty; these are skipped and keep their place.
            for (auto& p : e.geometry->points)
                if (p) {
                    p->x += dx;
                    p->y += dy;
                }
            if (e.geometry->source == canvas_.plan_id())
                canvas_.redraw_element(e);
        }
        return;
    }

    if (canvas_.draw_mode() == QLatin1String("rectangle") && s.start_x && s.start_y) {
        const PointList corners = {Point{*s.start_x, *s.start_y}, Point{world.x, *s.start_y},
                                   world, Point{*s.start_x, world.y}};
        // The first move creates the shape and later ones reshape the same item, so a drag leaves
        // one preview and not a trail of them.
        if (!s.drawing_started) {
            canvas_.set_cursor_name(QStringLiteral("sizing"));
            s.current_shape = canvas_.add_shape(corners, true, Qt::red, 2, false,
                                                {QStringLiteral("preview")},
                                                QColor(QStringLiteral("#ff0000")), 25);
            s.drawing_started = true;
        } else if (s.current_shape) {
            canvas_.set_shape_points(*s.current_shape, corners);
        }
    }
}

void RectangleTool::on_release(Point world)
{
    DrawingState& s = st();
    if (s.dragging_point_index && canvas_.selected_element()) {
        end_vertex_drag();
        return;
    }
    if (s.dragging_element) {
        end_move();
        return;
    }
    // The button was pressed and let go without a drag, or the band was cancelled: forget the
    // start corner and create nothing.
    if (!s.drawing_started || !s.current_shape) {
        canvas_.set_cursor_name(QString());
        s.start_x.reset();
        s.start_y.reset();
        s.drawing_started = false;
        return;
    }
    (void)world;
    finish_rectangle();
}

bool RectangleTool::cancel_current_drawing()
{
    // Escape while the rubber band is out drops it; the release that follows does nothing.
    DrawingState& s = st();
    // A start corner without a shape counts too: the button is down but the pointer has not moved
    // yet.
    if (!s.drawing_started && !s.start_x)
        return false;
    if (s.current_shape)
        canvas_.delete_item(*s.current_shape);
    s.current_shape.reset();
    s.start_x.reset();
    s.start_y.reset();
    s.drawing_started = false;
    canvas_.set_cursor_name(QString());
    return true;
}

// Needs both a selected element and a dragged vertex index, which on_release has checked; they are
// read here without a further test.
void RectangleTool::end_vertex_drag()
{
    DrawingState& s = st();
    Surface* e = canvas_.project().get_surface_by_id(*canvas_.selected_element());
    if (e && e->geometry) {
        auto& pts = e->geometry->points;
        // The vertex is set on the last snap once more, so that it ends exactly there.
        if (s.last_valid_snap_point && *s.dragging_point_index >= 0
            && std::size_t(*s.dragging_point_index) < pts.size())
            pts[std::size_t(*s.dragging_point_index)] = *s.last_valid_snap_point;
    }
    canvas_.clear_previews();
    s.dragging_point_index.reset();
    s.last_valid_snap_point.reset();
    if (e) {
        // The order matters: the area and the uniqueness check work on the final outline, and the
        // change is recorded last so that it holds their results and the bridge.
        canvas_.update_element_area(*e);
        canvas_.ensure_unique_after_geometry_change(*e);
        canvas_.redraw_element(*e); // shows the handles again unless a rectangle
    }
    canvas_.set_cursor_name(QString());
    canvas_.update_openings_thermal_bridge();
    canvas_.record_drawn_change();
}

void RectangleTool::end_move()
{
    DrawingState& s = st();
    Project& project = canvas_.project();
    // A copy, because the reset on the next line empties the optional it comes from.
    const QString id = *s.dragging_element;
    s.dragging_element.reset();
    s.drag_start_x = s.drag_start_y = 0;
    if (Surface* e = project.get_surface_by_id(id)) {
        canvas_.update_element_area(*e);
        canvas_.ensure_unique_after_geometry_change(*e);
        // The direct children moved along with the element, so their areas are brought up to date
        // as well.
        for (Surface& child : project.surfaces)
            if (child.parent_id.value_or(QString()) == id)
                canvas_.update_element_area(child);
    }
    canvas_.set_cursor_name(QString());
    s.is_dragging = false;
    // The bridge follows the moved openings before the undo step records them.
    canvas_.update_openings_thermal_bridge();
    canvas_.record_change(); // redraws the selected element with its handles
}

void RectangleTool::finish_rectangle()
{
    DrawingState& s = st();
    canvas_.set_cursor_name(QString());
    // The cast gives null if the item is gone or is of another kind. The drawing is then dropped
    // without a dialog.
    auto* item = dynamic_cast<PreviewShapeItem*>(canvas_.item(*s.current_shape));
    if (!item || item->points().size() < 4) {
        s.current_shape.reset();
        s.start_x.reset();
        s.start_y.reset();
        s.drawing_started = false;
        return;
    }
    // Corners in order whatever the drag direction: top-left first.
    const QRectF r = item->points().boundingRect();
    // Dragging from (50,80) up to (10,20) gives left 10, top 20, right 50 and bottom 80, so the
    // points are (10,20), (50,20), (50,80), (10,80), the same as for a drag the other way.
    const double x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    Geometry g;
    g.source = canvas_.plan_id();
    g.type = QStringLiteral("polygon");
    g.is_rectangle = true;
    g.points = {Point{x1, y1}, Point{x2, y1}, Point{x2, y2}, Point{x1, y2}};
    const Plan* plan = canvas_.plan();
    const double scale = plan ? plan->scale_m_per_pixel : 0.0;
    // Cleared before the dialog opens, so that pointer moves while it is up do not stretch the
    // band further. The shape's id is kept.
    s.start_x.reset();
    s.start_y.reset();
    s.drawing_started = false;
    canvas_.draw_scale_bar();
    ElementDialogRequest request;
    request.geometry = g;
    // Each side is scaled on its own: 400 by 250 units at 0.01 metres per pixel is 4 by 2.5
    // metres, a measure of 10. Without a plan it is zero.
    request.measure = std::abs(x2 - x1) * std::abs(y2 - y1) * scale * scale;
    request.on_create = [c = &canvas_](Surface surface) {
        c->add_element_to_project(std::move(surface));
    };
    request.on_cancel = [c = &canvas_] { c->cleanup_drawing(); };
    canvas_.open_element_dialog(std::move(request));
}

} // namespace veltrac
