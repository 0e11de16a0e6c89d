// The inventory panel's calls, routed to the canvas of the plan they name.

#include "sidebar_link.h"

#include "canvas_host.h"
#include "canvas_view.h"
#include "canvas/element_actions.h"
#include "plan_import_controller.h"
#include "project_document.h"
#include "sheet_tabs.h"

#include <QTabWidget>

namespace veltrac {

namespace {

// Runs an operation on the canvas of a plan's tab; a plan without a tab makes it do nothing.
template <typename F>
void on_canvas(const SheetTabs& tabs, const QString& plan_id, F&& operation)
{
    // The operation runs before this returns, so the callers' lambdas can capture their arguments
    // by reference.
    if (CanvasView* canvas = tabs.canvas_for_plan(plan_id))
        operation(*canvas);
}

} // namespace

// Keeps references only, so the host, document, tabs and imports must all outlive this object.
SidebarLink::SidebarLink(CanvasHost& host, ProjectDocument& document, SheetTabs& tabs,
                         PlanImportController& imports)
    : host_(host), document_(document), tabs_(tabs), imports_(imports)
{
}

QString SidebarLink::language() const
{
    return host_.language();
}

Prompter& SidebarLink::prompter()
{
    return host_.prompter();
}

void SidebarLink::record_elements(const QStringList& plan_ids)
{
    document_.record_elements(plan_ids);
}

void SidebarLink::import_plan()
{
    imports_.import_plan();
}

void SidebarLink::add_plan_blank(Plan plan)
{
    imports_.add_plan_blank(std::move(plan));
}

bool SidebarLink::show_plan_tab(const QString& plan_id)
{
    CanvasView* canvas = tabs_.canvas_for_plan(plan_id);
    if (!canvas)
        return false;
    // When the tab changes, Qt emits currentChanged inside this call, so its directly connected
    // slots have run before the panel goes on to select the element. A tab that is already current
    // also gives true.
    tabs_.notebook()->setCurrentWidget(canvas);
    return true;
}

void SidebarLink::canvas_set_selected_element(const QString& plan_id, const QString& element_id)
{
    on_canvas(tabs_, plan_id,
              [&](CanvasView& c) { c.selection().set_selected_element(element_id); });
}

void SidebarLink::canvas_set_selected_group(const QString& plan_id, const QStringList& element_ids)
{
    on_canvas(tabs_, plan_id,
              [&](CanvasView& c) { c.selection().set_selected_group(element_ids); });
}

void SidebarLink::canvas_edit_element(const QString& plan_id, const QString& element_id)
{
    on_canvas(tabs_, plan_id, [&](CanvasView& c) {
        // The id is looked up at the time of the call, so an element that has left the project
        // since the menu was built is ignored.
        if (Surface* s = document_.project().get_surface_by_id(element_id))
            c.actions().edit_element(*s);
    });
}

void SidebarLink::canvas_edit_group(const QString& plan_id, const QStringList& element_ids)
{
    on_canvas(tabs_, plan_id, [&](CanvasView& c) { c.actions().edit_group(element_ids); });
}

void SidebarLink::canvas_delete_element(const QString& plan_id, const QString& element_id)
{
    on_canvas(tabs_, plan_id, [&](CanvasView& c) {
        // Works only while the element is still in the project. Once it is removed the lookup
        // fails and its drawn items would stay, so the panel calls this before it applies the
        // deletion.
        if (Surface* s = document_.project().get_surface_by_id(element_id))
            c.delete_element(*s);
    });
}

void SidebarLink::canvas_propagate_to_children(const QString& plan_id, const QString& parent_id)
{
    on_canvas(tabs_, plan_id, [&](CanvasView& c) {
        // Reads the parent from the project, so the panel must have assigned the children already;
        // an unknown parent does nothing.
        if (const Surface* s = document_.project().get_surface_by_id(parent_id))
            c.actions().propagate_to_children(*s);
    });
}

void SidebarLink::canvas_set_draw_mode(const QString& plan_id, const QString& mode)
{
    // A printed scale chosen instead of two points (or none) ends the calibration at once.
    if (mode == QLatin1String("calibrate") && imports_.choose_paper_scale(plan_id)) {
        on_canvas(tabs_, plan_id,
                  [](CanvasView& c) { c.tools().set_draw_mode(QStringLiteral("rectangle")); });
        return;
    }
    on_canvas(tabs_, plan_id, [&](CanvasView& c) { c.tools().set_draw_mode(mode); });
}

void SidebarLink::canvas_update_openings_thermal_bridge(const QString& plan_id)
{
    // Needs no element id: the bridge is derived from the openings, and the canvas named here only
    // carries out the update.
    on_canvas(tabs_, plan_id, [&](CanvasView& c) { c.actions().update_openings_thermal_bridge(); });
}

} // namespace veltrac
