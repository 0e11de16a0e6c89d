// The sheet commands of MainWindow: the tab and import commands, handed to SheetTabs and
// PlanImportController, the tab change, and rotate, mirror and fit of the selected sheet.

#include "main_window.h"

#include "canvas_view.h"
#include "plan_import_controller.h"

#include <QTabWidget>

#include <utility>

namespace veltrac {

// ---- the tabs ----

void MainWindow::_remove_home_tab_if_needed()
{
    tabs_->remove_home_tab_if_needed();
}

void MainWindow::_maybe_restore_home()
{
    tabs_->maybe_restore_home();
}

// ---- adding sheets ----

void MainWindow::import_plan()
{
    imports_->import_plan();
}

void MainWindow::add_plan(const QString& filepath)
{
    imports_->add_plan(filepath);
}

void MainWindow::_import_pdf_as_multiple_plans(const QString& path)
{
    imports_->import_pdf(path);
}

void MainWindow::add_plan_blank(Plan plan)
{
    // The plan is taken by value and moved on, so large picture data in it is not copied again.
    imports_->add_plan_blank(std::move(plan));
}

bool MainWindow::is_importing_pdf() const
{
    return imports_->is_importing_pdf();
}

// ---- tab change and commands on the selected sheet ----

CanvasView* MainWindow::get_active_canvas() const
{
    // Null while the tabs do not exist yet, so callers have to test the result before using it.
    return tabs_ ? tabs_->active_canvas() : nullptr;
}

// The index is ignored; the canvas is asked from the tabs, which also covers a notebook without a
// usable sheet.
void MainWindow::_on_tab_change(int)
{
    _hide_tab_tooltip();
    CanvasView* canvas = get_active_canvas();
    if (!canvas || !canvas->plan())
        return;
    // The home tab is no sheet of the user's, so while it is selected the project has no active
    // plan.
    if (canvas->is_home()) {
        document_->project().active_plan_id.reset();
        return;
    }
    document_->project().active_plan_id = canvas->plan_id();
    // The focus moves from the tab bar to the sheet, so that keys reach it. Snap state left from
    // the last visit is cleared before the current snap settings are handed over.
    canvas->setFocus();
    canvas->snapping().clear_snap_state();
    _hand_snap_settings(canvas);
}

void MainWindow::rotate_active_canvas_90()
{
    CanvasView* canvas = get_active_canvas();
    if (!canvas || canvas->is_home() || !canvas->plan())
        return;
    // The angle is compared before and after, so a rotation that changed nothing leaves no empty
    // undo step.
    const int before = canvas->plan()->rotation_deg;
    canvas->background().rotate_90_ccw();
    if (canvas->plan()->rotation_deg != before)
        document_->record();
}

void MainWindow::fit_active_sheet()
{
    CanvasView* canvas = get_active_canvas();
    if (canvas && !canvas->is_home())
        canvas->navigation().fit_to_sheet();
}

void MainWindow::mirror_active_canvas()
{
    CanvasView* canvas = get_active_canvas();
    // The mirroring itself happens inside this condition, and only for a real sheet; its result
    // decides whether a change is recorded. Moving the call in front of the home test would mirror
    // the home tab too.
    if (canvas && !canvas->is_home() && canvas->background().mirror_surfaces_vertical())
        canvas->document_link().record_drawn_change();
}

// ---- the tab menu, reordering, wheel and tooltip ----

void MainWindow::_on_tab_right_click(const QPoint& pos)
{
    tabs_->show_menu(pos);
}

void MainWindow::_rename_canvas(CanvasView* canvas)
{
    tabs_->rename(canvas);
}

void MainWindow::_close_canvas(CanvasView* canvas)
{
    tabs_->close(canvas);
}

void MainWindow::_duplicate_canvas(CanvasView* canvas)
{
    tabs_->duplicate(canvas);
}

void MainWindow::_tab_drag_start(const QPoint& pos)
{
    tabs_->drag_start(pos);
}

void MainWindow::_tab_drag_motion(const QPoint& pos)
{
    tabs_->drag_motion(pos);
}

void MainWindow::_sync_tab_order()
{
    // Brings the order of the sheets in line with the tabs after they were moved.
    tabs_->sync_order();
}

void MainWindow::_on_tab_scroll(int steps)
{
    tabs_->scroll(steps);
}

void MainWindow::_on_tab_hover(const QPoint& pos)
{
    tabs_->hover(pos);
}

void MainWindow::_show_tab_tooltip(const QPoint& pos, int index)
{
    tabs_->show_tooltip(pos, index);
}

void MainWindow::_hide_tab_tooltip()
{
    // Tab changes can call this while the window is still being built and has no tabs yet.
    if (tabs_)
        tabs_->hide_tooltip();
}

} // namespace veltrac
