/*
 * Tells a right-button pan from a right click. A press notes the position and the element under
 * it, a drag scrolls the view and marks the gesture as a pan, and a release without a drag acts on
 * what lies there: a dimension's menu first, then the removal of a vertex, then the menu for the
 * element or for empty space. The gesture is kept in the canvas's shared DrawingState and is
 * cleared at the end of the release, except on the home page, where the button does nothing.
 */
#include "canvas/right_button.h"

#include "canvas/canvas_navigation.h"
#include "canvas/canvas_selection.h"
#include "canvas/canvas_tools.h"
#include "canvas/drawing_state.h"
#include "canvas/element_actions.h"
#include "canvas_host.h"
#include "canvas_view.h"

#include <algorithm>

namespace veltrac {

namespace {
// Unlike the left button's list, this one lets dimensions stay among the hits, which the release
// needs to find their menu.
const QStringList RIGHT_DROP = {QStringLiteral("label"), QStringLiteral("preview_overlay")};
}

void RightButton::press(QPointF pos)
{
    if (canvas_.is_home())
        return;
    DrawingState& state = canvas_.state();
    state.right_click_start = pos;
    state.pan_start = pos;
    state.right_click_dragged = false;
    canvas_.set_cursor_name(QStringLiteral("fleur"));
    const Point w = canvas_.view().screen_to_world(pos.x(), pos.y());
    state.right_click_world_x = w.x;
    state.right_click_world_y = w.y;
    const auto hits = canvas_.tools().hit_items(w, 0, RIGHT_DROP);
    // Cleared first, so that a press on empty space does not open the menu of the element pressed
    // before. The id is stored and not the pointer, as the element may be gone by the release.
    state.current_element.reset();
    if (!hits.isEmpty())
        if (Surface* s = canvas_.get_element_by_canvas_id(hits.last()))
            state.current_element = s->id;
}

void RightButton::drag(QPointF pos)
{
    DrawingState& state = canvas_.state();
    // pan_start is empty unless a press came first, so a stray move does not scroll.
    if (canvas_.is_home() || !state.pan_start)
        return;
    // One move event is enough to make this a pan, however short; the release then opens no menu.
    state.right_click_dragged = true;
    const QPointF d = pos - *state.pan_start;
    state.pan_start = pos;
    canvas_.navigation().pan_by(d.x(), d.y());
}

void RightButton::reset()
{
    DrawingState& state = canvas_.state();
    state.right_click_start.reset();
    state.right_click_dragged = false;
    state.pan_start.reset();
    canvas_.set_cursor_name(QString());
}

void RightButton::release(QPointF pos)
{
    if (canvas_.is_home())
        return;
    DrawingState& state = canvas_.state();
    if (state.right_click_dragged) {
        reset();
        // Fills are stippled on the screen's grid: once the pan ends, one full repaint puts
        // the moved ones back on it.
        if (canvas_.navigation().take_scrolled())
            canvas_.viewport()->update();
        return;
    }
    const Point w = canvas_.view().screen_to_world(pos.x(), pos.y());
    state.right_click_world_x = w.x;
    state.right_click_world_y = w.y;
    // Dimensions and handles are looked for where the button is let go, while the element's menu
    // goes by what was under the press.
    const auto hits = canvas_.tools().hit_items(w, 0, RIGHT_DROP);
    const QPoint global = canvas_.viewport()->mapToGlobal(pos.toPoint());
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (canvas_.gettags(*it).contains(QStringLiteral("dimension"))) {
            canvas_.actions().show_dimension_context_menu(global, *it);
            reset();
            return;
        }
    for (CanvasItemId id : hits) {
        const auto handle = std::find_if(state.editing_points.begin(), state.editing_points.end(),
                                         [id](const auto& e) { return e.first == id; });
        if (handle == state.editing_points.end())
            continue;
        delete_vertex(handle->second);
        reset();
        return;
    }
    Surface* element = state.current_element
        ? canvas_.project().get_surface_by_id(*state.current_element) : nullptr;
    canvas_.actions().show_context_menu(global, element);
    reset();
}

// The index comes from editing_points and is trusted to fit the outline. An outline keeps at least
// three points: with four, one removal works and the next does nothing.
void RightButton::delete_vertex(int index)
{
    Surface* s = canvas_.selection().selected_surface();
    if (!s || !s->geometry || s->is_locked || s->geometry->points.size() <= 3)
        return;
    s->geometry->points.erase(s->geometry->points.begin() + index);
    canvas_.actions().update_element_area(*s);
    // As after a vertex drag: the family rule and the bridge before the undo step.
    canvas_.actions().ensure_unique_after_geometry_change(*s);
    // Copied while the pointer is still good: if the list grows in the next call, its surfaces may
    // move in memory, so the element is looked up anew before it is redrawn.
    const QString id = s->id;
    canvas_.actions().update_openings_thermal_bridge(); // may add the bridge to the list
    if ((s = canvas_.project().get_surface_by_id(id)))
        canvas_.redraw_element(*s);
    canvas_.document_link().record_drawn_change();
}

} // namespace veltrac
