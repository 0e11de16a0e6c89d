// The façade orientation of a sheet, set from the tab menu of MainWindow.

#include "main_window.h"

#include "canvas_view.h"
#include "facade_orientation.h"
#include "i18n.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace veltrac {

// Adds a submenu with "none" first and then each orientation except Horizontal, the current one
// checked. The plan pointer is used only while the menu is built; a chosen entry goes through the
// canvas again.
void MainWindow::_add_facade_orientation_menu(QMenu* menu, CanvasView* canvas)
{
    const Plan* plan = canvas ? canvas->plan() : nullptr;
    if (!plan)
        return;
    QMenu* cascade = menu->addMenu(tr_key(QStringLiteral("facade_orientation")));
    cascade->menuAction()->setObjectName(QStringLiteral("facade_orientation"));
    // An action group is exclusive by default, so one entry at most is checked.
    auto* choices = new QActionGroup(cascade);
    // The canvas may be destroyed while the menu exists; the pointer is then null and
    // set_facade_orientation returns at once.
    const QPointer<CanvasView> target = canvas;
    const auto add = [&](std::optional<Orientation> o, const QString& text) {
        QAction* a = cascade->addAction(
            text, this, [this, target, o] { set_facade_orientation(target, o); });
        a->setObjectName(QStringLiteral("facade_")
                         + (o ? orientation_value(*o) : QStringLiteral("none")));
        a->setCheckable(true);
        // Two empty optionals compare equal, so "none" is checked when the sheet has no
        // orientation.
        a->setChecked(plan->facade_orientation == o);
        choices->addAction(a);
    };
    add(std::nullopt, tr_key(QStringLiteral("facade_orientation_none")));
    for (Orientation o : ALL_ORIENTATIONS)
        if (o != Orientation::Horizontal)
            add(o, orientation_label(o, language_));
}

void MainWindow::set_facade_orientation(CanvasView* canvas, std::optional<Orientation> orientation)
{
    Plan* plan = canvas ? canvas->plan() : nullptr;
    // Choosing the entry already checked ends here, without a question or a history step.
    if (!plan || plan->facade_orientation == orientation
        || orientation == Orientation::Horizontal)
        return;
    // Set before the question, so declining keeps the sheet's new orientation and leaves only the
    // elements as they were. Clearing it asks nothing.
    plan->facade_orientation = orientation;
    if (orientation) {
        const QStringList ids = elements_facing_otherwise(document_->project(), plan->id, *orientation);
        if (!ids.isEmpty()) {
            const int answer = prompter_->ask(
                this, tr_key(QStringLiteral("facade_orientation_apply_title")),
                veltrac::tr(language_, QStringLiteral("facade_orientation_apply"),
                   {{QStringLiteral("count"), int(ids.size())},
                    {QStringLiteral("orientation"), orientation_label(*orientation, language_)}}),
                {tr_key(QStringLiteral("facade_orientation_apply_no")),
                 tr_key(QStringLiteral("facade_orientation_apply_yes"))});
            // The answer is the button's index: 0 is "no", and anything but 1 changes no element.
            if (answer == 1)
                apply_facade_orientation(document_->project(), ids, *orientation);
        }
    }
    // The sheet's orientation and the elements it was given are one step.
    canvas->redraw_all();
    document_->record(ProjectDocument::Change::Elements, canvas->plan_id());
}

} // namespace veltrac
