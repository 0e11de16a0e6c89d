#include "main_window.h"
#include "qt_translations.h"

#include "canvas_view.h"
#include "canvas/home_screen.h"
#include "compact_row.h"
#include "config.h"
#include "help_window.h"
#include "i18n.h"
#include "plan_import.h"
#include "models.h"
#include "prompter.h"
#include "resource_images.h"
#include "runtime/platform.h"
#include "safety_net.h"
#include "shell_rules.h"
#include "theme_table.h"
#include "themes.h"
#include "toggle_switch.h"
#include "update_check.h"
#include "utils_paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace veltrac {

// One element of the toolbar row, in display order.
struct MainWindow::ToolDef {
    enum Kind { Button, ThemeButton, Separator, Label, Switch, Combo, LanguageMenu };
    Kind kind;
    const char* name;   // object name
    const char* text;   // glyph of a button; text before the translated part of a label
    const char* key;    // tooltip key of a button; translated part of a label
    const char* suffix; // text after the translated part of a label
    const char* role;   // colour role of a button
    void (MainWindow::*action)() = nullptr;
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

const std::vector<MainWindow::ToolDef>& MainWindow::toolbar_table()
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

MainWindow::MainWindow(std::unique_ptr<Prompter> prompter, QWidget* parent)
    : QMainWindow(parent), owned_prompter_(std::move(prompter))
{
    if (!owned_prompter_)
        owned_prompter_ = std::make_unique<QtPrompter>();
    prompter_ = owned_prompter_.get();
    setObjectName(QStringLiteral("main_window"));

    settings_path_ = settings_file_path();
    settings_ = load_settings(settings_path_);
    // Values the program does not know fall back to the defaults instead of a blank window.
    language_ = settings_.language();
    if (!LANGUAGES().contains(language_))
        language_ = QStringLiteral("fr");
    install_qt_translations(language_);
    current_theme_ = settings_.theme();
    if (!find_theme(current_theme_))
        current_theme_ = QLatin1String(DEFAULT_THEME);

    platform::set_app_user_model_id(platform::APP_USER_MODEL_ID);
    apply_toolkit_theme(current_theme_);
    platform::declare_system_dpi_awareness();

#if defined(Q_OS_WIN)
    const QString icon = resource_path(QStringLiteral("Logo-images/Veltrac.ico"));
#elif defined(Q_OS_MACOS)
    const QString icon = resource_path(QStringLiteral("Logo-images/Veltrac.icns"));
#else
    const QString icon = resource_path(QStringLiteral("Logo-images/icon_256.png"));
#endif
    // The icon and the home logo decode on a worker while the widgets are built.
    prefetch_resource_images(icon);
    prefetch_resource_images(resource_file(theme_value(QStringLiteral("logo"))));

    const AppConfig& config = APP_CONFIG();
    app_name_ = config.app_name;
    app_version_ = config.version;
    app_build_ = config.build;

    resize(1280, 800); // the size it comes back to from maximised
    setWindowState(windowState() | Qt::WindowMaximized);

    document_ = new ProjectDocument(
        std::make_unique<Project>(tr_key(QStringLiteral("new_project_name"))), this);
    connect(document_, &ProjectDocument::project_replaced, this,
            &MainWindow::_on_project_replaced);
    connect(document_, &ProjectDocument::modified_changed, this,
            &MainWindow::_update_window_title);
    connect(document_, &ProjectDocument::file_path_changed, this,
            &MainWindow::_update_window_title);
    // The inventory shows every recorded change of the project.
    connect(document_, &ProjectDocument::elements_changed, this, &MainWindow::refresh_sidebar);
    connect(document_, &ProjectDocument::plans_changed, this, &MainWindow::refresh_sidebar);
    connect(document_, &ProjectDocument::scale_changed, this, &MainWindow::refresh_sidebar);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MainWindow::_on_escape);

    _build_layout();
    // The home canvas took the theme when it was made and draws at its size when first shown.
    _apply_theme(current_theme_);
    settings_.set_value("theme", current_theme_);
    _save_settings();
    QTimer::singleShot(2000, this, &MainWindow::check_updates_once_per_day);

    auto* undo_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo_key, &QShortcut::activated, this, &MainWindow::undo);
    auto* redo_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
    connect(redo_key, &QShortcut::activated, this, &MainWindow::redo);
    auto* fit_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    connect(fit_key, &QShortcut::activated, this, &MainWindow::fit_active_sheet);

    _install_lifecycle();
    _update_window_title();
    _install_safety_net();

    // Made once per process; later windows reuse it.
    static const QIcon window_icon = [&icon] {
        QIcon made;
        for (const QImage& img : resource_images(icon))
            made.addPixmap(QPixmap::fromImage(img));
        return made;
    }();
    QApplication::setWindowIcon(window_icon);
}

MainWindow::~MainWindow()
{
    if (tabs_)
        tabs_->detach();
    // Canvases refer to the project: let them go first.
    delete takeCentralWidget();
}

int MainWindow::run(const QStringList& files)
{
    startup_files_ = files;
    show();
    return QApplication::exec();
}

QString MainWindow::tr_key(const QString& key) const
{
    return veltrac::tr(language_, key);
}

QString MainWindow::theme_value(const QString& key) const
{
    return theme_field(get_theme(), key);
}

QColor MainWindow::get_dxf_color() const
{
    return QColor(theme_field(get_theme(), QStringLiteral("dxf_color")));
}

const ThemeRow& MainWindow::get_theme() const
{
    return theme_or_default(current_theme_);
}

// ---- layout ----

void MainWindow::_build_layout()
{
    auto* main_frame = new QWidget(this);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    auto* column = new QVBoxLayout(main_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_toolbar());

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto* notebook_frame = new QWidget(main_frame);
    notebook_frame->setObjectName(QStringLiteral("notebook_frame"));
    notebook_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* frame_layout = new QVBoxLayout(notebook_frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    notebook_ = new QTabWidget(notebook_frame);
    notebook_->setObjectName(QStringLiteral("notebook"));
    notebook_->setAccessibleName(QStringLiteral("notebook"));
    notebook_->setUsesScrollButtons(true);
    frame_layout->addWidget(notebook_);
    body->addWidget(notebook_frame, 1);
    connect(notebook_, &QTabWidget::currentChanged, this, &MainWindow::_on_tab_change);

    auto* right = new QWidget(main_frame);
    right->setObjectName(QStringLiteral("sidebar_column"));
    right->setFixedWidth(320);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    right_layout->addSpacing(32);
    sidebar_slot_ = new QWidget(right);
    sidebar_slot_->setObjectName(QStringLiteral("sidebar_slot"));
    auto* slot_layout = new QVBoxLayout(sidebar_slot_);
    slot_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->addWidget(sidebar_slot_, 1);
    body->addWidget(right);

    setCentralWidget(main_frame);
    SheetTabs::Hooks hooks;
    hooks.tab_changed = [this](int index) { _on_tab_change(index); };
    hooks.sheets_of_same_pdf = [this](const QString& id) {
        return imports_->sheets_of_same_pdf(id);
    };
    hooks.apply_scale_to_same_pdf = [this](const QString& id) {
        imports_->apply_scale_to_same_pdf(id);
    };
    tabs_ = new SheetTabs(*this, *document_, notebook_, this, std::move(hooks));
    PlanImport::Hooks import_hooks;
    import_hooks.mark_calibrated = [this](const QString& id, double scale) {
        safety_->calibration().mark_calibrated(id, scale);
    };
    import_hooks.refresh_sidebar = [this] { refresh_sidebar(); };
    imports_ = new PlanImport(*this, *document_, *tabs_, this, app_name_, std::move(import_hooks));
    tabs_->maybe_restore_home();
}

QWidget* MainWindow::_build_toolbar()
{
    auto* bar = new CompactRow(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(5, 2, 5, 2);
    row->setSpacing(0);

    QHBoxLayout* theme_group = nullptr;
    for (const ToolDef& def : toolbar_table()) {
        const QString name = QString::fromLatin1(def.name);
        switch (def.kind) {
        case ToolDef::Button:
        case ToolDef::ThemeButton: {
            auto* b = new QToolButton(bar);
            b->setObjectName(name);
            b->setText(QString::fromUtf8(def.text));
            b->setAutoRaise(true);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            if (!is_ascii(def.text)) {
                // The emoji font's advances are far wider than the picture it draws; measuring
                // the text would only load fallback fonts for nothing.
                b->setFixedWidth(three_chars(b) + 6);
                b->setFont(glyph_font(b->font()));
            } else {
                // Style-sheet padding and border are not in the tool button's size hint.
                b->setMinimumWidth(std::max(three_chars(b),
                                            b->fontMetrics().horizontalAdvance(b->text()) + 24));
            }
            if (is_ascii(def.text) && std::strlen(def.text) == 1) {
                // A one-character sign, drawn in the button's text colour (a colour emoji
                // keeps its own dark grey on a dark button).
                QFont f = b->font();
                f.setBold(true);
                f.setPixelSize(std::max(16, QFontInfo(b->font()).pixelSize() + 4));
                b->setFont(f);
            }
            set_style_role(b, QString::fromLatin1(def.role));
            tooltip_buttons_.emplace_back(b, &def);
            if (def.kind == ToolDef::Button) {
                connect(b, &QToolButton::clicked, this, [this, &def] { (this->*def.action)(); });
                add_with_margin(row, b, def.margin);
            } else {
                const QString theme = QString::fromLatin1(def.theme);
                connect(b, &QToolButton::clicked, this, [this, theme] { set_theme(theme); });
                theme_buttons_.emplace_back(b, theme);
                if (!theme_group) {
                    theme_group = new QHBoxLayout;
                    theme_group->setContentsMargins(10, 10, 10, 10);
                    theme_group->setSpacing(0);
                    row->addLayout(theme_group);
                }
                add_with_margin(theme_group, b, def.margin);
            }
            break;
        }
        case ToolDef::Separator: {
            auto* sep = new QFrame(bar);
            sep->setObjectName(name);
            sep->setProperty("role", QStringLiteral("separator"));
            sep->setFixedSize(1, 20);
            add_with_margin(row, sep, def.margin);
            break;
        }
        case ToolDef::Label: {
            auto* label = new QLabel(bar);
            label->setObjectName(name);
            labels_.emplace_back(label, &def);
            add_with_margin(row, label, def.margin);
            break;
        }
        case ToolDef::Switch: {
            auto* sw = new ToggleSwitch(bar);
            sw->setObjectName(name);
            sw->setChecked(true);
            bool MainWindow::*field = name == QLatin1String("snap_to_angles_var")
                ? &MainWindow::snap_to_angles_
                : &MainWindow::snap_to_segments_;
            connect(sw, &ToggleSwitch::toggled, this, [this, field](bool on) {
                this->*field = on;
                _update_snap_settings();
            });
            switches_.emplace_back(sw, &def);
            add_with_margin(row, sw, def.margin);
            break;
        }
        case ToolDef::Combo: {
            sensitivity_combo_ = new QComboBox(bar);
            sensitivity_combo_->setObjectName(name);
            sensitivity_combo_->setEditable(false);
            sensitivity_combo_->setMinimumContentsLength(12);
            sensitivity_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            connect(sensitivity_combo_, &QComboBox::activated, this,
                    [this](int) { _update_snap_settings_from_combo(); });
            add_with_margin(row, sensitivity_combo_, def.margin);
            break;
        }
        case ToolDef::LanguageMenu: {
            language_button_ = new QToolButton(bar);
            language_button_->setObjectName(name);
            language_button_->setText(language_.toUpper());
            language_button_->setAccessibleName(language_.toUpper());
            language_button_->setPopupMode(QToolButton::InstantPopup);
            language_button_->setMinimumWidth(three_chars(language_button_));
            set_style_role(language_button_, QString::fromLatin1(def.role));
            auto* menu = new QMenu(language_button_);
            menu->setObjectName(QStringLiteral("language_popup"));
            menu->setTearOffEnabled(false);
            menu->setFont(with_emoji_families(menu->font()));
            for (const auto& entry : LANGUAGE_MENU) {
                QAction* a = menu->addAction(QString::fromUtf8(entry.text));
                a->setObjectName(QStringLiteral("language_") + QLatin1String(entry.code));
                const QString code = QString::fromLatin1(entry.code);
                connect(a, &QAction::triggered, this, [this, code] { _set_language(code); });
            }
            language_button_->setMenu(menu);
            add_with_margin(row, language_button_, def.margin);
            break;
        }
        }
    }
    row->addStretch(1);
    for (const char* name : LABELS_GIVING_WAY)
        if (auto* label = bar->findChild<QLabel*>(QLatin1String(name)))
            bar->add_optional(label);

    for (auto& [label, def] : labels_)
        label->setText(_label_text(*def));
    _fill_sensitivity_combo();
    _apply_tooltips();
    update_theme_buttons();
    return bar;
}

QString MainWindow::_label_text(const ToolDef& def) const
{
    return QString::fromUtf8(def.text) + tr_key(QString::fromLatin1(def.key))
        + QString::fromUtf8(def.suffix);
}

void MainWindow::_apply_tooltips()
{
    QToolTip::hideText();
    for (auto& [button, def] : tooltip_buttons_) {
        const QString tip = tr_key(QString::fromLatin1(def->key));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    // A switch is named after the label beside it, which a narrow window leaves out.
    for (auto& [sw, def] : switches_) {
        sw->setAccessibleName(tr_key(QString::fromLatin1(def->key)));
        sw->setToolTip(tr_key(QString::fromLatin1(def->key)));
    }
}

void MainWindow::_fill_sensitivity_combo()
{
    const QSignalBlocker block(sensitivity_combo_);
    sensitivity_combo_->clear();
    for (int px : {SNAP_THRESHOLD_FINE, SNAP_THRESHOLD_MEDIUM, SNAP_THRESHOLD_STRONG})
        sensitivity_combo_->addItem(tr_key(sensitivity_key(px)), px);
    sensitivity_combo_->setCurrentText(tr_key(sensitivity_key(snap_threshold_)));
    sensitivity_combo_->setAccessibleName(tr_key(QStringLiteral("sensitivity")));
    sensitivity_combo_->setToolTip(tr_key(QStringLiteral("sensitivity")));
}

// ---- theme ----

void MainWindow::_apply_theme(const QString& theme_name)
{
    current_theme_ = find_theme(theme_name) ? theme_name : QLatin1String(DEFAULT_THEME);
    apply_toolkit_theme(current_theme_);
    if (document_)
        document_->project().theme = current_theme_;
    _apply_notebook_style();
    update_theme_buttons();
    const QColor accent = toolkit_colors(current_theme_).success;
    for (auto& [sw, def] : switches_)
        sw->set_accent(accent);
}

void MainWindow::set_theme(const QString& theme_name)
{
    _apply_theme(theme_name);
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        if (!canvas)
            continue;
        if (canvas->is_home())
            canvas->home_screen().load_assets();
        canvas->redraw_all();
    }
    settings_.set_value("theme", current_theme_);
    _save_settings();
}

void MainWindow::update_theme_buttons()
{
    for (auto& [button, theme] : theme_buttons_)
        set_style_role(button, theme == current_theme_ ? QStringLiteral("success")
                                                       : QStringLiteral("outline-secondary"));
}

void MainWindow::_apply_notebook_style()
{
    const ToolkitColors& c = toolkit_colors(current_theme_);
    const QString bg = theme_value(QStringLiteral("home_bg"));
    const QString fg = _invert_color(QString::fromLatin1(get_theme().home_bg));
    notebook_->setStyleSheet(
        QStringLiteral("QTabWidget::pane { border: 1px solid %1; top: -1px; }\n"
                       "QTabBar::tab { font-family: \"Segoe UI\"; font-size: 10pt;"
                       " padding: 5px 10px; background: %2; color: %3; border: 1px solid %1;"
                       " border-bottom: none; border-top-left-radius: 3px;"
                       " border-top-right-radius: 3px; margin-right: 2px; }\n"
                       "QTabBar::tab:selected { font-weight: bold; background: %4; color: %5; }\n")
            .arg(c.border.name(), c.window.name(), c.text.name(), bg, fg));
}

QString MainWindow::_invert_color(const QString& color)
{
    return invert_color(color);
}

// ---- language ----

void MainWindow::_set_language(const QString& lang)
{
    language_ = lang;
    install_qt_translations(lang);
    language_button_->setText(lang.toUpper());
    language_button_->setAccessibleName(lang.toUpper());
    settings_.set_value("language", lang);
    _save_settings();
    _refresh_ui_language();
}

void MainWindow::_refresh_ui_language()
{
    for (auto& [label, def] : labels_)
        label->setText(_label_text(*def));
    _fill_sensitivity_combo();
    _apply_tooltips();
    if (sidebar_)
        sidebar_->refresh_texts();
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i)))
            canvas->redraw_all();
    safety_refresh_texts();
    _update_window_title();
}

// ---- snapping ----

void MainWindow::set_snap_threshold(int pixels)
{
    snap_threshold_ = pixels;
    _update_snap_settings();
}

void MainWindow::_update_snap_settings()
{
    _hand_snap_settings(get_active_canvas());
    const QSignalBlocker block(sensitivity_combo_);
    sensitivity_combo_->setCurrentText(tr_key(sensitivity_key(snap_threshold_)));
}

void MainWindow::_update_snap_settings_from_combo()
{
    const QString text = sensitivity_combo_->currentText();
    for (int px : {SNAP_THRESHOLD_FINE, SNAP_THRESHOLD_MEDIUM, SNAP_THRESHOLD_STRONG})
        if (text == tr_key(sensitivity_key(px)))
            snap_threshold_ = px;
    _update_snap_settings();
}

void MainWindow::_hand_snap_settings(CanvasView* canvas)
{
    if (!canvas)
        return;
    canvas->set_snap_to_angles(snap_to_angles_);
    canvas->set_snap_to_segments(snap_to_segments_);
    canvas->set_snap_threshold(snap_threshold_);
}

// ---- window ----

void MainWindow::_on_escape()
{
    // The home canvas has nothing to cancel.
    CanvasView* canvas = get_active_canvas();
    if (canvas && !canvas->is_home())
        canvas->_cancel_current_drawing();
}

bool MainWindow::_on_close_window()
{
    // A started installer follows an answered question already.
    return ending_for_installer_ || _ask_save_before_continue();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_on_close_window()) {
        _hide_tab_tooltip();
        imports_->close();
        _stop_update();
        safety_on_close();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        _hide_tab_tooltip();
    QMainWindow::changeEvent(event);
}

void MainWindow::open_help_dialog()
{
    QString error;
    const std::optional<QString> text = load_help_text(language_, &error);
    if (!text) {
        prompter_->error(this, tr_key(QStringLiteral("error")),
                        format_placeholders(tr_key(QStringLiteral("cannot_load_file")),
                                            {{QStringLiteral("error"), error}}));
        return;
    }
    auto* help = new HelpWindow(tr_key(QStringLiteral("help")), *text,
                                tr_key(QStringLiteral("close")), this);
    help_window_ = help;
    // The size of the last help window, kept in the settings as "WIDTHxHEIGHT".
    const QStringList saved = settings_.value("help_size").split(QLatin1Char('x'));
    bool w_ok = false, h_ok = false;
    const int w = saved.value(0).toInt(&w_ok), h = saved.value(1).toInt(&h_ok);
    if (saved.size() == 2 && w_ok && h_ok && w > 0 && h > 0)
        help->resize(QSize(w, h).expandedTo(help->minimumSize()));
    connect(help, &HelpWindow::closed_at_size, this, [this](QSize size) {
        settings_.set_value("help_size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        _save_settings();
    });
    help->show();
}

HelpWindow* MainWindow::help_window() const
{
    return help_window_;
}

void MainWindow::_update_window_title()
{
    setWindowTitle(window_title(app_name_, app_version_, document_->file_path(), document_->project().name,
                                document_->project().modified));
}

void MainWindow::_save_settings()
{
    save_settings(settings_, settings_path_);
}

} // namespace veltrac
