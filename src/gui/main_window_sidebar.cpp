// The inventory panel in MainWindow: its creation on the right, its canvas kept in step with the
// selected tab; its calls go through a SidebarLink.

#include "main_window.h"

#include "canvas_view.h"
#include "sidebar.h"
#include "sidebar_link.h"
#include "themes.h"

#include <QLayout>
#include <QTabWidget>

namespace veltrac {

void MainWindow::_create_sidebar()
{
    auto* sidebar = new Sidebar(*sidebar_link_, document_->project(), sidebar_slot_);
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
        canvas->tools().set_draw_mode(sidebar_->mode());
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

} // namespace veltrac
