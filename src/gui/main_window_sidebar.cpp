// The inventory panel in MainWindow: its creation on the right, its canvas kept in step with the
// selected tab, and its calls routed to the canvas of the plan they name.

#include "main_window.h"

#include "canvas_view.h"
#include "plan_import_controller.h"
#include "sidebar.h"
#include "themes.h"

#include <QLayout>
#include <QTabWidget>

namespace veltrac {

namespace {

// Runs an operation on the canvas of a plan's tab; a plan without a tab makes it do nothing.
template <typename F>
void on_canvas(const MainWindow& window, const QString& plan_id, F&& operation)
{
    if (CanvasView* canvas = window.canvas_for_plan(plan_id))
        operation(*canvas);
}

} // namespace

void MainWindow::_create_sidebar()
{
    auto* sidebar = new Sidebar(*this, document_->project(), sidebar_slot_);
    sidebar->setFixedWidth(320);
    // The panel names the colour role of its buttons; the window's theme styles by role.
    for (QWidget* child : sidebar->findChildren<QWidget*>()) {
        const QString role = child->property("style_role").toString();
        if (!role.isEmpty())
            set_style_role(child, role);
    }
    sidebar_slot_->layout()->addWidget(sidebar);
    sidebar_ = sidebar;
    connect(notebook_, &QTabWidget::currentChanged, this, &MainWindow::_sync_sidebar_canvas);
    _sync_sidebar_canvas();
}

void MainWindow::_sync_sidebar_canvas()
{
    CanvasView* canvas = get_active_canvas();
    // A home tab is selected as soon as it exists: its placeholder plan is known from here on,
    // so a restored record that holds it shows the home tab again.
    if (canvas && canvas->is_home())
        document_->placeholder_plans().insert(canvas->plan_id());
    if (!sidebar_)
        return;
    if (!canvas || canvas->is_home() || !canvas->plan()) {
        sidebar_->set_canvas(std::nullopt);
        return;
    }
    sidebar_->set_canvas(canvas->plan_id());
    // The mode the panel shows is the mode the sheet draws in.
    if (canvas->state().draw_mode != sidebar_->mode())
        canvas->set_draw_mode(sidebar_->mode());
}

void MainWindow::refresh_sidebar()
{
    if (sidebar_)
        sidebar_->refresh();
}

CanvasView* MainWindow::canvas_for_plan(const QString& plan_id) const
{
    return tabs_->canvas_for_plan(plan_id);
}

bool MainWindow::show_plan_tab(const QString& plan_id)
{
    CanvasView* canvas = canvas_for_plan(plan_id);
    if (!canvas)
        return false;
    notebook_->setCurrentWidget(canvas);
    return true;
}

void MainWindow::canvas_set_selected_element(const QString& plan_id, const QString& element_id)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) { c.set_selected_element(element_id); });
}

void MainWindow::canvas_set_selected_group(const QString& plan_id, const QStringList& element_ids)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) { c.set_selected_group(element_ids); });
}

void MainWindow::canvas_edit_element(const QString& plan_id, const QString& element_id)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) {
        if (Surface* s = document_->project().get_surface_by_id(element_id))
            c.actions().edit_element(*s);
    });
}

void MainWindow::canvas_edit_group(const QString& plan_id, const QStringList& element_ids)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) { c.actions().edit_group(element_ids); });
}

void MainWindow::canvas_delete_element(const QString& plan_id, const QString& element_id)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) {
        if (Surface* s = document_->project().get_surface_by_id(element_id))
            c.delete_element(*s);
    });
}

void MainWindow::canvas_propagate_to_children(const QString& plan_id, const QString& parent_id)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) {
        if (const Surface* s = document_->project().get_surface_by_id(parent_id))
            c.actions().propagate_to_children(*s);
    });
}

void MainWindow::canvas_redraw_all(const QString& plan_id)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) { c.redraw_all(); });
}

void MainWindow::canvas_set_draw_mode(const QString& plan_id, const QString& mode)
{
    // A printed scale chosen instead of two points (or none) ends the calibration at once.
    if (mode == QLatin1String("calibrate") && imports_->choose_paper_scale(plan_id)) {
        on_canvas(*this, plan_id, [](CanvasView& c) { c.set_draw_mode(QStringLiteral("rectangle")); });
        return;
    }
    on_canvas(*this, plan_id, [&](CanvasView& c) { c.set_draw_mode(mode); });
}

void MainWindow::canvas_update_openings_thermal_bridge(const QString& plan_id)
{
    on_canvas(*this, plan_id, [&](CanvasView& c) { c.update_openings_thermal_bridge(); });
}

} // namespace veltrac
