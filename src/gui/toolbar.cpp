// The toolbar row of the main window, from its table: one widget per entry, the theme
// buttons in a group of their own, labels that give way on a narrow window.

#include "toolbar.h"

#include "compact_row.h"
#include "glyph_pictures.h"
#include "main_window.h"
#include "shell_rules.h"
#include "themes.h"
#include "toggle_switch.h"
#include "user_settings.h"

#include <QColor>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace veltrac {

// One element of the toolbar row, in display order.
struct Toolbar::ToolDef {
    enum Kind { Button, ThemeButton, Separator, Label, Switch, Combo, LanguageMenu };
    Kind kind;
    const char* name;   // object name
    const char* text;   // glyph of a button; text before the translated part of a label
    const char* key;    // tooltip key of a button; translated part of a label
    const char* suffix; // text after the translated part of a label
    const char* role;   // colour role of a button
    void (MainWindow::*action)() = nullptr; // command of a button
    const char* theme = nullptr; // theme of a theme button
    int margin = 0;              // horizontal margin on each side, pixels
};

namespace {

// Colour-emoji families first so the glyphs show their pictures on every desktop; the
// widget's own family follows for characters no emoji font has.
QFont with_emoji_families(const QFont& base)
{
    QFont f = base;
    f.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji"),
                   QStringLiteral("Noto Color Emoji"), base.family()});
    return f;
}

// Font of a glyph-only button. Colour emoji are bitmaps; at text size they shrink to a few
// pixels.
QFont glyph_font(const QFont& base)
{
    QFont f = with_emoji_families(base);
    f.setPixelSize(std::max(16, QFontInfo(base).pixelSize() + 4));
    return f;
}

bool is_ascii(const char* s)
{
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) > 0x7f)
            return false;
    return true;
}

// Width of a button "three characters wide" plus its padding, in the widget's text font (an
// emoji font's average width says nothing useful).
int three_chars(const QWidget* w)
{
    return 3 * w->fontMetrics().averageCharWidth() + 14;
}

void add_with_margin(QHBoxLayout* row, QWidget* w, int margin)
{
    row->addSpacing(margin);
    row->addWidget(w, 0, Qt::AlignVCenter);
    row->addSpacing(margin);
}

struct LanguageEntry {
    const char* code;
    const char* text;
};
constexpr LanguageEntry LANGUAGE_MENU[] = {
    {"fr", "\U0001F1EB\U0001F1F7 Français"},
    {"de", "\U0001F1E9\U0001F1EA Deutsch"},
    {"it", "\U0001F1EE\U0001F1F9 Italiano"},
};

// Toolbar labels left out on a narrow window, the first first: each names a control that keeps
// the name in its tooltip.
constexpr const char* LABELS_GIVING_WAY[] = {"export_label", "theme", "sensitivity",
                                             "snap_segments", "snap_angles"};

} // namespace

const std::vector<Toolbar::ToolDef>& Toolbar::table()
{
    using D = ToolDef;
    static const std::vector<ToolDef> table = {
        {D::Button, "open_project", "\U0001F4C2", "open_project", "", "primary", &MainWindow::open_project, nullptr, 3},
        {D::Button, "save_project", "\U0001F4BE", "save_project", "", "primary", &MainWindow::save_project, nullptr, 3},
        {D::Button, "new_project", "+", "new_project", "", "primary", &MainWindow::new_project, nullptr, 3},
        {D::Button, "help", "\u2139\uFE0F", "help", "", "secondary", &MainWindow::open_help_dialog, nullptr, 3},
        {D::Separator, "separator_file", "", "", "", "", nullptr, nullptr, 10},
        {D::Label, "export_label", "", "export_label", "", "", nullptr, nullptr, 0},
        {D::Button, "export_xml", "xml", "export_xml", "", "primary", &MainWindow::export_xml, nullptr, 3},
        {D::Button, "export_doc", "doc", "export_doc", "", "primary", &MainWindow::export_word, nullptr, 3},
        {D::Button, "export_xlsx", "xlsx", "export_xlsx", "", "primary", &MainWindow::export_xlsx, nullptr, 3},
        {D::Separator, "separator_export", "", "", "", "", nullptr, nullptr, 10},
        {D::Button, "rotate", "\U0001F504", "rotate", "", "primary", &MainWindow::rotate_active_canvas_90, nullptr, 3},
        {D::Button, "mirror", "\u21CB", "mirror", "", "primary", &MainWindow::mirror_active_canvas, nullptr, 3},
        {D::Button, "fit_sheet", "\U0001F50D", "fit_sheet", "", "primary", &MainWindow::fit_active_sheet, nullptr, 3},
        {D::Separator, "separator_sheet", "", "", "", "", nullptr, nullptr, 10},
        {D::Switch, "snap_to_angles_var", "", "snap_angles", "", "success", nullptr, nullptr, 5},
        {D::Label, "snap_angles", "\U0001F517", "snap_angles", "  - ", "", nullptr, nullptr, 2},
        {D::Switch, "snap_to_segments_var", "", "snap_segments", "", "success", nullptr, nullptr, 5},
        {D::Label, "snap_segments", "\U0001F517", "snap_segments", "", "", nullptr, nullptr, 2},
        {D::Label, "sensitivity", "-  ", "sensitivity", " :", "", nullptr, nullptr, 5},
        {D::Combo, "snap_threshold_var", "", "", "", "", nullptr, nullptr, 5},
        {D::Separator, "separator_snap", "", "", "", "", nullptr, nullptr, 10},
        {D::Label, "theme", "", "theme", "", "", nullptr, nullptr, 5},
        {D::ThemeButton, "theme_light", "\U0001F311", "theme_light", "", "outline-secondary", nullptr, "flatly", 2},
        {D::ThemeButton, "theme_normal", "\U0001F313", "theme_normal", "", "outline-secondary", nullptr, "solar", 2},
        {D::ThemeButton, "theme_dark", "\U0001F315\uFE0F", "theme_dark", "", "outline-secondary", nullptr, "darkly", 2},
        {D::LanguageMenu, "language_menu", "", "", "", "outline-light", nullptr, nullptr, 5},
    };
    return table;
}


Toolbar::Toolbar(MainWindow& window) : QObject(&window), window_(window) {}

QWidget* Toolbar::build(QWidget* parent)
{
    // Made in its parent: moving a styled tree of widgets there would polish it again.
    auto* bar = new CompactRow(parent);
    bar->setObjectName(QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(5, 2, 5, 2);
    row->setSpacing(0);

    QHBoxLayout* theme_group = nullptr;
    for (const ToolDef& def : table()) {
        const QString name = QString::fromLatin1(def.name);
        switch (def.kind) {
        case ToolDef::Button:
        case ToolDef::ThemeButton:
            add_button(bar, row, def, theme_group);
            break;
        case ToolDef::Separator: {
            auto* sep = new QFrame(bar);
            sep->setObjectName(name);
            sep->setProperty("role", QStringLiteral("separator"));
            sep->setFixedSize(1, 20);
            add_with_margin(row, sep, def.margin);
            break;
        }
        case ToolDef::Label: {
            // A label opening with a colour emoji is measured without laying the emoji out.
            auto* label = has_colour_emoji(QString::fromUtf8(def.text)) ? new GlyphLabel(bar)
                                                                        : new QLabel(bar);
            label->setObjectName(name);
            labels_.emplace_back(label, &def);
            add_with_margin(row, label, def.margin);
            break;
        }
        case ToolDef::Switch:
            add_switch(bar, row, def);
            break;
        case ToolDef::Combo:
            add_combo(bar, row, def);
            break;
        case ToolDef::LanguageMenu:
            add_language_menu(bar, row, def);
            break;
        }
    }
    row->addStretch(1);
    for (const char* name : LABELS_GIVING_WAY)
        if (auto* label = bar->findChild<QLabel*>(QLatin1String(name)))
            bar->add_optional(label);

    for (auto& [label, def] : labels_)
        label->setText(label_text(*def));
    fill_sensitivity_combo();
    apply_tooltips();
    mark_theme(window_.current_theme());
    return bar;
}

void Toolbar::add_button(CompactRow* bar, QHBoxLayout* row, const ToolDef& def,
                         QHBoxLayout*& theme_group)
{
    // A glyph or a sign is shown from its picture, measured without laying it out: each one
    // is in a font of its own, and finding a glyph in the emoji font costs more than drawing.
    const QString text = QString::fromUtf8(def.text);
    const bool sign = is_ascii(def.text) && std::strlen(def.text) == 1;
    auto* b = !is_ascii(def.text) || sign ? new GlyphButton(bar) : new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(def.name));
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sizing_.push_back([b, ascii = is_ascii(def.text), sign] {
        if (!ascii) {
            // The emoji font's advances are far wider than the picture it draws; measuring
            // the text would only load fallback fonts for nothing.
            b->setFixedWidth(three_chars(b) + 6);
            b->setFont(glyph_font(b->font()));
        } else {
            // Style-sheet padding and border are not in the tool button's size hint.
            b->setMinimumWidth(std::max(three_chars(b),
                                        b->fontMetrics().horizontalAdvance(b->text()) + 24));
        }
        if (sign) {
            // A one-character sign, drawn in the button's text colour (a colour emoji
            // keeps its own dark grey on a dark button).
            QFont f = b->font();
            f.setBold(true);
            f.setPixelSize(std::max(16, QFontInfo(b->font()).pixelSize() + 4));
            b->setFont(f);
        }
    });
    set_style_role(b, QString::fromLatin1(def.role));
    tooltip_buttons_.emplace_back(b, &def);
    if (def.kind == ToolDef::Button) {
        MainWindow* window = &window_;
        const auto action = def.action;
        connect(b, &QToolButton::clicked, this, [window, action] { (window->*action)(); });
        add_with_margin(row, b, def.margin);
        return;
    }
    const QString theme = QString::fromLatin1(def.theme);
    connect(b, &QToolButton::clicked, this, [this, theme] { emit theme_chosen(theme); });
    theme_buttons_.emplace_back(b, theme);
    if (!theme_group) {
        theme_group = new QHBoxLayout;
        theme_group->setContentsMargins(10, 10, 10, 10);
        theme_group->setSpacing(0);
        row->addLayout(theme_group);
    }
    add_with_margin(theme_group, b, def.margin);
}

void Toolbar::add_switch(CompactRow* bar, QHBoxLayout* row, const ToolDef& def)
{
    auto* sw = new ToggleSwitch(bar);
    sw->setObjectName(QString::fromLatin1(def.name));
    sw->setChecked(true);
    if (qstrcmp(def.name, "snap_to_angles_var") == 0)
        connect(sw, &ToggleSwitch::toggled, this, &Toolbar::snap_to_angles_toggled);
    else
        connect(sw, &ToggleSwitch::toggled, this, &Toolbar::snap_to_segments_toggled);
    switches_.emplace_back(sw, &def);
    add_with_margin(row, sw, def.margin);
}

void Toolbar::add_combo(CompactRow* bar, QHBoxLayout* row, const ToolDef& def)
{
    sensitivity_combo_ = new QComboBox(bar);
    sensitivity_combo_->setObjectName(QString::fromLatin1(def.name));
    sensitivity_combo_->setEditable(false);
    sensitivity_combo_->setMinimumContentsLength(12);
    sensitivity_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(sensitivity_combo_, &QComboBox::activated, this, [this](int) { emit threshold_chosen(); });
    add_with_margin(row, sensitivity_combo_, def.margin);
}

void Toolbar::add_language_menu(CompactRow* bar, QHBoxLayout* row, const ToolDef& def)
{
    const QString lang = window_.language();
    language_button_ = new QToolButton(bar);
    language_button_->setObjectName(QString::fromLatin1(def.name));
    language_button_->setText(lang.toUpper());
    language_button_->setAccessibleName(lang.toUpper());
    language_button_->setPopupMode(QToolButton::InstantPopup);
    sizing_.push_back([b = language_button_] { b->setMinimumWidth(three_chars(b)); });
    set_style_role(language_button_, QString::fromLatin1(def.role));
    auto* menu = new QMenu(language_button_);
    menu->setObjectName(QStringLiteral("language_popup"));
    menu->setTearOffEnabled(false);
    menu->setFont(with_emoji_families(menu->font()));
    for (const auto& entry : LANGUAGE_MENU) {
        QAction* a = menu->addAction(QString::fromUtf8(entry.text));
        a->setObjectName(QStringLiteral("language_") + QLatin1String(entry.code));
        const QString code = QString::fromLatin1(entry.code);
        connect(a, &QAction::triggered, this, [this, code] { emit language_chosen(code); });
    }
    language_button_->setMenu(menu);
    add_with_margin(row, language_button_, def.margin);
}

void Toolbar::size_to_fonts()
{
    for (const auto& size : sizing_)
        size();
    sizing_.clear();
}

QString Toolbar::label_text(const ToolDef& def) const
{
    // French sets a space before the colon; German and Italian do not.
    QString suffix = QString::fromUtf8(def.suffix);
    if (window_.language() != QLatin1String("fr") && suffix == QLatin1String(" :"))
        suffix = QStringLiteral(":");
    return QString::fromUtf8(def.text) + window_.tr_key(QString::fromLatin1(def.key)) + suffix;
}

void Toolbar::apply_tooltips()
{
    QToolTip::hideText();
    for (auto& [button, def] : tooltip_buttons_) {
        const QString tip = window_.tr_key(QString::fromLatin1(def->key));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    // A switch is named after the label beside it, which a narrow window leaves out.
    for (auto& [sw, def] : switches_) {
        sw->setAccessibleName(window_.tr_key(QString::fromLatin1(def->key)));
        sw->setToolTip(window_.tr_key(QString::fromLatin1(def->key)));
    }
}

void Toolbar::fill_sensitivity_combo()
{
    const QSignalBlocker block(sensitivity_combo_);
    sensitivity_combo_->clear();
    for (int px : {SNAP_THRESHOLD_FINE, SNAP_THRESHOLD_MEDIUM, SNAP_THRESHOLD_STRONG})
        sensitivity_combo_->addItem(window_.tr_key(sensitivity_key(px)), px);
    sensitivity_combo_->setCurrentText(window_.tr_key(sensitivity_key(window_.snap_threshold())));
    sensitivity_combo_->setAccessibleName(window_.tr_key(QStringLiteral("sensitivity")));
    sensitivity_combo_->setToolTip(window_.tr_key(QStringLiteral("sensitivity")));
}

void Toolbar::refresh_texts()
{
    for (auto& [label, def] : labels_)
        label->setText(label_text(*def));
    fill_sensitivity_combo();
    apply_tooltips();
}

void Toolbar::show_language(const QString& lang)
{
    language_button_->setText(lang.toUpper());
    language_button_->setAccessibleName(lang.toUpper());
}

void Toolbar::mark_theme(const QString& theme)
{
    for (auto& [button, name] : theme_buttons_)
        set_style_role(button, name == theme ? QStringLiteral("success")
                                             : QStringLiteral("outline-secondary"));
}

void Toolbar::set_accent(const QColor& accent)
{
    for (auto& [sw, def] : switches_)
        sw->set_accent(accent);
}

void Toolbar::show_threshold(int pixels)
{
    const QSignalBlocker block(sensitivity_combo_);
    sensitivity_combo_->setCurrentText(window_.tr_key(sensitivity_key(pixels)));
}

std::optional<int> Toolbar::chosen_threshold() const
{
    const QString text = sensitivity_combo_->currentText();
    std::optional<int> chosen;
    for (int px : {SNAP_THRESHOLD_FINE, SNAP_THRESHOLD_MEDIUM, SNAP_THRESHOLD_STRONG})
        if (text == window_.tr_key(sensitivity_key(px)))
            chosen = px;
    return chosen;
}

} // namespace veltrac
