/*
 * Builds the inventory panel and turns clicks on its list, buttons and mode choices into calls on
 * the SidebarHost and changes to the Project. Rows carry element ids, which are checked against
 * the project before use; choosing a row sets selected_element_ or selected_group_, and the delete
 * button works from those two, not from the list's highlight. Deleting and re-parenting both hand
 * the affected sheets to record_elements once the project has changed. quiet_selection_ is raised
 * while the panel itself changes the list's selection, so that on_select answers only to the user.
 */
#include "sidebar.h"

#include "dialogs.h"
#include "models.h"
#include "prompter.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace veltrac {

// Each pair is the mode value passed to the canvas and a key that serves both as the label's
// translation key and as the radio button's object name. The buttons are created in this order.
const std::vector<std::pair<QString, QString>>& Sidebar::DRAWING_MODES()
{
    static const std::vector<std::pair<QString, QString>> modes = {
        {QStringLiteral("rectangle"), QStringLiteral("mode_rectangle")},
        {QStringLiteral("polygon"), QStringLiteral("mode_polygon")},
        {QStringLiteral("thermal_bridge"), QStringLiteral("mode_thermal_bridge")},
        {QStringLiteral("dimension"), QStringLiteral("mode_dimension")},
        {QStringLiteral("calibrate"), QStringLiteral("mode_calibrate")},
    };
    return modes;
}

// The widgets must exist before refresh_texts, which writes to all of them and fills the list.
// While set_mode runs, canvas_ is still empty, so nothing reaches the host; set_canvas only stores
// the id and switches the buttons, so the closing _update_mode is what gives an initial canvas its
// mode.
Sidebar::Sidebar(SidebarHost& host, Project& project, QWidget* parent,
                 std::optional<QString> canvas, bool canvas_is_home)
    : QFrame(parent), host_(host), project_(&project)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build_list(layout);
    build_buttons(layout);
    build_mode_choice(layout);

    refresh_texts();
    set_mode(QStringLiteral("rectangle"));
    set_canvas(std::move(canvas), canvas_is_home);
    _update_mode();
}

void Sidebar::build_list(QVBoxLayout* layout)
{
    model_ = new InventoryModel(this);
    listbox_ = new QListView(this);
    listbox_->setObjectName(QStringLiteral("listbox"));
    listbox_->setModel(model_);
    listbox_->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listbox_->setUniformItemSizes(true);
    listbox_->setStyleSheet(QStringLiteral(
        "QListView { color: black; background: white; }"
        "QListView::item:selected { color: white; background: blue; }"));
    // Mouse events of a list view arrive at its viewport, so the filter has to sit there. Qt runs
    // the filter installed last first, which lets this one act before the list's own handling.
    listbox_->viewport()->installEventFilter(this);
    // setModel gives the view a new selection model, so this connection has to come after it;
    // after another setModel it would still point at the old one.
    connect(listbox_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!quiet_selection_)
            on_select();
    });
    connect(listbox_, &QListView::doubleClicked, this, [this] { on_double_click(); });
    // The stretch of 1 gives the list all the spare height; the buttons and mode choices below
    // keep their natural size.
    layout->addWidget(listbox_, 1);
}

void Sidebar::build_buttons(QVBoxLayout* layout)
{
    title_label_ = new QLabel(this);
    title_label_->setObjectName(QStringLiteral("title_label"));
    title_label_->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    title_label_->setAlignment(Qt::AlignCenter);
    title_label_->setContentsMargins(0, 5, 0, 5);
    layout->addWidget(title_label_);

    // Full-width buttons with 5 pixels around each.
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(5, 0, 5, 0);
    buttons->setSpacing(10);
    layout->addLayout(buttons);
    auto add_button = [&](const char* name, const char* style) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("style_role", QString::fromLatin1(style)); // picked up by the theme
        buttons->addWidget(b);
        return b;
    };
    delete_button_ = add_button("delete_button", "primary");
    import_button_ = add_button("import_button", "secondary");
    blank_button_ = add_button("blank_button", "secondary");
    connect(delete_button_, &QPushButton::clicked, this, &Sidebar::delete_selected);
    // The host is no QObject, so a lambda owned by the panel makes the call.
    connect(import_button_, &QPushButton::clicked, this, [this] { host_.import_plan(); });
    connect(blank_button_, &QPushButton::clicked, this, &Sidebar::add_blank_canvas);
}

void Sidebar::build_mode_choice(QVBoxLayout* layout)
{
    mode_label_ = new QLabel(this);
    mode_label_->setObjectName(QStringLiteral("mode_label"));
    mode_label_->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    mode_label_->setContentsMargins(0, 10, 0, 10);
    mode_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(mode_label_);

    auto* radios = new QVBoxLayout;
    radios->setContentsMargins(10, 0, 0, 5);
    layout->addLayout(radios);
    // The group makes the buttons exclusive: checking one unchecks the other, and both emit
    // toggled.
    auto* group = new QButtonGroup(this);
    for (const auto& [value, key] : DRAWING_MODES()) {
        auto* rb = new QRadioButton(this);
        rb->setObjectName(key);
        rb->setProperty("style_role", QStringLiteral("success"));
        group->addButton(rb);
        radios->addWidget(rb, 0, Qt::AlignLeft);
        radio_buttons.push_back(rb);
        radio_buttons_map.emplace_back(rb, key);
        // A lambda cannot capture a structured binding portably, so the value is copied into v.
        // The button going off also reports here and is ignored, so a change of mode reaches the
        // canvas once.
        connect(rb, &QRadioButton::toggled, this, [this, v = value](bool on) {
            if (!on)
                return;
            mode_ = v;
            _update_mode();
        });
    }
}

void Sidebar::set_project(Project& project)
{
    // Rows built from the former project stay in the model until refresh replaces them, so the
    // pointer has to change first.
    project_ = &project;
    refresh();
}

QString Sidebar::tr_key(const QString& key, const TrArgs& args) const
{
    // The qualified name is needed: a plain tr would find QObject's member function instead of the
    // project's own lookup.
    return veltrac::tr(host_.language(), key, args);
}

void Sidebar::refresh()
{
    {
        // The rows are new: no row stays chosen, as after the list was first filled.
        const QScopedValueRollback quiet(quiet_selection_, true);
        // clear() emits selectionChanged, which would run on_select on the old rows if the flag
        // were not raised. Only the highlight goes: selected_element_ and selected_group_ keep
        // their ids. The rollback restores the former flag value at the end of the block.
        listbox_->selectionModel()->clear();
        model_->rebuild(*project_, host_.language());
    }
    delete_button_->setEnabled(model_->inventory().has_elements);
}

void Sidebar::refresh_texts()
{
    // Generic, because labels and push buttons share these two setters but no common base class
    // that has setText.
    const auto label = [this](auto* widget, const char* key) {
        const QString text = tr_key(QString::fromLatin1(key));
        widget->setText(text);
        widget->setAccessibleName(text);
    };
    label(title_label_, "inventory");
    label(mode_label_, "drawing_mode");
    label(delete_button_, "delete");
    label(import_button_, "import_plan");
    label(blank_button_, "blank_sheet");
    for (const auto& [rb, key] : radio_buttons_map) {
        rb->setText(tr_key(key));
        rb->setAccessibleName(rb->text());
    }
    // The list has no text of its own, so it borrows the title, which must have been translated
    // above.
    listbox_->setAccessibleName(title_label_->text());
    // The rows contain translated text too, so a change of language rebuilds them.
    refresh();
}

void Sidebar::set_canvas(std::optional<QString> plan_id, bool is_home)
{
    // An id given with is_home is stored like any other, so later calls still name that canvas;
    // only the mode buttons go off. Without an id, canvas_is_home_ is false whatever was passed.
    // The current mode is not sent to the new canvas here.
    canvas_ = std::move(plan_id);
    canvas_is_home_ = canvas_ && is_home;
    if (canvas_ && !is_home)
        _enable_drawing_mode();
    else
        _disable_drawing_mode();
}

void Sidebar::_enable_drawing_mode()
{
    for (QRadioButton* rb : radio_buttons)
        rb->setEnabled(true);
}

void Sidebar::_disable_drawing_mode()
{
    // Disabling leaves the checked button and mode_ as they are, so the same choice is back when a
    // plan canvas returns.
    for (QRadioButton* rb : radio_buttons)
        rb->setEnabled(false);
}

// Finds the button through the label key: "polygon" gives "mode_polygon", and the button paired
// with that key is checked. A mode that is not in the list checks no button but is still stored
// and passed on.
void Sidebar::set_mode(const QString& mode)
{
    mode_ = mode;
    for (const auto& [value, key] : DRAWING_MODES()) {
        if (value != mode)
            continue;
        for (const auto& [rb, rb_key] : radio_buttons_map) {
            if (rb_key == key) {
                // Without the blocker, toggled would run _update_mode once here and again at the
                // end. The button that goes off still emits, but its handler ignores that.
                const QSignalBlocker block(rb);
                rb->setChecked(true);
            }
        }
    }
    _update_mode();
}

void Sidebar::_update_mode()
{
    if (canvas_)
        host_.canvas_set_draw_mode(*canvas_, mode_);
}

QStringList Sidebar::row_elements(int row) const
{
    // The list may be older than the project (a change without refresh): drop stale ids.
    QStringList present;
    for (const QString& id : model_->elements_at(row))
        if (project_->get_surface_by_id(id))
            present << id;
    return present;
}

// Stops without changing any state when the element is unknown, has no geometry or its plan has no
// tab. Otherwise the tab is shown first, then canvas_ follows, so later calls through canvas_
// reach the element's own sheet.
void Sidebar::select_element(const QString& element_id)
{
    const Surface* s = project_->get_surface_by_id(element_id);
    if (!s || !s->geometry)
        return;
    const QString plan_id = s->geometry->source;
    if (!host_.show_plan_tab(plan_id))
        return;
    set_canvas(plan_id);
    host_.canvas_set_selected_element(plan_id, element_id);
    selected_element_ = element_id;
}

void Sidebar::on_select()
{
    const auto rows = listbox_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const QStringList ids = row_elements(rows.front().row());
    if (ids.isEmpty())
        return;
    // The openings bridge is computed from the openings; there is nothing to pick on a canvas.
    if (is_opening_thermal_bridge(*project_, ids)) {
        selected_element_.reset();
        selected_group_.clear();
        return;
    }
    if (ids.size() > 1) {
        // This must come before the group call: it moves canvas_ to the sheet of the first
        // element, and the group is then selected there. It also sets selected_element_, which is
        // why that is reset below; a group and a single element are not kept together here.
        select_element(ids.front());
        if (canvas_)
            host_.canvas_set_selected_group(*canvas_, ids);
        selected_group_ = ids;
        selected_element_.reset();
    } else {
        select_element(ids.front());
        // Set again because select_element returns early for an element without geometry or tab;
        // the delete button can then still act on it.
        selected_element_ = ids.front();
        selected_group_.clear();
    }
}

// Edits on canvas_, which the selection made by the first click has normally moved to the
// element's sheet already.
void Sidebar::on_double_click()
{
    const auto rows = listbox_->selectionModel()->selectedRows();
    if (rows.isEmpty() || !canvas_)
        return;
    const QStringList ids = row_elements(rows.front().row());
    if (ids.size() > 1)
        host_.canvas_edit_group(*canvas_, ids);
    else if (ids.size() == 1)
        host_.canvas_edit_element(*canvas_, ids.front());
}

QMenu* Sidebar::on_right_click(const QPoint& pos)
{
    const int count = model_->rowCount();
    if (count == 0)
        return nullptr;
    // An invalid index has row -1. With three rows, a press below the last gives row 2, and one
    // above the first gives row 0.
    int row = listbox_->indexAt(pos).row();
    if (row < 0) // beside the rows: the nearest one, as for a press below the last row
        row = pos.y() < listbox_->visualRect(model_->index(0)).top() ? 0 : count - 1;
    {
        // Quiet, because on_select would switch to the tab of the row's element; a right click
        // keeps the current sheet and selects on it.
        const QScopedValueRollback quiet(quiet_selection_, true);
        listbox_->setCurrentIndex(model_->index(row));
    }
    const QStringList ids = row_elements(row);
    if (ids.isEmpty())
        return nullptr;

    if (ids.size() > 1) {
        if (canvas_)
            host_.canvas_set_selected_group(*canvas_, ids);
        selected_group_ = ids;
        selected_element_.reset();
    } else {
        if (canvas_)
            host_.canvas_set_selected_element(*canvas_, ids.front());
        selected_element_ = ids.front();
        selected_group_.clear();
    }

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("row_menu"));
    // The menu deletes itself when it closes, so the returned pointer must not be kept beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (ids.size() > 1) {
        // popup returns at once, before an entry is chosen, so the actions hold their own copy of
        // the ids and look at canvas_ only when triggered.
        menu->addAction(tr_key(QStringLiteral("edit_group")), this, [this, ids] {
            if (canvas_)
                host_.canvas_edit_group(*canvas_, ids);
        });
        menu->addAction(tr_key(QStringLiteral("delete_group")), this, [this, ids] { delete_group(ids); });
    } else {
        menu->addAction(tr_key(QStringLiteral("edit")), this, [this, id = ids.front()] {
            if (canvas_)
                host_.canvas_edit_element(*canvas_, id);
        });
        menu->addAction(tr_key(QStringLiteral("delete")), this, [this, ids] { delete_group(ids); });
    }
    QMenu* parents = _build_parent_menu(ids, menu);
    if (parents->isEmpty()) {
        // An empty submenu is not shown; it is deleted now instead of staying with the row menu
        // until that closes.
        delete parents;
    } else {
        menu->addSeparator();
        menu->addMenu(parents);
    }
    menu->popup(listbox_->viewport()->mapToGlobal(pos));
    return menu;
}

QMenu* Sidebar::parent_menu(const QStringList& element_ids, QWidget* parent)
{
    return _build_parent_menu(element_ids, parent);
}

QMenu* Sidebar::_build_parent_menu(const QStringList& element_ids, QWidget* parent)
{
    auto* menu = new QMenu(tr_key(QStringLiteral("include_in")), parent ? parent : this);
    menu->setObjectName(QStringLiteral("parent_menu"));
    const ParentMenuModel model = parent_menu_model(*project_, element_ids, canvas_);
    // The menu is returned without entries, not as nullptr, so callers test isEmpty().
    if (model.empty)
        return menu;
    for (const QString& id : model.candidate_ids) {
        const Surface* candidate = project_->get_surface_by_id(id);
        menu->addAction(parent_entry_text(*candidate), this,
                        [this, element_ids, id] { _assign_parent(element_ids, id); });
    }
    // Shown as text only: it has no handler and cannot be chosen.
    if (!model.disabled_entry.isEmpty())
        menu->addAction(model.disabled_entry)->setEnabled(false);
    menu->addSeparator();
    menu->addAction(tr_key(QStringLiteral("detach_parent")), this,
                    [this, element_ids] { _assign_parent(element_ids, std::nullopt); });
    return menu;
}

void Sidebar::_assign_parent(const QStringList& element_ids,
                             const std::optional<QString>& new_parent_id)
{
    // The result lists the elements that really changed; when there are none, no undo step is
    // recorded.
    const QStringList changed = assign_parent(*project_, element_ids, new_parent_id, host_.language());
    if (changed.isEmpty())
        return;
    QStringList touched = changed;
    if (new_parent_id && canvas_) {
        // Propagation can reach the parent's other children as well, so the parent and all its
        // children count as touched and their sheets enter the same undo step.
        host_.canvas_propagate_to_children(*canvas_, *new_parent_id);
        touched << *new_parent_id;
        for (const Surface* child : children_of(*project_, *new_parent_id))
            touched << child->id;
    }
    // The touched sheets redraw from the recorded change, before the selection is shown.
    host_.record_elements(sheets_of(*project_, touched));
    if (canvas_)
        host_.canvas_set_selected_group(*canvas_, changed);
}

QString Sidebar::button_lang() const
{
    const QString lang = host_.language();
    // Dialog buttons fall back to French when the host's language is not one of LANGUAGES().
    return LANGUAGES().contains(lang) ? lang : QStringLiteral("fr");
}

DeleteAnswer Sidebar::ask(const DeletionPlan& plan)
{
    const QString lang = button_lang();
    switch (plan.question) {
    case DeletionPlan::Question::None:
        // No question means consent: the deletion goes on without a dialog.
        return DeleteAnswer::Yes;
    case DeletionPlan::Question::Confirm:
        return confirm(host_.prompter(), this, plan.title, plan.message, lang) ? DeleteAnswer::Yes
                                                                               : DeleteAnswer::No;
    case DeletionPlan::Question::YesNoCancel: {
        // Closing the box counts as cancel.
        const QString answer
            = confirm_yes_no_cancel(host_.prompter(), this, plan.title, plan.message, lang);
        return answer == QLatin1String("yes") ? DeleteAnswer::Yes
            : answer == QLatin1String("no")   ? DeleteAnswer::No
                                              : DeleteAnswer::Cancel;
    }
    }
    // Reached only by a value outside the three enumerators.
    return DeleteAnswer::Cancel;
}

void Sidebar::run_deletion(const DeletionPlan& plan)
{
    // ask may open a dialog; up to this point nothing has changed, so a refusal leaves project,
    // canvas and selection alone.
    const DeletionDecision decision = decide_deletion(plan, ask(plan));
    if (!decision.proceed)
        return;
    // Items are erased while the elements are still in the project, on the canvas of their own
    // plan, so no other sheet's items are touched.
    QStringList sheets = sheets_of(*project_, decision.delete_ids + decision.detach_ids);
    // The host finds the element by id in the project, so after apply_deletion this call would
    // erase nothing. Elements without geometry have no sheet and are skipped.
    for (const QString& id : decision.delete_ids)
        if (const Surface* s = project_->get_surface_by_id(id); s && s->geometry)
            host_.canvas_delete_element(s->geometry->source, id);
    const RemovalResult result = apply_deletion(*project_, decision);
    selected_group_.clear();
    selected_element_.reset();
    // The bridge is rebuilt before the snapshot, so undo and redo restore a consistent bridge.
    if (result.opening_removed && canvas_) {
        host_.canvas_update_openings_thermal_bridge(*canvas_);
        // The rebuild works on the active sheet, which may not be among those of the deleted
        // elements. With sheets {A} and canvas B, both A and B are recorded; if B is already there
        // it is not added twice.
        if (!sheets.contains(*canvas_))
            sheets << *canvas_;
    }
    host_.record_elements(sheets);
}

void Sidebar::delete_selected()
{
    run_deletion(plan_delete_selected(*project_, selected_group_, selected_element_, host_.language()));
}

void Sidebar::delete_element(const QString& element_id)
{
    // The element pointed at, whatever group the inventory still has selected.
    run_deletion(plan_delete_selected(*project_, {}, element_id, host_.language()));
}

void Sidebar::delete_group(const QStringList& element_ids)
{
    // No plan means there is nothing to delete, and no question is asked.
    if (const auto plan = plan_delete_group(*project_, element_ids, host_.language()))
        run_deletion(*plan);
}

void Sidebar::add_blank_canvas()
{
    const std::optional<QString> name = host_.prompter().ask_text(
        this, tr_key(QStringLiteral("canvas_name_title")), tr_key(QStringLiteral("canvas_name_prompt")),
        tr_key(QStringLiteral("default_canvas_name")));
    // No answer or a name of spaces only creates no sheet. The test alone trims: a name with outer
    // spaces is passed on as typed.
    if (!name || name->trimmed().isEmpty())
        return;
    host_.add_plan_blank(Plan(*name));
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listbox_->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // The second press of a quick pair arrives as a double click. It is swallowed as well
            // but opens no second menu.
            if (event->type() == QEvent::MouseButtonPress)
                on_right_click(me->position().toPoint());
            return true; // the list's own handling would select the row and run on_select
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace veltrac
