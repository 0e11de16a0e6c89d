#pragma once
// The one top-level window and controller. Owns the current project, its undo history and
// the element clipboard, the prompter, the toolbar, the tab notebook (one CanvasView per sheet,
// or the home tab) and the inventory sidebar; holds the window-wide settings (language, theme,
// snapping) and hands them to the canvases.

#include "canvas_host.h"
#include "models.h"
#include "plausibility.h"
#include "project_document.h"
#include "prompter.h"
#include "sheet_tabs.h"
#include "sidebar.h"
#include "update_controller.h"
#include "user_settings.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QTabWidget;
class QToolButton;

namespace veltrac {

class CanvasView;
class HelpWindow;
class ExportActions;
class PlanImportController;
class SidebarLink;

class SafetyNet;
class Toolbar;
struct PlausibilityProblem;
struct ThemeRow;
struct SheetPicture;
struct UpdateUi;
enum class UpdateOutcome;
class UpdateSession;

class MainWindow : public QMainWindow, public CanvasHost {
    Q_OBJECT
public:
    // Without a prompter the window shows the desktop's real dialogs.
    explicit MainWindow(std::unique_ptr<Prompter> prompter = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window and runs the event loop until it closes; the files named on the command
    // line open once the start's own questions were asked.
    int run(const QStringList& files = {});
    // Opens what a command line names (a file association, "open with"): a project file as
    // the open command does, plan files as dropped ones are imported; one box names the
    // arguments that are missing or neither. True when a project opened or a sheet came in
    // at once (a PDF's pages follow as they are rendered).
    bool open_from_command_line(const QStringList& arguments);

    // CanvasHost
    QString language() const override { return language_; }
    QString current_theme() const override { return current_theme_; }
    QString theme_value(const QString& key) const override;
    QColor get_dxf_color() const override;
    QString app_version() const override { return app_version_; }
    Prompter& prompter() override { return *prompter_; }
    void _push_undo() override;
    void record_change(ProjectDocument::Change change, const QString& plan_id) override;
    Sidebar* sidebar() override { return sidebar_; }

    // Text of a key in the current language, placeholders left as they are.
    QString tr_key(const QString& key) const;

    const QString& app_name() const { return app_name_; }
    const QString& app_build() const { return app_build_; }
    const Settings& settings() const { return settings_; }

    // The open project with its history, file path and modified mark; every change goes
    // through it.
    ProjectDocument& document() { return *document_; }
    Project& project() { return document_->project(); }
    // Makes another project the current one (new, open, undo, redo) and hands it to every
    // canvas; the previous project is destroyed once nothing refers to it.
    void set_project(std::unique_ptr<Project> project);
    const std::optional<QString>& project_filepath() const { return document_->file_path(); }
    void set_project_filepath(std::optional<QString> path);

    QTabWidget* notebook() const { return notebook_; }
    // The tab's canvas, or nullptr when the notebook has no tab.
    CanvasView* get_active_canvas() const;
    const QString& home_plan_id() const { return document_->home_plan_id(); }
    // The container on the right, 320 pixels wide, into which the inventory panel goes.
    QWidget* sidebar_slot() const { return sidebar_slot_; }
    void set_sidebar(Sidebar* sidebar) { sidebar_ = sidebar; }
    HelpWindow* help_window() const;

    // Theme
    const ThemeRow& get_theme() const;
    void set_theme(const QString& theme_name);
    // The theme's colours on the window's own widgets, not the canvases.
    void _apply_theme(const QString& theme_name);
    void update_theme_buttons();
    void _apply_notebook_style();
    static QString _invert_color(const QString& color);

    // Language
    void _set_language(const QString& lang);
    void _refresh_ui_language();

    // Snapping switches; not stored, every run starts with both on and sensitivity 10.
    bool snap_to_angles() const { return snap_to_angles_; }
    bool snap_to_segments() const { return snap_to_segments_; }
    int snap_threshold() const { return snap_threshold_; }
    void set_snap_threshold(int pixels);
    void _update_snap_settings();
    void _update_snap_settings_from_combo();

    void _on_escape();
    // True when the window may close.
    bool _on_close_window();
    void open_help_dialog();
    void _update_window_title();

    // Project lifecycle, exports and sheet commands of the toolbar and shortcuts.
    void open_project();
    void save_project();
    // The project as a file holds it: without the home tab's placeholder sheet.
    Project project_for_file() const;
    void new_project();
    // True when the caller may go on replacing or closing the project.
    bool _ask_save_before_continue();
    void undo();
    void redo();
    // The export commands (ExportActions).
    ExportActions& exports() { return *exports_; }
    void export_xml();
    void export_word();
    // The inventory as a spreadsheet: .xlsx, or the family table as .csv when so named.
    void export_xlsx();
    void rotate_active_canvas_90();
    void mirror_active_canvas();
    // Fits the active sheet into the window (Ctrl+0, toolbar).
    void fit_active_sheet();
    void check_updates_once_per_day();

    // Opens a project file after the unsaved-changes question (dropped files, the open
    // command); false when nothing was opened.
    bool open_project_file(const QString& path);
    bool can_undo() const { return document_->can_undo(); }
    bool can_redo() const { return document_->can_redo(); }
    // The clipboard commands of a canvas's context menu.
    void copy_surface(const QString& surface_id) override;
    void paste_surface(CanvasView& canvas) override;
    std::optional<qint64> dxf_background_read_bytes() const override { return dxf_worker_bytes_; }
    // Tests lower it to see a small drawing read on a worker.
    void set_dxf_background_read_bytes(qint64 bytes) { dxf_worker_bytes_ = bytes; }
    // Imports dropped plan files and opens a dropped project file; true when one was usable.
    bool open_dropped_files(const QStringList& paths);
    // The daily check's entry; tests hand in one that talks to a local server.
    using UpdateRunner = UpdateController::Runner;
    void set_update_runner(UpdateRunner runner);

    // Sheets and tabs
    // Sheets coming in: files, blank sheets, PDF pages and their paper scale.
    PlanImportController& imports() { return *imports_; }
    void import_plan();
    // Adds an image or DXF file as a new sheet.
    void add_plan(const QString& filepath);
    // Starts adding every page of a PDF as a sheet and returns at once (see
    // PlanImportController::import_pdf).
    void _import_pdf_as_multiple_plans(const QString& path);
    void add_plan_blank(Plan plan);
    bool is_importing_pdf() const;
    void _on_tab_change(int index);
    // The notebook's tabs: their menu, reordering, tooltip and commands.
    SheetTabs& tabs() { return *tabs_; }
    // Positions are in the tab bar's coordinates.
    void _on_tab_right_click(const QPoint& pos);
    void _tab_drag_start(const QPoint& pos);
    void _tab_drag_motion(const QPoint& pos);
    void _sync_tab_order();
    // Positive steps turn the wheel away from the user.
    void _on_tab_scroll(int steps);
    void _on_tab_hover(const QPoint& pos);
    void _show_tab_tooltip(const QPoint& pos, int index);
    void _hide_tab_tooltip();
    void _rename_canvas(CanvasView* canvas);
    void _duplicate_canvas(CanvasView* canvas);
    void _close_canvas(CanvasView* canvas);
    void _remove_home_tab_if_needed();
    void _maybe_restore_home();
    // Refreshes the inventory panel after a change of the project or the language.
    void refresh_sidebar();
    // The canvas of the tab showing this plan, or nullptr.
    CanvasView* canvas_for_plan(const QString& plan_id) const;

    // The inventory panel's calls, routed to the canvas of the plan they name.
    SidebarLink& sidebar_link() { return *sidebar_link_; }

    // Recovery copies, recent projects and the status bar (main_window_safety.cpp).
    SafetyNet& safety_net() { return *safety_; }
    // Opens a project file from the recent list, after the unsaved-changes question.
    void open_recent_project(const QString& path);
    // Makes a recovery copy the current project: modified, with its original file path.
    bool restore_recovery_copy(const QString& path);
    void add_recent_project_setting(const QString& path);
    // Hooks of the project lifecycle: after a successful save, after a file was opened,
    // after a new project, and when a close request was accepted.
    void safety_after_save(const QString& path);
    void safety_after_open(const QString& path);
    void safety_after_new();
    void safety_on_close();
    void safety_refresh_texts();
    void plan_calibrated(const QString& plan_id) override;
    // Which sheets count as calibrated, with what this run of the window saw.
    PlanCalibrated _sheet_calibration();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Ends the update check under way, aborting its transfers.
    void _stop_update();
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _build_layout();
    void _hand_snap_settings(CanvasView* canvas);
    void _save_settings();
    void _install_safety_net();
    // Replaces the project and rebuilds the tabs from its sheets, as opening a file does.
    void _install_project(std::unique_ptr<Project> project, std::optional<QString> path);

    // Shortcuts, drops, the sidebar and the first history record; the end of construction.
    void _install_lifecycle();
    void _create_sidebar();
    void _sync_sidebar_canvas();
    // The document has another project: opening one rebuilds every tab; undo and redo keep
    // the tabs whose plans the project still has, with their views, and rebuild the others.
    void _on_project_replaced(ProjectDocument::Replacement how);
    // Reads a project file and makes it the current project; on failure a box says why and
    // nothing changes.
    bool _load_project_file(const QString& path);
    // A picture of every sheet in tab order, each brought to the front first; the last one
    // stays in front.
    // Ends the program for a started installer, without asking about unsaved changes again.
    void _end_for_installer();

    std::unique_ptr<Prompter> owned_prompter_;
    Prompter* prompter_;
    QString settings_path_;
    Settings settings_;
    QString language_;
    QString current_theme_;
    QString app_name_;
    QString app_version_;
    QString app_build_;
    ProjectDocument* document_ = nullptr; // a QObject child of this window
    UpdateController* updates_ = nullptr; // a QObject child of this window
    qint64 dxf_worker_bytes_ = 8 * 1024 * 1024; // a drawing this large takes seconds to read
    bool ending_for_installer_ = false;

    bool snap_to_angles_ = true;
    bool snap_to_segments_ = true;
    int snap_threshold_ = 10;

    QTabWidget* notebook_ = nullptr;
    QWidget* sidebar_slot_ = nullptr;
    Sidebar* sidebar_ = nullptr; // owned by its widget parent, the sidebar slot
    QPointer<HelpWindow> help_window_;
    QStringList startup_files_; // from the command line, opened after the recovery question
    SafetyNet* safety_ = nullptr; // owned by this window as a QObject child

    SheetTabs* tabs_ = nullptr; // owned by this window as a QObject child
    PlanImportController* imports_ = nullptr; // owned by this window as a QObject child
    ExportActions* exports_ = nullptr;        // owned by this window as a QObject child
    std::unique_ptr<SidebarLink> sidebar_link_;

    Toolbar* toolbar_ = nullptr; // owned by this window as a QObject child
};

} // namespace veltrac
