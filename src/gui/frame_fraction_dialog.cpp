/*
 * Lays out a fixed-size window of entry fields around a painted schematic and keeps both in step
 * with one form object that does the arithmetic. A keystroke goes from its field into the form,
 * which may answer with other fields to rewrite; the result lines and the drawing are then
 * refreshed from it. Fields are found by name, so the placement table, the tooltip table, the form
 * and the hash of entries must agree on the names. On the button, the form decides whether the
 * window stays, closes, or first hands its inputs to the callback.
 */
#include "frame_fraction_dialog.h"

#include "i18n.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace veltrac {

namespace {

// The white drawing area; paints the schematic of the last computation.
class SchematicView : public QWidget {
public:
    // Keeps a reference to the dialog's form, not a copy, so a plain update() is enough to draw
    // the latest state.
    SchematicView(const FrameFractionForm& form, QWidget* parent) : QWidget(parent), form_(form)
    {
        setFixedSize(320, 260);
        // The background is filled from the palette's Window colour, so both settings are needed
        // for a white ground.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& in = form_.drawn_inputs();
        // Without inputs to draw, the area stays blank.
        if (!in)
            return;
        QPainter p(this);
        // Painted in list order: a later rectangle covers an earlier one.
        for (const SchematicRect& r : frame_fraction_schematic(*in, width(), height())) {
            p.setPen(r.outlined ? QPen(Qt::black) : QPen(Qt::NoPen));
            p.setBrush(QColor(r.fill));
            p.drawRect(r.rect);
        }
    }

private:
    const FrameFractionForm& form_;
};

// The top left corner of a field, in pixels of the dialog.
struct Placement {
    const char* name;
    int x, y;
};
// The drawing covers x 190 to 510 and y 120 to 380, and these places surround it: "height" at x
// 540 is to its right, "width" at y 400 below it. Moving or resizing the drawing means moving
// these too.
constexpr Placement ENTRY_PLACES[] = {
    {"nb_vert", 320, 50},   {"top_left", 250, 90},     {"top_mid", 320, 90},
    {"top_right", 390, 90}, {"nb_hor", 70, 230},       {"mid_thickness", 140, 230},
    {"left_top", 140, 120}, {"left_bottom", 140, 340}, {"height", 540, 220},
    {"width", 320, 400},
};

} // namespace

FrameFractionDialog::FrameFractionDialog(QWidget* parent,
                                         std::function<void(const FfParams&)> callback,
                                         std::optional<double> width_cm,
                                         std::optional<double> height_cm, const FfParams* params,
                                         const QString& language)
    : QWidget(parent, Qt::Window)
    , form_(width_cm, height_cm, params)
    , callback_(std::move(callback))
    , lang_(language)
{
    // close() therefore also destroys the dialog, which must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frame_fraction_dialog"));
    setWindowTitle(veltrac::tr(lang_, QStringLiteral("frame_fraction_calc")));
    setFixedSize(700, 550);

    drawing_ = new SchematicView(form_, this);
    drawing_->setObjectName(QStringLiteral("drawing"));
    drawing_->move(190, 120);

    // The translation key doubles as the object name, unless the caller sets another afterwards.
    auto place_label = [this](const QString& key, int x, int y) {
        auto* l = new QLabel(veltrac::tr(lang_, key), this);
        l->setObjectName(key);
        l->move(x, y);
        return l;
    };
    place_label(QStringLiteral("ff_nb_vert"), 270, 20);
    // Longer translations wrap rather than run under the drawing to its right.
    QLabel* hor = place_label(QStringLiteral("ff_nb_hor"), 40, 200);
    // From x 40, a width of 145 ends at 185, just short of the drawing at 190. adjustSize() must
    // come before the height is read, as it applies the wrapped height.
    hor->setWordWrap(true);
    hor->setFixedWidth(145);
    hor->adjustSize();
    // Keeps the bottom edge at y 228, above the field at 230: a label 45 high moves up to y 183,
    // while one of 28 or less stays at 200.
    if (hor->height() > 28)
        hor->move(40, 228 - hor->height());

    // The place of a field around the drawing tells what it is; its tooltip and accessible name
    // say it in words, with the unit. The two counts take the text of the label above them.
    const QHash<QString, QString> labelled = {
        {"nb_vert", "ff_nb_vert"},           {"nb_hor", "ff_nb_hor"},
        {"width", "ff_field_width"},         {"height", "ff_field_height"},
        {"top_left", "ff_field_frame_left"}, {"top_right", "ff_field_frame_right"},
        {"left_top", "ff_field_frame_top"},  {"left_bottom", "ff_field_frame_bottom"},
        {"top_mid", "ff_field_mullion_vert"}, {"mid_thickness", "ff_field_mullion_hor"}};
    QLabel* units = place_label(QStringLiteral("ff_units_note"), 20, 20);
    units->setObjectName(QStringLiteral("units_note"));
    for (const Placement& p : ENTRY_PLACES) {
        const QString name = QString::fromLatin1(p.name);
        auto* e = new QLineEdit(form_.field(name), this);
        e->setObjectName(name);
        e->setAlignment(Qt::AlignCenter);
        // Room for five digits in the field's own font plus 6 pixels: at 8 pixels a digit, 46.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5 + 6);
        // A name absent from the table above gives an empty key, so a new field needs a line there
        // as well.
        const QString says = veltrac::tr(lang_, labelled.value(name));
        e->setAccessibleName(says);
        e->setToolTip(says);
        e->move(p.x, p.y);
        // textEdited, unlike textChanged, is not emitted by setText(), so the fields rewritten in
        // on_edited do not call it again. The name is captured by value because it ends with the
        // loop pass.
        connect(e, &QLineEdit::textEdited, this, [this, name] { on_edited(name); });
        entries_.insert(name, e);
    }

    glazing_line_ = new QLabel(this);
    glazing_line_->setObjectName(QStringLiteral("glazing_line"));
    glazing_line_->move(250, 460);
    frame_line_ = new QLabel(this);
    frame_line_->setObjectName(QStringLiteral("frame_line"));
    frame_line_->move(250, 490);
    auto* ok = new QPushButton(veltrac::tr(lang_, QStringLiteral("validate")), this);
    ok->setObjectName(QStringLiteral("validate"));
    ok->setAccessibleName(ok->text());
    ok->move(260, 520);
    connect(ok, &QPushButton::clicked, this, &FrameFractionDialog::validate);
    // Comes last, as it uses both result labels and the drawing.
    show_result();
}

void FrameFractionDialog::on_edited(const QString& name)
{
    // The form must have the typed text before key_released() works out which other fields follow
    // from it. Each name it returns must be in `entries_`, since a missing one would give a null
    // pointer here.
    form_.set_field(name, entries_.value(name)->text());
    for (const QString& side : form_.key_released(name))
        entries_.value(side)->setText(form_.field(side));
    show_result();
}

void FrameFractionDialog::show_result()
{
    glazing_line_->setText(form_.glazing_line(lang_));
    // No layout manages these labels, so each must be resized to its new text or a longer one
    // would be cut off.
    glazing_line_->adjustSize();
    frame_line_->setText(form_.frame_line(lang_));
    frame_line_->adjustSize();
    drawing_->update();
}

void FrameFractionDialog::validate()
{
    FfParams record;
    // `record` is passed on only for HandBack; StayOpen leaves the window and its entries as they
    // are.
    switch (form_.validate(&record)) {
    case FrameFractionForm::Outcome::StayOpen:
        return;
    case FrameFractionForm::Outcome::HandBack:
        // The callback may be empty. It runs before close(), while the dialog is still open.
        if (callback_)
            callback_(record);
        break;
    case FrameFractionForm::Outcome::Close:
        break;
    }
    close();
}

} // namespace veltrac
