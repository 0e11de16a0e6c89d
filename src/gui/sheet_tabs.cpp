// The sheet tabs: the home tab, adding and dropping tabs, the tabs rebuilt for another
// project, reordering, wheel switching and the tooltip of shortened tab names.

#include "sheet_tabs.h"

#include "canvas_host.h"
#include "canvas_view.h"
#include "canvas/home_screen.h"
#include "i18n.h"
#include "plan_ops.h"
#include "project_document.h"
#include "shell_rules.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace veltrac {

namespace {

// Key of the dynamic property on each canvas that holds the unshortened name for the tooltip;
// set_full_name writes it and full_name reads it.
const char* const FULL_NAME = "full_name";

} // namespace

// The window is the QObject parent, so this object lives as long as the window unless deleted
// earlier. Mouse handling for the tabs comes through an event filter on the tab bar rather than a
// subclass.
SheetTabs::SheetTabs(CanvasHost& host, ProjectDocument& document, QTabWidget* notebook,
                     QWidget* window, Hooks hooks)
    : QObject(window), host_(host), document_(document), notebook_(notebook), window_(window),
      hooks_(std::move(hooks))
{
    notebook_->tabBar()->installEventFilter(this);
    // Without tracking, move events would arrive only while a button is held, and hover() would
    // never see a resting pointer.
    notebook_->tabBar()->setMouseTracking(true);
    tooltip_after_ = new QTimer(this);
    tooltip_after_->setSingleShot(true);
    tooltip_after_->setInterval(500);
    // The timer carries no arguments: hover() leaves the position and tab index in members, and
    // the values of the last move are the ones used.
    connect(tooltip_after_, &QTimer::timeout, this,
            [this] { show_tooltip(tooltip_pos_, tooltip_pending_index_); });
}

void SheetTabs::detach()
{
    // The tab bar's filter must not reach a half-destroyed window while the notebook goes.
    notebook_->tabBar()->removeEventFilter(this);
}

QString SheetTabs::tr_key(const QString& key) const
{
    // The qualified name is needed because QObject::tr hides the namespace's function inside this
    // class. The language is read on each call, so a change takes effect with the next text.
    return veltrac::tr(host_.language(), key);
}

CanvasView* SheetTabs::active_canvas() const
{
    return qobject_cast<CanvasView*>(notebook_->currentWidget());
}

// Finds the tab showing a plan, or null. The home canvas is never returned, even when its id
// matches, so callers can treat the result as a real sheet.
CanvasView* SheetTabs::canvas_for_plan(const QString& plan_id) const
{
    if (plan_id.isEmpty())
        return nullptr;
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        if (canvas && !canvas->is_home() && canvas->plan_id() == plan_id)
            return canvas;
    }
    return nullptr;
}

// ---- the home tab ----

void SheetTabs::remove_home_tab_if_needed()
{
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        if (canvas && canvas->is_home()) {
            // The id is copied first because it is needed after the tab has gone, to erase the
            // placeholder plan and to clear the document's home id if it names that plan.
            const QString id = canvas->plan_id();
            drop_tab(i);
            document_.project().plans.erase(id);
            if (document_.home_plan_id() == id)
                document_.set_home_plan_id({});
            // Dropping a tab shifts the indices after it, so the loop ends here instead of going
            // on.
            return;
        }
    }
}

// Puts the home tab back when the project has no plan at all. A placeholder plan is inserted for
// its canvas to show, so a second call finds the project no longer empty and does nothing.
void SheetTabs::maybe_restore_home()
{
    if (!document_.project().plans.empty())
        return;
    Plan home(tr_key(QStringLiteral("home_tab")));
    // The id has to be taken before the next line moves the plan into the project.
    document_.set_home_plan_id(home.id);
    document_.project().plans.insert(std::move(home));
    // The placeholder is not a sheet, so no plan counts as active while the home tab shows.
    document_.project().active_plan_id.reset();
    auto* canvas = new CanvasView(host_, document_.project(), document_.home_plan_id(), notebook_);
    canvas->set_is_home(true);
    canvas->home_screen().load_assets();
    canvas->background().load_image();
    const int index = notebook_->addTab(canvas, tr_key(QStringLiteral("home_tab")));
    notebook_->setCurrentIndex(index);
}

// ---- adding and dropping tabs ----

CanvasView* SheetTabs::add_canvas_tab(const QString& plan_id, const QString& text,
                                      const QString& full)
{
    // The new tab goes to the end and is not drawn here: callers call redraw_all() and select or
    // move the tab themselves.
    auto* canvas = new CanvasView(host_, document_.project(), plan_id, notebook_);
    canvas->set_is_home(false);
    canvas->document_link().follow(document_);
    // A picture is decoded when its sheet is first shown, not all before the window shows.
    canvas->background().load_when_shown();
    set_full_name(canvas, full);
    notebook_->addTab(canvas, text);
    return canvas;
}

// Removes a tab and schedules its page for deletion. A negative index is ignored, so the result of
// indexOf() can be passed straight in.
void SheetTabs::drop_tab(int index)
{
    if (index < 0)
        return;
    // Taken before removal, because removeTab() neither deletes the page nor hands it back.
    QWidget* page = notebook_->widget(index);
    notebook_->removeTab(index);
    page->deleteLater(); // never shown again
    // The tab bar's accessible entry keeps an entry for every tab it has ever listed, so a
    // screen reader would still find the gone ones: made anew, it lists the tabs there are.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notebook_->tabBar()))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

// Gives an empty string for a null canvas or one whose name was never set; show_tooltip then falls
// back to the tab text.
QString SheetTabs::full_name(const CanvasView* canvas) const
{
    return canvas ? canvas->property(FULL_NAME).toString() : QString();
}

void SheetTabs::set_full_name(CanvasView* canvas, const QString& name)
{
    canvas->setProperty(FULL_NAME, name);
}

// ---- another project ----

QStringList SheetTabs::sheets_to_show(QString* home)
{
    // Plan order first, then any plan the order misses; a home placeholder of an earlier
    // record only while the project has no sheet.
    QStringList wanted;
    // Entries for plans that no longer exist and repeated entries are skipped. With plans A, B and
    // C and the order A, B, A, this loop gives A, B and the next adds C.
    for (const QString& id : document_.project().plan_order)
        if (document_.project().plans.contains(id) && !wanted.contains(id))
            wanted << id;
    for (const QString& id : document_.project().plans.ids())
        if (!wanted.contains(id))
            wanted << id;
    QStringList placeholders;
    for (const QString& id : wanted)
        if (document_.placeholder_plans().contains(id))
            placeholders << id;
    for (const QString& id : placeholders)
        wanted.removeAll(id);
    // True when nothing but placeholders was found. The first of them then becomes the home plan
    // and any others are erased; when there are real sheets, `home` stays empty and all
    // placeholders are erased.
    const bool want_home = wanted.isEmpty();
    *home = want_home && !placeholders.isEmpty() ? placeholders.front() : QString();
    for (const QString& id : placeholders)
        if (id != *home)
            document_.project().plans.erase(id);
    if (want_home)
        document_.set_home_plan_id(*home); // empty: a new placeholder is made below
    return wanted;
}

// Takes over a changed project without replacing a canvas, so zoom and offsets survive. Each
// canvas is bound to the project first, since the names, order and active sheet that follow are
// read through it.
void SheetTabs::rebind_in_place(const QStringList& wanted)
{
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i))) {
            canvas->set_project(document_.project());
            // A rename is a step too: the tab shows the record's name.
            const Plan* plan = canvas->is_home() ? nullptr : canvas->plan();
            // The full name is touched only when the tab text changes; otherwise a file path set
            // as the tooltip stays.
            if (plan && notebook_->tabText(i) != shorten_tab_name(plan->name)) {
                notebook_->setTabText(i, shorten_tab_name(plan->name));
                set_full_name(canvas, plan->name);
            }
        }
    // A reorder is a step of its own: the record's order is the one to show.
    for (int pos = 0; pos < wanted.size(); ++pos)
        if (CanvasView* canvas = canvas_for_plan(wanted[pos]))
            notebook_->tabBar()->moveTab(notebook_->indexOf(canvas), pos);
    // Writes the resulting tab order back to the project, which also drops stale ids from it.
    sync_order();
    // The selected tab decides the active plan, not the value in the record, so undo does not move
    // the user to another sheet.
    const CanvasView* active = active_canvas();
    document_.project().active_plan_id = active && !active->is_home()
        ? std::optional<QString>(active->plan_id())
        : std::nullopt;
}

// Brings the tabs in line with the document's project. Rebuild::All replaces every tab, while
// Rebuild::Changed keeps what it can: if the same sheets are shown, rebind_in_place does the work,
// and otherwise only missing tabs are added and surplus ones dropped. Both paths end with
// plan_order matching the tabs.
void SheetTabs::rebuild(Rebuild rebuild)
{
    // A sheet named like the home tab in a file is an ordinary one.
    if (rebuild == Rebuild::All)
        document_.placeholder_plans().clear();
    QString home;
    const QStringList wanted = sheets_to_show(&home);
    const bool want_home = wanted.isEmpty();

    QStringList shown;
    bool home_shown = false;
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i))) {
            shown << canvas->plan_id();
            home_shown = home_shown || canvas->is_home();
        }
    // The same sheets in another order (tabs dragged since the record): the tabs stay as
    // they are and give the order.
    const auto same_sheets = [&] {
        // Compared as sets, so tabs A, B match a wanted B, A and are only moved.
        return QSet<QString>(shown.begin(), shown.end())
            == QSet<QString>(wanted.begin(), wanted.end());
    };
    // The quick path needs the home state to agree too. For a home tab, the one canvas shown must
    // already belong to the surviving placeholder.
    if (rebuild == Rebuild::Changed && want_home == home_shown
        && (want_home ? !home.isEmpty() && shown == QStringList{home} : same_sheets())) {
        rebind_in_place(wanted);
        return;
    }

    // Adding, removing and moving tabs would otherwise report each passing selection. The blocker
    // holds to the end of the method, which is why the tab_changed hook is called by hand at the
    // end.
    const QSignalBlocker block(notebook_);
    CanvasView* previous_active = active_canvas();
    // The id is kept rather than the pointer, because the canvas itself may be dropped and built
    // again below.
    const QString previous_plan = previous_active ? previous_active->plan_id() : QString();
    // Keep the canvases of sheets that stay (their zoom and offsets with them); the others
    // leave the notebook.
    for (int i = notebook_->count() - 1; i >= 0; --i) {
        // The loop runs backwards so that dropping a tab does not shift the ones still to be
        // visited.
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        const bool keep = canvas && rebuild == Rebuild::Changed
            && (want_home ? canvas->is_home() && !home.isEmpty() && canvas->plan_id() == home
                          : !canvas->is_home() && wanted.contains(canvas->plan_id()));
        if (keep) {
            canvas->set_project(document_.project());
        } else {
            // drop_tab only schedules the deletion, so a leaving canvas lives on until the event
            // loop runs; until then it is bound to the detached project instead of the document's.
            if (canvas)
                canvas->set_project(detached_project_);
            drop_tab(i);
        }
    }

    if (want_home) {
        // A count above zero means the home tab was kept and is already right. Otherwise the old
        // placeholder is erased first, as maybe_restore_home acts only on a project without plans.
        if (notebook_->count() == 0) {
            if (!home.isEmpty())
                document_.project().plans.erase(home);
            maybe_restore_home();
        }
    } else {
        for (int pos = 0; pos < wanted.size(); ++pos) {
            const QString& id = wanted[pos];
            CanvasView* canvas = canvas_for_plan(id);
            if (!canvas) {
                const Plan* plan = document_.project().plans.find(id);
                // The tooltip shows the file path when the plan has one, and its name otherwise.
                const QString full = plan->filepath ? *plan->filepath : plan->name;
                canvas = add_canvas_tab(id, shorten_tab_name(plan->name), full);
                canvas->redraw_all();
                // A sheet brought back by undo has the view of its record, which for a sheet
                // never shown is one corner at zoom 1: show it whole instead.
                if (rebuild == Rebuild::Changed)
                    canvas->navigation().fit_until_view_changed();
            }
            // Positions before `pos` are already final, so each move settles one more tab. With
            // tabs A, B, C and the order C, A, B, the first move puts C in front and the others
            // are then in place.
            notebook_->tabBar()->moveTab(notebook_->indexOf(canvas), pos);
        }
    }
    // Null when the earlier sheet is gone or the home tab was selected; the first tab is chosen
    // then, as it is after Rebuild::All.
    CanvasView* select = canvas_for_plan(previous_plan);
    notebook_->setCurrentIndex(select && rebuild == Rebuild::Changed ? notebook_->indexOf(select)
                                                                     : 0);
    sync_order();
    hooks_.tab_changed(notebook_->currentIndex());
}

// ---- reordering, wheel and tooltip ----

int SheetTabs::tab_at(const QPoint& pos) const
{
    return notebook_->tabBar()->tabAt(pos);
}

// Remembers the pressed tab and the order before the drag. A press beside the tabs leaves
// `drag_tab_` empty, and drag_motion then does nothing.
void SheetTabs::drag_start(const QPoint& pos)
{
    const int index = tab_at(pos);
    drag_tab_ = index >= 0 ? std::optional(index) : std::nullopt;
    drag_start_order_ = document_.project().plan_order;
}

// The order was already updated during the drag, so it is compared with the one saved at the
// press. A plain click, or a tab dragged away and back, records no step.
void SheetTabs::drag_end()
{
    drag_tab_.reset();
    if (document_.project().plan_order != drag_start_order_)
        document_.record(ProjectDocument::Change::Plans);
    drag_start_order_.clear();
}

void SheetTabs::drag_motion(const QPoint& pos)
{
    if (!drag_tab_)
        return;
    const int index = tab_at(pos);
    if (index < 0)
        return;
    if (index != *drag_tab_) {
        notebook_->tabBar()->moveTab(*drag_tab_, index);
        // The dragged tab now sits at `index`, and the next move must start from there. Dragging
        // tab 0 of A, B, C onto tab 2 gives B, C, A and sets this to 2.
        drag_tab_ = index;
    }
    sync_order();
}

// Rebuilds plan_order from the tabs from left to right, making the tab bar the source of the
// order.
void SheetTabs::sync_order()
{
    QStringList order;
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        // The home plan never belongs to the tab order.
        if (canvas && !canvas->is_home())
            order << canvas->plan_id();
    }
    document_.project().plan_order = order;
}

void SheetTabs::scroll(int steps)
{
    const int count = notebook_->count();
    if (count == 0 || steps == 0)
        return;
    // A positive step goes to the tab on the left. Only the sign counts, and the ends do not wrap:
    // from tab 0, a positive step gives -1, which is clamped back to 0.
    const int next = notebook_->currentIndex() + (steps > 0 ? -1 : 1);
    notebook_->setCurrentIndex(std::clamp(next, 0, count - 1));
}

// Called on every mouse move over the bar. Each move restarts the 500 ms delay, so the tooltip
// comes once the pointer rests; a move within the tab whose tooltip is already up leaves it alone.
void SheetTabs::hover(const QPoint& pos)
{
    const int index = tab_at(pos);
    if (index < 0) {
        hide_tooltip();
        return;
    }
    if (tooltip_ && tooltip_index_ == index)
        return;
    tooltip_after_->stop();
    tooltip_pos_ = pos;
    tooltip_pending_index_ = index;
    tooltip_after_->start();
}

void SheetTabs::show_tooltip(const QPoint& pos, int index)
{
    hide_tooltip();
    // The tabs may have changed during the delay, so the saved position must still fall on the
    // same tab.
    if (index < 0 || tab_at(pos) != index)
        return;
    const QString text = notebook_->tabText(index);
    QString full = full_name(qobject_cast<CanvasView*>(notebook_->widget(index)));
    if (full.isEmpty())
        full = text;
    // A tab that already shows its whole name needs no tooltip.
    if (full == text)
        return;
    auto* tip = new QLabel(full, window_, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("tab_tooltip"));
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setStyleSheet(QStringLiteral("QLabel { background: #ffffe0; color: black;"
                                      " border: 1px solid black; padding: 1px 3px;"
                                      " font-family: \"Segoe UI\"; font-size: 9pt; }"));
    tip->adjustSize();
    tip->move(notebook_->tabBar()->mapToGlobal(pos) + QPoint(10, 10));
    tip->show();
    tooltip_ = tip;
    tooltip_index_ = index;
}

// Also cancels a tooltip still waiting for its delay, so none appears after the pointer has left.
void SheetTabs::hide_tooltip()
{
    tooltip_after_->stop();
    if (tooltip_)
        delete tooltip_.data();
    tooltip_index_.reset();
}

QWidget* SheetTabs::tooltip() const
{
    return tooltip_;
}

bool SheetTabs::tooltip_pending() const
{
    return tooltip_after_->isActive();
}

// Turns tab bar events into menu, drag, scroll and hover calls. Right presses and wheel turns are
// consumed; the rest go on to the tab bar, so a left press still selects a tab as well as starting
// a drag.
bool SheetTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == notebook_->tabBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                show_menu(e->position().toPoint());
                return true;
            }
            if (e->button() == Qt::LeftButton)
                drag_start(e->position().toPoint());
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                drag_end();
            break;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() & Qt::LeftButton)
                drag_motion(e->position().toPoint());
            hover(e->position().toPoint());
            break;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            // The horizontal delta counts only when there is no vertical one. The amount is
            // reduced to its sign: a delta of 120 becomes 1 and selects the tab to the left.
            const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            scroll(delta > 0 ? 1 : (delta < 0 ? -1 : 0));
            return true;
        }
        case QEvent::Leave:
            hide_tooltip();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace veltrac
