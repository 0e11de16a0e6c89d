/*
 * Builds the main window and holds the choices that reach beyond one sheet: language, theme and
 * snapping. The constructor settles the stored settings first, then creates the document, the
 * layout and the controllers that take references to it, and ends with the lifecycle, title and
 * safety net. Document signals lead back to the window title and the inventory. A later choice is
 * kept in a member and passed on to the toolbar and canvases; theme and language are also written
 * to the settings file. Closing asks about unsaved changes before anything is stopped.
 */
#include "main_window.h"
#include "qt_translations.h"

#include "canvas_view.h"
#include "canvas/home_screen.h"
#include "config.h"
#include "export_actions.h"
#include "font_configuration.h"
#include "glyph_pictures.h"
#include "help_window.h"
#include "i18n.h"
#include "models.h"
#include "plan_import_controller.h"
#include "prompter.h"
#include "resource_images.h"
#include "runtime/platform.h"
#include "safety_net.h"
#include "shell_rules.h"
#include "sidebar_link.h"
#include "theme_table.h"
#include "themes.h"
#include "toolbar.h"
#include "update_check.h"
#include "utils_paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrac {

namespace {

QString window_icon_path()
{
#if defined(Q_OS_WIN)
    return resource_path(QStringLiteral("Logo-images/Veltrac.ico"));
#elif defined(Q_OS_MACOS)
    return resource_path(QStringLiteral("Logo-images/Veltrac.icns"));
#else
    return resource_path(QStringLiteral("Logo-images/icon_256.png"));
#endif
}

// Made once per process; later windows reuse it.
const QIcon& window_icon(const QString& path)
{
    // The lambda runs at the first call only, so a different path passed later has no effect.
    // QPixmap belongs to the GUI thread, which is why the conversion from QImage is done here and
    // not on the workers that decode.
    static const QIcon icon = [&path] {
        QIcon made;
        // An .ico or .icns file can hold the same picture in several sizes; with all of them
        // added, QIcon picks the best match for each place it is drawn.
        for (const QImage& img : resource_images(path))
            made.addPixmap(QPixmap::fromImage(img));
        return made;
    }();
    return icon;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<Prompter> prompter, QWidget* parent)
    : QMainWindow(parent), owned_prompter_(std::move(prompter))
{
    // After this prompter_ is not null, whatever the caller passed; the code below dereferences it
    // without a check.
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

    // Windows wants this id before the process shows its first window, since the taskbar groups
    // windows by it; run() calls show() only after construction.
    platform::set_app_user_model_id(platform::APP_USER_MODEL_ID);
    apply_toolkit_theme(current_theme_);
    platform::declare_system_dpi_awareness();

    const QString icon = window_icon_path();
    // Decoded and read on workers while the widgets are built.
    prefetch_resource_images(resource_file(theme_value(QStringLiteral("logo"))));
    GlyphPictures::start_loading_shared();
    // Requested early and picked up by window_icon() on the constructor's last line, so decoding
    // can overlap with building the layout.
    prefetch_resource_images(icon);

    const AppConfig& config = APP_CONFIG();
    app_name_ = config.app_name;
    app_version_ = config.version;
    app_build_ = config.build;

    resize(1280, 800); // the size it comes back to from maximised
    setWindowState(windowState() | Qt::WindowMaximized);

    // The project's name goes through tr_key, so language_ has to be settled by now. The document
    // must also exist before _build_layout, which hands references to it to the tabs, imports,
    // sidebar link and exports.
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

    // Has to come before _apply_theme, which uses notebook_ and toolbar_ without a null check.
    _build_layout();
    // The home canvas took the theme when it was made and draws at its size when first shown.
    _apply_theme(current_theme_);
    // Writes back the theme in force, so an unknown name in the settings file is replaced by the
    // default at the first start.
    settings_.set_value("theme", current_theme_);
    _save_settings();
    // The callbacks read the window's state when they are called, so a language chosen later
    // reaches the update controller without being handed over again.
    updates_ = new UpdateController(this, *prompter_,
                                    {[this] { return language_; },
                                     [this] { return _ask_save_before_continue(); },
                                     [this] { _end_for_installer(); }});
    // The timer needs a running event loop, so the check cannot start during construction, and the
    // two seconds keep it out of the way of the first display.
    QTimer::singleShot(2000, this, &MainWindow::check_updates_once_per_day);

    _install_lifecycle();
    _update_window_title();
    _install_safety_net();
    QApplication::setWindowIcon(window_icon(icon));
}

// QObject children are deleted by the base class destructor, after this class's own members such
// as owned_prompter_ are gone. Children that still need a member are therefore deleted by hand
// here. The document is left to the base class and so outlives the canvases; takeCentralWidget
// passes ownership to the caller, hence the delete.
MainWindow::~MainWindow()
{
    if (tabs_)
        tabs_->detach();
    // A check under way talks to the prompter, which goes with this window's members.
    delete updates_;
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
    // The namespace is spelled out because a plain tr here would find QObject::tr, which knows
    // nothing of these keys.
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
    // Looked up on each call and not cached, so theme_value and get_dxf_color follow
    // current_theme_ as soon as it changes.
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
    toolbar_ = new Toolbar(*this);
    connect(toolbar_, &Toolbar::theme_chosen, this, &MainWindow::set_theme);
    connect(toolbar_, &Toolbar::language_chosen, this, &MainWindow::_set_language);
    connect(toolbar_, &Toolbar::threshold_chosen, this,
            &MainWindow::_update_snap_settings_from_combo);
    // The member holds the window-wide state; _update_snap_settings passes it to the active canvas
    // only.
    connect(toolbar_, &Toolbar::snap_to_angles_toggled, this, [this](bool on) {
        snap_to_angles_ = on;
        _update_snap_settings();
    });
    connect(toolbar_, &Toolbar::snap_to_segments_toggled, this, [this](bool on) {
        snap_to_segments_ = on;
        _update_snap_settings();
    });
    column->addWidget(toolbar_->build(main_frame));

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
    // The notebook takes all spare width while the right column stays at 320: a window 1280 wide
    // leaves it 960 pixels.
    body->addWidget(notebook_frame, 1);
    // Connected while tabs_, imports_ and exports_ are still null. That works because this method
    // adds no tab before its last line, when all three exist; keep maybe_restore_home at the end.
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
    // SheetTabs and PlanImportController need each other. The tabs are made first, so their hooks
    // look up imports_ when called; copying the pointer here would capture null.
    hooks.sheets_of_same_pdf = [this](const QString& id) {
        return imports_->sheets_of_same_pdf(id);
    };
    hooks.apply_scale_to_same_pdf = [this](const QString& id) {
        imports_->apply_scale_to_same_pdf(id);
    };
    tabs_ = new SheetTabs(*this, *document_, notebook_, this, std::move(hooks));
    PlanImportController::Hooks import_hooks;
    // safety_ is likewise read at the time of the call, as the safety net is installed after the
    // layout.
    import_hooks.mark_calibrated = [this](const QString& id, double scale) {
        safety_->calibration().mark_calibrated(id, scale);
    };
    import_hooks.refresh_sidebar = [this] { refresh_sidebar(); };
    // The order from here is fixed by the dereferences: imports take the tabs, the sidebar link
    // takes both, and the exports take the sidebar link.
    imports_ = new PlanImportController(*this, *document_, *tabs_, this, app_name_,
                                        std::move(import_hooks));
    sidebar_link_ = std::make_unique<SidebarLink>(*this, *document_, *tabs_, *imports_);
    exports_ = new ExportActions(*sidebar_link_, *document_, this,
                                 [this] { return _sheet_calibration(); });
    // Nothing above measured a font; the home tab's title is the first.
    wait_for_font_configuration();
    toolbar_->size_to_fonts();
    tabs_->maybe_restore_home();
}

// ---- theme ----

void MainWindow::_apply_theme(const QString& theme_name)
{
    // An unknown name becomes the default theme, so current_theme_ always names a row that
    // find_theme knows or the default.
    current_theme_ = find_theme(theme_name) ? theme_name : QLatin1String(DEFAULT_THEME);
    apply_toolkit_theme(current_theme_);
    // The project carries the theme too. It is assigned directly, with no record call, so no
    // history step is made here.
    if (document_)
        document_->project().theme = current_theme_;
    _apply_notebook_style();
    update_theme_buttons();
    toolbar_->set_accent(toolkit_colors(current_theme_).success);
}

void MainWindow::set_theme(const QString& theme_name)
{
    _apply_theme(theme_name);
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        if (!canvas)
            continue;
        // The home screen loads its assets again before the redraw, so that the redraw already
        // shows those of the new theme.
        if (canvas->is_home())
            canvas->home_screen().load_assets();
        canvas->redraw_all();
    }
    // Stores current_theme_ and not the argument, because _apply_theme may have replaced an
    // unknown name.
    settings_.set_value("theme", current_theme_);
    _save_settings();
}

void MainWindow::update_theme_buttons()
{
    if (toolbar_)
        toolbar_->mark_theme(current_theme_);
}

void MainWindow::_apply_notebook_style()
{
    const ToolkitColors& c = toolkit_colors(current_theme_);
    const QString bg = theme_value(QStringLiteral("home_bg"));
    const QString fg = _invert_color(QString::fromLatin1(get_theme().home_bg));
    // The five-argument form of arg fills %1 to %5 in a single pass, and every %1 gets the border
    // colour. The selected tab takes the home background, with the inverse of that colour as its
    // text.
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
    // Set before anything else because tr_key reads it; the texts are refreshed last, once Qt's
    // own translations and the toolbar have switched.
    language_ = lang;
    install_qt_translations(lang);
    toolbar_->show_language(lang);
    settings_.set_value("language", lang);
    _save_settings();
    _refresh_ui_language();
}

void MainWindow::_refresh_ui_language()
{
    toolbar_->refresh_texts();
    // The sidebar is null until set_sidebar has been called.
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
    toolbar_->show_threshold(snap_threshold_);
}

void MainWindow::_update_snap_settings_from_combo()
{
    // Without a usable choice the old value stays and is shown again: with 10 in force and nothing
    // chosen, the toolbar goes back to 10.
    if (const std::optional<int> chosen = toolbar_->chosen_threshold())
        snap_threshold_ = *chosen;
    _update_snap_settings();
}

void MainWindow::_hand_snap_settings(CanvasView* canvas)
{
    // Without a tab there is no canvas to tell; the values stay in the members.
    if (!canvas)
        return;
    canvas->snapping().set_snap_to_angles(snap_to_angles_);
    canvas->snapping().set_snap_to_segments(snap_to_segments_);
    canvas->snapping().set_snap_threshold(snap_threshold_);
}

// ---- window ----

void MainWindow::_on_escape()
{
    // The home canvas has nothing to cancel.
    CanvasView* canvas = get_active_canvas();
    if (canvas && !canvas->is_home())
        canvas->tools().cancel_current_drawing();
}

bool MainWindow::_on_close_window()
{
    // A started installer follows an answered question already.
    return ending_for_installer_ || _ask_save_before_continue();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Imports, the update check and the safety net are stopped only after the close is agreed to.
    // A refused close leaves them all running and the window open.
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
    // ActivationChange arrives on gaining as well as losing activation, hence the second test;
    // only a loss hides the tooltip, which could otherwise stay over another window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        _hide_tab_tooltip();
    QMainWindow::changeEvent(event);
}

void MainWindow::open_help_dialog()
{
    // A null result leaves help_window_ as it was. Being a QPointer, it turns null by itself when
    // the help window is destroyed.
    if (HelpWindow* help = HelpWindow::open(this, language_, *prompter_, settings_,
                                            [this] { _save_settings(); }))
        help_window_ = help;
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
