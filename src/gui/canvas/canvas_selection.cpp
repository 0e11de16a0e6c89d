/*
 * Keeps which element or group of elements is selected and gives it its look on the canvas. One
 * element and a group exclude each other: setting either clears the other first. A single
 * selection shows through redraw_element, a group through colours and pen width set straight on
 * the items. Only elements of this canvas's plan are restyled or redrawn.
 */
#include "canvas/canvas_selection.h"

#include "canvas/canvas_labels.h"
#include "canvas/canvas_tools.h"
#include "canvas/drawing_state.h"
#include "canvas_host.h"
#include "canvas_view.h"
#include "sidebar.h"

namespace veltrac {

// The new id is stored before the redraws, so the previous element is drawn as no longer selected.
// An empty id just deselects. Editing points are hidden and not shown again here.
void CanvasSelection::set_selected_element(const std::optional<QString>& surface_id)
{
    if (!selected_group_.isEmpty())
        clear_selection();
    const auto previous = selected_element_;
    selected_element_ = surface_id;
    hide_editing_points();
    for (const auto& id : {previous, surface_id})
        if (id)
            if (Surface* s = canvas_.project().get_surface_by_id(*id);
                s && s->geometry && s->geometry->source == canvas_.plan_id())
                canvas_.redraw_element(*s);
}

Surface* CanvasSelection::selected_surface()
{
    return selected_element_ ? canvas_.project().get_surface_by_id(*selected_element_) : nullptr;
}

// Restores the plain look on the plan's elements, grouped or not, with the pen width of 2 that
// apply_group_look raises to 3.
void CanvasSelection::clear_selection()
{
    for (Surface& s : canvas_.project().surfaces)
        if (s.geometry && s.geometry->source == canvas_.plan_id())
            if (ElementItem* e = canvas_.labels().element_item_of(s)) {
                const QColor color(surface_color(s));
                e->set_colors(color, color);
                e->set_pen_width(2);
            }
    selected_element_.reset();
    selected_group_.clear();
    hide_editing_points();
}

void CanvasSelection::set_selected_group(const QStringList& element_ids)
{
    clear_selection();
    selected_group_ = element_ids;
    apply_group_look();
}

void CanvasSelection::apply_group_look()
{
    for (const QString& id : selected_group_)
        if (Surface* s = canvas_.project().get_surface_by_id(id);
            s && s->geometry && s->geometry->source == canvas_.plan_id())
            if (ElementItem* e = canvas_.labels().element_item_of(*s)) {
                e->set_colors(QColor(surface_color(*s)), Qt::blue);
                e->set_pen_width(3);
            }
}

void CanvasSelection::show_editing_points(const Surface& element)
{
    hide_editing_points();
    if (!element.geometry)
        return;
    const auto& pts = element.geometry->points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!pts[i])
            continue;
        const CanvasItemId id = canvas_.tools().add_marker(
            *pts[i], true, 8, Qt::blue, QColor(QStringLiteral("lightblue")), 2,
            {QStringLiteral("editing_point")}, 25);
        // The index counts empty entries too, so it addresses geometry->points directly: for A,
        // gap, B the handles hold 0 and 2.
        canvas_.state().editing_points.push_back({id, int(i)});
    }
}

void CanvasSelection::hide_editing_points()
{
    DrawingState& state = canvas_.state();
    for (const auto& [id, index] : state.editing_points)
        canvas_.delete_item(id);
    state.editing_points.clear();
}

void CanvasSelection::clear_selection_state()
{
    const auto previous = selected_element_;
    // Reset before the redraw, or the element would still count as selected while it is drawn.
    selected_element_.reset();
    hide_editing_points();
    if (previous)
        if (Surface* s = canvas_.project().get_surface_by_id(*previous);
            s && s->geometry && s->geometry->source == canvas_.plan_id())
            canvas_.redraw_element(*s);
    clear_selection();
    if (Sidebar* sidebar = canvas_.app().sidebar())
        sidebar->set_selected_group({});
}

} // namespace veltrac
