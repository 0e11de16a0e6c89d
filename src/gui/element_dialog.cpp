/*
 * Lets the user create or edit an element, a group or a thermal bridge; form_ holds the values and
 * the widgets show them. pull copies what was typed into form_ and push writes form_ back, so a
 * choice in a list pulls, changes form_ and then pushes. The constructor builds and shows the
 * window, and fill completes it from the event loop. Confirming commits the form and calls the
 * matching callback of options_, while cancelling or closing the window drops the preview.
 * finished_ marks that one of these endings has been taken, so that closing does not cancel again.
 */
#include "element_dialog.h"

#include "dialogs.h"
#include "element_dialog_context.h"
#include "frame_fraction_dialog.h"
#include "prompter.h"
#include "window_placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace veltrac {

namespace {

// Accessible name of a field from its visible label, without the trailing colon.
QString accessible_from_label(const QString& label)
{
    // The second trim removes the space left in front of a colon: "Code : " becomes "Code :", then
    // "Code " and at last "Code".
    QString t = label.trimmed();
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

// setText moves the cursor to the end and clears the undo history, so a field that already holds
// the text is left alone.
void set_text_if_changed(QLineEdit* e, const QString& text)
{
    if (e->text() != text)
        e->setText(text);
}

// Refills the box only when its items differ from the list. With items A and B and a current value
// of C, indexOf gives -1, so no item is selected and C is shown through the placeholder.
void show_list(QComboBox* box, const FormList& list)
{
    const QSignalBlocker block(box);
    QStringList now;
    for (int i = 0; i < box->count(); ++i)
        now << box->itemText(i);
    if (now != list.items) {
        box->clear();
        box->addItems(list.items);
    }
    const int index = list.items.indexOf(list.current);
    box->setCurrentIndex(index);
    // A value outside the list (the parent's kind of a trémie) shows as the placeholder.
    box->setPlaceholderText(index < 0 ? list.current : QString());
    box->setEnabled(list.enabled);
}

// Leaves f.visible alone: push shows or hides the fields whose visibility can change, and the
// build methods hide the rest once.
void show_field(QLineEdit* e, const FormField& f)
{
    set_text_if_changed(e, f.text);
    e->setEnabled(f.enabled);
}

} // namespace

// form_ reads options_.form, and the options parameter has been moved from by then, so options_
// has to be initialised before form_. build in turn asks form_ which rows and captions are needed.
ElementDialog::ElementDialog(ElementDialogContext& context, ElementDialogOptions options,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
    , context_(context)
    , options_(std::move(options))
    , form_(context.project(), context.language(), options_.form)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("element_dialog"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(tr_key(form_.is_editing() ? QStringLiteral("element_title_edit")
                                             : QStringLiteral("element_title_create")));
    build();
    // Shows what form_ holds before fill, so that adjustSize measures the window with its texts,
    // lists and hidden rows in place.
    push();
    // Filled once the window is up, as the situation list depends on the project at that time.
    QTimer::singleShot(0, this, &ElementDialog::fill);
    adjustSize();
    place_beside_shape();
    show();
}

// Leaves the window where it is when the context finds no shape on the screen. Before the window
// is first shown, frameGeometry does not yet include the window frame; the call from fill comes
// after show.
void ElementDialog::place_beside_shape()
{
    if (auto where = context_.shape_on_screen(form_.working_geometry()))
        move(place_beside(where->shape, frameGeometry().size(), where->screen));
}

ElementDialog::~ElementDialog() = default;

// Puts the label in column 0 of the row and names the buddy for screen readers after the
// translated text, so the buddy has to exist first. The object name comes from the key: "code"
// gives "code_label".
QLabel* ElementDialog::add_label(const QString& key, int row, QWidget* buddy)
{
    auto* label = new QLabel(tr_key(key), this);
    label->setObjectName(key + QStringLiteral("_label"));
    label->setBuddy(buddy);
    grid_->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (buddy)
        buddy->setAccessibleName(accessible_from_label(label->text()));
    return label;
}

// The minimum width is a number of average characters plus 12 pixels: 10 characters of 7 pixels
// give 82. A width_chars of 0 or less keeps the default of QLineEdit.
QLineEdit* ElementDialog::make_entry(const QString& name, int width_chars)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    if (width_chars > 0)
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * width_chars + 12);
    return e;
}

void ElementDialog::build()
{
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(10, 10, 10, 10);
    grid_->setColumnStretch(1, 1);
    // Widgets are made in their tab order, row by row.
    int row = 0;
    // row goes by reference through the four methods, each using up the rows it needs, so the
    // order of the calls sets the layout from top to bottom as well as the tab order.
    build_kind_rows(row);
    build_value_rows(row);
    build_size_rows(row);
    build_buttons(row);

    // textEdited comes from the user's typing and not from setText, so push can write to the
    // fields without setting off these handlers.
    for (QLineEdit* e : {b_entry_, desc_entry_, slope_entry_, u_entry_, ff_entry_, next_room_entry_})
        connect(e, &QLineEdit::textEdited, this, [this] { pull(); });
    connect(code_entry_, &QLineEdit::textEdited, this, &ElementDialog::on_code_edited);
    connect(length_entry_, &QLineEdit::textEdited, this, &ElementDialog::on_dimension_edited);
    connect(width_entry_, &QLineEdit::textEdited, this, &ElementDialog::on_dimension_edited);

    // Return confirms from anywhere in the dialog.
    installEventFilter(this);
    // findChildren sees only the widgets that exist now, so this has to come after the build
    // methods; a widget added later would not confirm on Return.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void ElementDialog::build_kind_rows(int& row)
{
    const bool bridge = form_.is_thermal_bridge();
    element_type_ = new QComboBox(this);
    element_type_->setObjectName(QStringLiteral("element_type"));
    kind_label_ = add_label(QStringLiteral("element_type"), row, element_type_);
    grid_->addWidget(element_type_, row++, 1);
    connect(element_type_, &QComboBox::activated, this, &ElementDialog::on_kind_chosen);
    // The kind row is hidden for a thermal bridge but still built, so push can fill element_type_
    // without asking whether it exists. The orientation, slope, length and width rows are treated
    // the same way.
    if (bridge) {
        kind_label_->hide();
        element_type_->hide();
    }

    // Only an element with a parent takes this row; without one, the rows below start one number
    // earlier.
    if (form_.parent_id()) {
        parent_code_ = new QLabel(form_.parent_code_text(), this);
        parent_code_->setObjectName(QStringLiteral("parent_code"));
        QFont bold(QStringLiteral("Arial"), 10);
        bold.setBold(true);
        parent_code_->setFont(bold);
        parent_label_ = add_label(QStringLiteral("included_in"), row, parent_code_);
        grid_->addWidget(parent_code_, row++, 1);
    }

    wall_situation_ = new QComboBox(this);
    wall_situation_->setObjectName(QStringLiteral("wall_situation"));
    wall_situation_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    situation_label_ = add_label(bridge ? QStringLiteral("type") : QStringLiteral("situation"),
                                 row, wall_situation_);
    grid_->addWidget(wall_situation_, row, 1);
    connect(wall_situation_, &QComboBox::activated, this, &ElementDialog::on_situation_chosen);
    next_room_entry_ = make_entry(QStringLiteral("next_room_entry"), 5);
    // With the maximum equal to the minimum, the entry keeps a fixed width of about five
    // characters.
    next_room_entry_->setMaximumWidth(next_room_entry_->minimumWidth());
    temp_label_ = new QLabel(tr_key(QStringLiteral("adjacent_temp")), this);
    temp_label_->setObjectName(QStringLiteral("adjacent_temp_label"));
    temp_label_->setBuddy(next_room_entry_);
    temp_label_->setContentsMargins(10, 0, 0, 0);
    next_room_entry_->setAccessibleName(accessible_from_label(temp_label_->text()));
    temp_unit_ = new QLabel(QStringLiteral("°C"), this);
    // The situation, the temperature label, its entry and the unit share one row in columns 1 to
    // 4, so row moves on only with the last of them.
    grid_->addWidget(temp_label_, row, 2);
    grid_->addWidget(next_room_entry_, row, 3);
    grid_->addWidget(temp_unit_, row++, 4);
}

void ElementDialog::build_value_rows(int& row)
{
    const bool bridge = form_.is_thermal_bridge();
    b_entry_ = make_entry(QStringLiteral("b_entry"), 10);
    add_label(QStringLiteral("b_factor"), row, b_entry_);
    grid_->addWidget(b_entry_, row++, 1, Qt::AlignLeft);

    code_entry_ = make_entry(QStringLiteral("code_entry"), 10);
    // Only the length is limited, to five characters or fewer, including none: "AB123" is accepted
    // and a sixth character is refused as it is typed.
    code_entry_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^.{0,5}$"),
                           QRegularExpression::DotMatchesEverythingOption),
        code_entry_));
    add_label(QStringLiteral("code"), row, code_entry_);
    grid_->addWidget(code_entry_, row++, 1, Qt::AlignLeft);

    desc_entry_ = make_entry(QStringLiteral("desc_entry"), 50);
    add_label(QStringLiteral("description"), row, desc_entry_);
    grid_->addWidget(desc_entry_, row++, 1, 1, 4);

    orientation_ = new QComboBox(this);
    orientation_->setObjectName(QStringLiteral("orientation"));
    orientation_label_ = add_label(QStringLiteral("orientation"), row, orientation_);
    grid_->addWidget(orientation_, row++, 1, Qt::AlignLeft);
    // Writes the choice straight into form_, because pull does not read the lists. Without it the
    // next push would put the old orientation back.
    connect(orientation_, &QComboBox::activated, this,
            [this](int i) { form_.orientation.current = orientation_->itemText(i); });

    slope_entry_ = make_entry(QStringLiteral("slope_entry"), 10);
    slope_label_ = add_label(QStringLiteral("slope"), row, slope_entry_);
    grid_->addWidget(slope_entry_, row++, 1, Qt::AlignLeft);
    if (bridge) {
        orientation_label_->hide();
        orientation_->hide();
        slope_label_->hide();
        slope_entry_->hide();
    }

    u_entry_ = make_entry(QStringLiteral("u_entry"), 10);
    // One entry serves both cases: for a thermal bridge only the caption changes, and the text
    // still goes through form_.u_entry.
    u_label_ = add_label(bridge ? QStringLiteral("psi_value") : QStringLiteral("u_value"), row,
                         u_entry_);
    grid_->addWidget(u_entry_, row++, 1, Qt::AlignLeft);

    ff_entry_ = make_entry(QStringLiteral("ff_entry"), 10);
    ff_button_ = new QPushButton(QStringLiteral("🔢"), this);
    ff_button_->setObjectName(QStringLiteral("ff_button"));
    ff_button_->setAccessibleName(tr_key(QStringLiteral("frame_fraction_calc")));
    ff_button_->setFixedWidth(ff_button_->fontMetrics().averageCharWidth() * 3 + 16);
    connect(ff_button_, &QPushButton::clicked, this, &ElementDialog::_open_ff_calculator);
    ff_label_ = add_label(QStringLiteral("glazing_fraction"), row, ff_entry_);
    auto* ff_row = new QHBoxLayout;
    ff_row->addWidget(ff_entry_);
    ff_row->addWidget(ff_button_);
    ff_row->addStretch(1);
    grid_->addLayout(ff_row, row++, 1);
}

void ElementDialog::build_size_rows(int& row)
{
    const bool bridge = form_.is_thermal_bridge();
    area_value_ = new QLabel(this);
    area_value_->setObjectName(QStringLiteral("area_value"));
    // The caption reads length for a thermal bridge, while the value comes from form_.area_text()
    // in both cases.
    add_label(bridge ? QStringLiteral("length") : QStringLiteral("area"), row, area_value_);
    grid_->addWidget(area_value_, row++, 1);

    length_entry_ = make_entry(QStringLiteral("length_entry"), 10);
    length_label_ = add_label(QStringLiteral("length"), row, length_entry_);
    grid_->addWidget(length_entry_, row++, 1, Qt::AlignLeft);
    width_entry_ = make_entry(QStringLiteral("width_entry"), 10);
    width_label_ = add_label(QStringLiteral("width"), row, width_entry_);
    grid_->addWidget(width_entry_, row++, 1, Qt::AlignLeft);
    // Decided once, here: push updates the text and the enabled state of these two entries but not
    // their visibility.
    if (!form_.length_entry.visible) {
        length_label_->hide();
        length_entry_->hide();
        width_label_->hide();
        width_entry_->hide();
    }

    show_lengths_ = new QCheckBox(tr_key(QStringLiteral("show_lengths")), this);
    show_lengths_->setObjectName(QStringLiteral("show_lengths"));
    show_area_ = new QCheckBox(tr_key(QStringLiteral("show_area")), this);
    show_area_->setObjectName(QStringLiteral("show_area"));
    // pull has to run before the redraw, which takes both flags from form_ and not from the check
    // boxes.
    for (QCheckBox* c : {show_lengths_, show_area_}) {
        c->setAccessibleName(c->text());
        connect(c, &QCheckBox::toggled, this, [this] {
            pull();
            _update_preview_display();
        });
    }
    grid_->addWidget(show_lengths_, row, 0);
    grid_->addWidget(show_area_, row++, 1);
}

void ElementDialog::build_buttons(int& row)
{
    cancel_button_ = new QPushButton(tr_key(QStringLiteral("cancel")), this);
    cancel_button_->setObjectName(QStringLiteral("cancel_button"));
    confirm_button_ = new QPushButton(
        tr_key(form_.is_editing() ? QStringLiteral("edit") : QStringLiteral("create")), this);
    confirm_button_->setObjectName(QStringLiteral("confirm_button"));
    for (QPushButton* b : {cancel_button_, confirm_button_}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
    }
    connect(cancel_button_, &QPushButton::clicked, this, &ElementDialog::_cancel);
    connect(confirm_button_, &QPushButton::clicked, this, &ElementDialog::_create_element);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 10);
    buttons->setSpacing(5);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button_);
    buttons->addWidget(confirm_button_);
    buttons->addStretch(1);
    // The buttons span all five columns, 0 to 4, the last being that of the temperature unit; the
    // stretches on either side keep them centred.
    grid_->addLayout(buttons, row++, 0, 1, 5);
}

// Reads the entries and check boxes only. The three lists reach form_ through their own handlers,
// and nothing is validated or redrawn here.
void ElementDialog::pull()
{
    form_.next_room_entry.text = next_room_entry_->text();
    form_.b_entry.text = b_entry_->text();
    form_.code_entry.text = code_entry_->text();
    form_.desc_entry.text = desc_entry_->text();
    form_.slope_entry.text = slope_entry_->text();
    form_.u_entry.text = u_entry_->text();
    form_.ff_entry.text = ff_entry_->text();
    form_.length_entry.text = length_entry_->text();
    form_.width_entry.text = width_entry_->text();
    form_.show_lengths = show_lengths_->isChecked();
    form_.show_area = show_area_->isChecked();
}

// Writes the whole state of form_ to the widgets, so typed text that has not been pulled is
// overwritten. The temperature entry, its label and its unit appear together, and never for a
// thermal bridge; the frame fraction entry, its label and its button also come and go as one.
void ElementDialog::push()
{
    const bool bridge = form_.is_thermal_bridge();
    show_list(element_type_, form_.element_type);
    show_list(wall_situation_, form_.wall_situation);
    show_list(orientation_, form_.orientation);
    const bool temp = !bridge && form_.next_room_entry.visible;
    temp_label_->setVisible(temp);
    next_room_entry_->setVisible(temp);
    temp_unit_->setVisible(temp);
    show_field(next_room_entry_, form_.next_room_entry);
    show_field(b_entry_, form_.b_entry);
    show_field(code_entry_, form_.code_entry);
    show_field(desc_entry_, form_.desc_entry);
    show_field(slope_entry_, form_.slope_entry);
    show_field(u_entry_, form_.u_entry);
    show_field(ff_entry_, form_.ff_entry);
    ff_label_->setVisible(form_.ff_entry.visible);
    ff_entry_->setVisible(form_.ff_entry.visible);
    ff_button_->setVisible(form_.ff_entry.visible);
    show_field(length_entry_, form_.length_entry);
    show_field(width_entry_, form_.width_entry);
    area_value_->setText(form_.area_text());
    {
        // Unlike textEdited and activated, toggled also fires for changes made by code. With both
        // flags true in form_ and both boxes clear, checking the first would run pull, which would
        // read the second box as clear and set form_.show_area to false before it was shown.
        const QSignalBlocker a(show_lengths_), b(show_area_);
        show_lengths_->setChecked(form_.show_lengths);
        show_area_->setChecked(form_.show_area);
    }
}

// Completes the form from the project as it is now. The widgets are pushed before any problem is
// reported, so the message appears over an up-to-date window, and the dialog stays open after it.
void ElementDialog::fill()
{
    const QString problem = form_.fill(context_.project());
    filled_ = true;
    push();
    if (!problem.isEmpty())
        error(context_.prompter(), this, tr_key(QStringLiteral("error")), problem);
    _update_preview_display();
    // Again now that the shape's labels are drawn.
    place_beside_shape();
}

// The typed values go into form_ first, since choose_kind may change other fields and push then
// rewrites them all. The text is taken by index from the box, as the form works with the displayed
// names.
void ElementDialog::on_kind_chosen(int index)
{
    pull();
    form_.choose_kind(element_type_->itemText(index), context_.project());
    push();
}

// When the form refuses the situation, the error is shown and push still runs, so the list goes
// back to whatever form_ holds instead of keeping a choice that was not taken.
void ElementDialog::on_situation_chosen(int index)
{
    pull();
    if (!form_.choose_situation(wall_situation_->itemText(index), context_.project()))
        error(context_.prompter(), this, tr_key(QStringLiteral("error")),
              tr_key(QStringLiteral("invalid_bridge_type")));
    push();
}

// Redraws the shape only when code_typed reports true and there is a canvas. There is no push, so
// the field being typed in is not rewritten.
void ElementDialog::on_code_edited()
{
    pull();
    if (form_.code_typed() && context_.has_canvas())
        context_.preview_geometry(form_.working_geometry());
}

// As long as dimensions_typed returns false, the area and the preview keep their last state. When
// it returns true, only the area label is refreshed, which leaves the two entries as the user
// typed them.
void ElementDialog::on_dimension_edited()
{
    pull();
    if (form_.dimensions_typed()) {
        area_value_->setText(form_.area_text());
        show_dimension_preview();
    }
}

// The old preview items are deleted by tag before the new geometry is drawn, so that successive
// keystrokes do not pile up shapes on the canvas.
void ElementDialog::show_dimension_preview()
{
    if (!context_.has_canvas())
        return;
    context_.delete_items_tagged(QStringLiteral("preview"));
    context_.delete_items_tagged(QStringLiteral("preview_polygon"));
    context_.preview_geometry(form_.working_geometry());
}

// Clears the previews, then draws the measures again with the current flags. Editing works on the
// surfaces stored in the project, while a new element has only the working geometry of the form.
void ElementDialog::_update_preview_display()
{
    if (!context_.has_canvas())
        return;
    context_.clear_previews();
    if (form_.is_editing()) {
        context_.preview_geometry(form_.working_geometry());
        // An element edited on its own has no group ids, so its own id is used instead. Each id is
        // looked up again in the project, and a surface that is gone or has no geometry is
        // skipped.
        std::vector<QString> ids = form_.group_ids();
        if (ids.empty() && form_.element())
            ids.push_back(form_.element()->id);
        for (const QString& id : ids)
            if (const Surface* s = context_.project().get_surface_by_id(id); s && s->geometry)
                context_.draw_measure_overlays(*s->geometry, form_.show_lengths, form_.show_area);
    } else {
        context_.delete_items_tagged(QStringLiteral("preview_overlay"));
        context_.draw_measure_overlays(form_.working_geometry(), form_.show_lengths,
                                       form_.show_area);
    }
}

// Pulls first, as the width and height given to the calculator come from form_. A calculator that
// is still open is closed before the new one is made, so only one is left to send a result.
void ElementDialog::_open_ff_calculator()
{
    pull();
    if (ff_dialog_)
        ff_dialog_->close();
    // A null pointer tells the calculator that no earlier parameters are recorded.
    const FfParams* params = form_.ff_params() ? &*form_.ff_params() : nullptr;
    ff_dialog_ = new FrameFractionDialog(
        this,
        [this](const FfParams& record) {
            // The result changes form_ first; push then shows it in the entries, and the preview
            // follows because the working geometry may have changed.
            form_.apply_ff_result(record);
            push();
            show_dimension_preview();
        },
        form_.ff_calculator_width_cm(), form_.ff_calculator_height_cm(), params, form_.lang());
    ff_dialog_->show();
}

// Takes both the main Return key and the one on the keypad. Returning true stops the event there,
// so a focused button or list does not act on the key as well; all other events go on as usual.
bool ElementDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            _on_enter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The timer belongs to this object, so the call is dropped if the dialog is deleted before it
// comes due.
void ElementDialog::_on_enter()
{
    if (_creating)
        return;
    // Confirm once the pending events (the key's own text handling) are through.
    QTimer::singleShot(0, this, &ElementDialog::_safe_create);
}

// Return does nothing, without a message, while the working geometry is invalid. The confirm
// button does not pass through here and goes straight to _create_element.
void ElementDialog::_safe_create()
{
    if (_creating || !geometry_is_valid(form_.working_geometry()))
        return;
    _creating = true;
    _create_element();
}

// Commits the form and passes the result to the callback for a group, an edit or a new element. A
// refused commit shows its message and returns before any callback, leaving the dialog open with
// its entries.
void ElementDialog::_create_element()
{
    pull();
    Project& project = context_.project();
    const ElementCommit result = form_.commit(project);
    if (!result.ok) {
        error(context_.prompter(), this, result.title, result.message);
        return;
    }
    // The group case is tested before the plain edit, since a group would otherwise be handed on
    // as a single element. Members that are no longer in the project are left out of the list.
    if (form_.is_group()) {
        std::vector<Surface*> members;
        for (const QString& id : form_.group_ids())
            if (Surface* s = project.get_surface_by_id(id))
                members.push_back(s);
        if (options_.on_group_edit)
            options_.on_group_edit(result.surface, members);
    } else if (form_.is_editing()) {
        // The element may have gone with an undo while the dialog was open: then nothing to do.
        Surface* element = project.get_surface_by_id(form_.element()->id);
        if (element && options_.on_edit)
            options_.on_edit(*element, result.surface);
    } else if (options_.on_create) {
        options_.on_create(result.surface);
    }
    // Runs after the callback, so that the redraw shows what the callback did to the project. An
    // opening first has its thermal bridges updated, so that they are part of the same redraw.
    if (!form_.is_thermal_bridge()) {
        if (result.surface.kind == SurfaceKind::Ouverture)
            context_.update_openings_thermal_bridge();
        if (context_.has_canvas()) {
            context_.clear_previews();
            context_.redraw_all();
        }
    }
    finish();
}

// The first call sets finished_, so the close made by finish does not run on_cancel a second time.
void ElementDialog::_cancel()
{
    drop_preview_and_cancel();
    finish();
}

// Sets finished_ before anything else, so that a callback which closes the dialog does not come
// back here through closeEvent. The canvas is restored before on_cancel is told.
void ElementDialog::drop_preview_and_cancel()
{
    finished_ = true;
    if (context_.has_canvas()) {
        context_.clear_previews();
        context_.forget_preview_geometry();
        context_.redraw_all();
    }
    if (options_.on_cancel)
        options_.on_cancel();
}

// finished_ has to be set before close, because closeEvent would otherwise treat a confirmed
// element as cancelled. Closing also schedules the deletion of the dialog, through
// WA_DeleteOnClose.
void ElementDialog::finish()
{
    finished_ = true;
    if (ff_dialog_)
        ff_dialog_->close();
    close();
}

void ElementDialog::closeEvent(QCloseEvent* event)
{
    // Without this the preview of the shape would stay on the sheet and a new drawing would
    // be left half made.
    if (!finished_) {
        // Reached when the window is closed by its frame or by a plain close(). After _cancel or a
        // successful _create_element, finished_ is already true and the event just passes through.
        drop_preview_and_cancel();
        if (ff_dialog_)
            ff_dialog_->close();
    }
    QWidget::closeEvent(event);
}

} // namespace veltrac
