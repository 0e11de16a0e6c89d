// The tab menu of the sheet tabs and its commands: rename, the façade orientation, the paper
// scale of the other sheets of a PDF, duplicate, delete and the layers of a DXF sheet.

#include "sheet_tabs.h"

#include "canvas_host.h"
#include "canvas_view.h"
#include "dxf_layers_dialog.h"
#include "facade_orientation.h"
#include "i18n.h"
#include "plan_ops.h"
#include "project_document.h"
#include "prompter.h"
#include "shell_rules.h"

#include <QActionGroup>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

namespace veltrac {

// Opens the context menu for the tab under `pos`, given in tab bar coordinates; eventFilter calls
// it on a right press. The home tab, empty space and pages that are not canvases get no menu.
// popup() returns at once, so an entry runs later from the event loop, when the canvas may be
// gone: the entries hold a QPointer, and the commands they call return early on a null canvas.
void SheetTabs::show_menu(const QPoint& pos)
{
    const int index = tab_at(pos);
    auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(index));
    if (index < 0 || !canvas || canvas->is_home())
        return;
    // One tab menu at a time: an earlier one still open is closed before its successor is built.
    if (menu_)
        menu_->close();
    auto* menu = new QMenu(window_);
    menu->setObjectName(QStringLiteral("tab_menu"));
    // The menu deletes itself on closing; without this each right click would leave another child
    // on the window.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    // The entries act on the tab clicked, which need not be the selected one.
    const QPointer<CanvasView> target = canvas;
    QAction* rename_action = menu->addAction(tr_key(QStringLiteral("rename_tab")), this,
                                             [this, target] { rename(target); });
    rename_action->setObjectName(QStringLiteral("rename_tab"));
    add_facade_orientation_menu(menu, target);
    // Offered only when the hook names at least one sheet sharing this one's PDF, as otherwise the
    // scale would have nowhere to go. The entry captures the plan id by value, so unlike its
    // neighbours it does not need the canvas when it is triggered.
    if (target->plan() && !hooks_.sheets_of_same_pdf(target->plan_id()).isEmpty()) {
        QAction* scale = menu->addAction(tr_key(QStringLiteral("apply_scale_to_pdf")), this,
                                         [this, id = target->plan_id()] {
                                             hooks_.apply_scale_to_same_pdf(id);
                                         });
        scale->setObjectName(QStringLiteral("apply_scale_to_pdf"));
    }
    menu->addSeparator();
    QAction* duplicate_action = menu->addAction(tr_key(QStringLiteral("duplicate_tab")), this,
                                                [this, target] { duplicate(target); });
    duplicate_action->setObjectName(QStringLiteral("duplicate_tab"));
    QAction* remove = menu->addAction(tr_key(QStringLiteral("delete_tab")), this,
                                      [this, target] { close(target); });
    remove->setObjectName(QStringLiteral("delete_tab"));
    // The layer list belongs to a loaded drawing, so sheets without DXF layers do not show the
    // entry; show_dxf_layers repeats the test when it runs.
    if (!canvas->background().dxf_layers().empty()) {
        menu->addSeparator();
        QAction* layers = menu->addAction(tr_key(QStringLiteral("dxf_layers")), this,
                                          [this, target] { show_dxf_layers(target); });
        layers->setObjectName(QStringLiteral("dxf_layers"));
    }
    menu_ = menu;
    menu->popup(notebook_->tabBar()->mapToGlobal(pos));
}

QMenu* SheetTabs::menu() const
{
    return menu_;
}

// Shows the layers of a DXF sheet with their entity counts and applies the user's choice through a
// callback. The dialog is opened without blocking, so this method returns before anything is
// chosen.
void SheetTabs::show_dxf_layers(CanvasView* canvas)
{
    if (!canvas || !canvas->plan() || canvas->background().dxf_layers().empty())
        return;
    const std::vector<DxfLayer>& layers = canvas->background().dxf_layers();
    // One row per layer in the order of `layers`, so that row i describes layer i.
    QStringList rows;
    for (const DxfLayer& layer : layers)
        rows << format_placeholders(tr_key(QStringLiteral("dxf_layer_row")),
                                    {{QStringLiteral("name"), layer.name},
                                     {QStringLiteral("count"), layer.entities}});
    const QPointer<CanvasView> target = canvas;
    auto* dialog = new DxfLayersDialog(
        format_placeholders(tr_key(QStringLiteral("dxf_layers_title")),
                            {{QStringLiteral("name"), canvas->plan()->name}}),
        tr_key(QStringLiteral("dxf_layers_hint")), rows, tr_key(QStringLiteral("close")), layers,
        canvas->background().hidden_layers(),
        [this, target](const std::vector<char>& hidden) {
            // The sheet can be closed while the dialog is up; the choice is then dropped and
            // nothing is recorded.
            if (!target)
                return;
            target->background().set_hidden_layers(hidden);
            document_.record();
        },
        window_);
    dialog->open();
}

// Renames the plan and then everything that shows its name: the shortened tab text and the full
// name the tooltip reads. A cancelled prompt, or a name that is empty once trimmed, changes
// nothing and records no step.
void SheetTabs::rename(CanvasView* canvas)
{
    if (!canvas || canvas->is_home() || !canvas->plan())
        return;
    const std::optional<QString> answer =
        host_.prompter().ask_text(window_, tr_key(QStringLiteral("rename_tab_title")),
                                  tr_key(QStringLiteral("plan_name")), canvas->plan()->name);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    canvas->plan()->name = name;
    const int index = notebook_->indexOf(canvas);
    if (index >= 0)
        notebook_->setTabText(index, shorten_tab_name(name));
    // Replaces whatever full name the tab had, including a file path put there by rebuild().
    set_full_name(canvas, name);
    document_.record(ProjectDocument::Change::Plans);
}

// Deletes a sheet with its elements after a confirmation. The project is changed first, then the
// tab goes, and the step is recorded last so that it holds the finished state, including a
// restored home plan.
void SheetTabs::close(CanvasView* canvas)
{
    if (!canvas || canvas->is_home())
        return;
    const int answer = host_.prompter().ask(window_, tr_key(QStringLiteral("delete_tab")),
                                            tr_key(QStringLiteral("delete_tab_confirm")),
                                            {tr_key(QStringLiteral("cancel")),
                                             tr_key(QStringLiteral("delete"))});
    // The answers count from 0 in the order given: 0 is cancel and 1 is delete. Any other result,
    // such as a dismissed prompt, also leaves the sheet alone.
    if (answer != 1)
        return;
    remove_plan_and_elements(document_.project(), canvas->plan_id());
    drop_tab(notebook_->indexOf(canvas));
    // The deleted elements may have counted in what the remaining sheets show, so the thermal
    // bridges of the openings are updated on every canvas left.
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* other = qobject_cast<CanvasView*>(notebook_->widget(i)))
            other->actions().update_openings_thermal_bridge();
    if (document_.project().plans.empty())
        maybe_restore_home();
    document_.record(ProjectDocument::Change::Plans);
}

// Copies a sheet within the project, adds a tab for the copy at the end and selects it. Nothing is
// recorded when duplicate_plan gives no id.
void SheetTabs::duplicate(CanvasView* canvas)
{
    if (!canvas || canvas->is_home() || !canvas->plan())
        return;
    const std::optional<QString> id =
        duplicate_plan(document_.project(), canvas->plan_id(),
                       QLatin1Char(' ') + tr_key(QStringLiteral("copy_suffix")));
    if (!id)
        return;
    // The name is read back from the new plan, since duplicate_plan builds it from the original
    // and the suffix.
    const QString name = document_.project().plans.find(*id)->name;
    CanvasView* copy = add_canvas_tab(*id, shorten_tab_name(name), name);
    copy->redraw_all();
    notebook_->setCurrentWidget(copy);
    copy->actions().update_openings_thermal_bridge();
    document_.record(ProjectDocument::Change::Plans);
}

// ---- the façade orientation ----

void SheetTabs::add_facade_orientation_menu(QMenu* menu, CanvasView* canvas)
{
    // `plan` is used only while the menu is being built. The entries keep the guarded canvas
    // instead and look the plan up again when triggered.
    const Plan* plan = canvas ? canvas->plan() : nullptr;
    if (!plan)
        return;
    QMenu* cascade = menu->addMenu(tr_key(QStringLiteral("facade_orientation")));
    cascade->menuAction()->setObjectName(QStringLiteral("facade_orientation"));
    // An action group is exclusive by default, so one orientation is ticked at a time.
    auto* choices = new QActionGroup(cascade);
    const QPointer<CanvasView> target = canvas;
    // Adds one choice. The helper borrows locals by reference and is called only in this method,
    // whereas the slot inside it outlives the call and so captures `target` and `o` by value.
    const auto add = [&](std::optional<Orientation> o, const QString& text) {
        QAction* a = cascade->addAction(
            text, this, [this, target, o] { set_facade_orientation(target, o); });
        a->setObjectName(QStringLiteral("facade_")
                         + (o ? orientation_value(*o) : QStringLiteral("none")));
        a->setCheckable(true);
        // Compares two optionals: a sheet without an orientation ticks the "none" entry, as both
        // sides are empty.
        a->setChecked(plan->facade_orientation == o);
        choices->addAction(a);
    };
    add(std::nullopt, tr_key(QStringLiteral("facade_orientation_none")));
    for (Orientation o : ALL_ORIENTATIONS)
        if (o != Orientation::Horizontal)
            add(o, orientation_label(o, host_.language()));
}

// Sets or clears the orientation of a sheet and, on request, passes it on to its elements. The
// current value and Horizontal are turned away before any change, so choosing the ticked entry
// records no step. Clearing asks nothing and leaves the elements as they are.
void SheetTabs::set_facade_orientation(CanvasView* canvas, std::optional<Orientation> orientation)
{
    Plan* plan = canvas ? canvas->plan() : nullptr;
    if (!plan || plan->facade_orientation == orientation
        || orientation == Orientation::Horizontal)
        return;
    plan->facade_orientation = orientation;
    if (orientation) {
        // Only elements that face another way are counted and changed; when there are none, no
        // question is asked.
        const QStringList ids = elements_facing_otherwise(document_.project(), plan->id, *orientation);
        if (!ids.isEmpty()) {
            const QString lang = host_.language();
            const int answer = host_.prompter().ask(
                window_, tr_key(QStringLiteral("facade_orientation_apply_title")),
                veltrac::tr(lang, QStringLiteral("facade_orientation_apply"),
                   {{QStringLiteral("count"), int(ids.size())},
                    {QStringLiteral("orientation"), orientation_label(*orientation, lang)}}),
                {tr_key(QStringLiteral("facade_orientation_apply_no")),
                 tr_key(QStringLiteral("facade_orientation_apply_yes"))});
            // Answer 1 is the second choice, "yes". Any other answer keeps the elements as they
            // are, but the sheet's new orientation stands and is still recorded below.
            if (answer == 1)
                apply_facade_orientation(document_.project(), ids, *orientation);
        }
    }
    // The sheet's orientation and the elements it was given are one step.
    document_.record(ProjectDocument::Change::Elements, canvas->plan_id());
}

} // namespace veltrac
