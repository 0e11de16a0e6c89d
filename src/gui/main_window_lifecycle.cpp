// The project lifecycle of MainWindow: new, open and save with the unsaved-changes question,
// the modified mark, undo and redo over the history of whole-project records, the element
// clipboard, and files dropped onto the window.

#include "main_window.h"

#include "canvas_view.h"
#include "safety_net.h"
#include "i18n.h"
#include "launch_files.h"
#include "plan_import_controller.h"
#include "plan_ops.h"
#include "serialization.h"
#include "shell_rules.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace veltrac {

namespace {

// Written without the dot, as save_project hands it to with_default_suffix. The file dialogs spell
// the same ending out as "*.vltc", so a change here has to be made there too.
const QString PROJECT_SUFFIX = QStringLiteral("vltc");

// Keeps the order of the drag and leaves out URLs that are not local files, such as a link dragged
// from a browser. Null mime data or data without URLs gives an empty list, which both drop
// handlers treat as nothing to open.
QStringList local_files(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// Sheets take no drops of their own (their scene would accept every drag and then drop
// nothing): files dropped onto a sheet reach the window.
class PassDropsToWindow : public QObject {
public:
    using QObject::QObject;
    // Turns drops off on the view and on its viewport, the widget that lies under the pointer.
    // Pages that are not a CanvasView are left as they are.
    static void apply(QObject* page)
    {
        if (auto* canvas = qobject_cast<CanvasView*>(page)) {
            canvas->setAcceptDrops(false);
            canvas->viewport()->setAcceptDrops(false);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ChildAdded is sent at once when a child gets its parent. The cast in apply therefore
        // needs a canvas that is already fully built when it joins the stack; one built with the
        // stack as its parent would still be a bare QObject here.
        if (event->type() == QEvent::ChildAdded)
            apply(static_cast<QChildEvent*>(event)->child());
        // The filter only watches: the event still goes on to the stack, which needs it for its
        // own work.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void MainWindow::_install_lifecycle()
{
    // Each shortcut is a child of the window, so it lives as long as the window and works while
    // the window is active.
    const auto bind = [this](QKeySequence keys, void (MainWindow::*slot)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Z), &MainWindow::undo);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Y), &MainWindow::redo);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &MainWindow::redo);
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), &MainWindow::fit_active_sheet);
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::save_project);
    bind(QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::open_project);
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::new_project);
    setAcceptDrops(true);
    // QTabWidget keeps its pages in an inner QStackedWidget, so that is the object whose children
    // have to be watched. The loop covers pages added before the filter was there, as no
    // ChildAdded event comes for them any more.
    if (auto* pages = notebook_->findChild<QStackedWidget*>()) {
        pages->installEventFilter(new PassDropsToWindow(this));
        for (QObject* page : pages->children())
            PassDropsToWindow::apply(page);
    }
    // The sidebar comes before the history: creating it runs _sync_sidebar_canvas, which notes the
    // placeholder plan of a selected home tab, so that plan is known when the history starts.
    _create_sidebar();
    document_->reset_history();
}

// ---- the current project ----

void MainWindow::set_project(std::unique_ptr<Project> project)
{
    // Takes ownership of the project. It goes through replace and passes no file path, unlike
    // _install_project, which hands project and path to open together.
    document_->replace(std::move(project));
}

void MainWindow::set_project_filepath(std::optional<QString> path)
{
    document_->set_file_path(std::move(path));
}

void MainWindow::_on_project_replaced(ProjectDocument::Replacement how)
{
    // A project's stored theme is never applied; it takes the window's.
    document_->project().theme = current_theme_;
    // The selection goes first, since its ids belong to the project that was replaced and may name
    // nothing in the new one. sidebar_ is null until _create_sidebar has run.
    if (sidebar_) {
        sidebar_->set_selected_element(std::nullopt);
        sidebar_->set_selected_group({});
    }
    // An opened project shares no sheets with the one before, so all tabs are rebuilt; after any
    // other replacement only the changed ones are.
    tabs_->rebuild(how == ProjectDocument::Replacement::Opened ? SheetTabs::Rebuild::All
                                                               : SheetTabs::Rebuild::Changed);
    if (sidebar_)
        sidebar_->set_project(document_->project());
    // Has to follow the rebuild and the panel's set_project: it takes the active canvas from the
    // tabs and gives its plan id to the panel, which must already hold the project with that plan.
    _sync_sidebar_canvas();
    // An opened file has the window's theme (set above, before its history starts); its new
    // canvases drew in it already.
    _update_window_title();
}

// ---- the unsaved-changes question, new, save, open ----

bool MainWindow::_ask_save_before_continue()
{
    // True means the caller may go on and replace the project, false means it must stop.
    if (!document_->modified())
        return true;
    // The position in this list is the answer tested below: 0 saves, 1 goes on without saving, 2
    // cancels. Reordering the buttons means changing those tests.
    const QStringList buttons = {tr_key(QStringLiteral("save")).toUpper(),
                                 tr_key(QStringLiteral("dont_save")).toUpper(),
                                 tr_key(QStringLiteral("cancel")).toUpper()};
    const int answer = prompter_->ask(this, tr_key(QStringLiteral("unsaved_project")),
                                      tr_key(QStringLiteral("ask_save")), buttons);
    if (answer == 2)
        return false;
    if (answer == 0) {
        save_project();
        // save_project returns no result, so the modified mark is read again. After a cancelled
        // file dialog or a failed write mark_saved was not reached, the mark is still set, and the
        // caller stops instead of losing the work.
        return !document_->modified();
    }
    return true;
}

void MainWindow::new_project()
{
    if (!_ask_save_before_continue())
        return;
    // This fixed text in every language, as the file names it.
    _install_project(std::make_unique<Project>(QStringLiteral("Nouveau projet")), std::nullopt);
    // Called only once the question is settled and the new project is in place, because it drops
    // the recovery copy of the previous work.
    safety_after_new();
}

void MainWindow::_install_project(std::unique_ptr<Project> project, std::optional<QString> path)
{
    // The tooltip may belong to a tab that goes away when the project is replaced.
    _hide_tab_tooltip();
    document_->open(std::move(project), std::move(path));
}

Project MainWindow::project_for_file() const
{
    return document_->project_for_file();
}

void MainWindow::save_project()
{
    // A file is asked for at each save, even when the project already has one. Until the write has
    // succeeded nothing else changes, so a cancelled dialog or a failed write keeps the modified
    // mark and the recovery copy.
    const QString chosen =
        prompter_->save_file(this, tr_key(QStringLiteral("save_project")),
                             tr_key(QStringLiteral("project_file_type")) + QStringLiteral(" (*.vltc)"));
    if (chosen.isEmpty())
        return;
    // From here on only this path counts, not the typed one: it is written to, named in messages,
    // stored in the document and noted as a recent project.
    const QString path = with_default_suffix(chosen, PROJECT_SUFFIX);
    QString error;
    if (!save_project_to_json(project_for_file(), path, &error)) {
        std::fprintf(stderr, "Veltrac: %s: %s\n", qPrintable(path), qPrintable(error));
        prompter_->error(this, tr_key(QStringLiteral("error")),
                        veltrac::tr(language_, QStringLiteral("project_save_error"),
                                    {{QStringLiteral("file"), path},
                                     {QStringLiteral("error"), error}}));
        return;
    }
    // The mark is cleared and the recovery copy dropped only after the file is written; the other
    // way round, a failed write could leave the work in neither place.
    document_->mark_saved(path);
    safety_after_save(path);
    prompter_->inform(this, tr_key(QStringLiteral("save")),
                      tr_key(QStringLiteral("project_saved")));
}

void MainWindow::open_project()
{
    if (!_ask_save_before_continue())
        return;
    const QString path = prompter_->open_file(
        this, tr_key(QStringLiteral("open_project")),
        tr_key(QStringLiteral("project_file_type")) + QStringLiteral(" (*.vltc);;")
            + tr_key(QStringLiteral("old_project_file_type")) + QStringLiteral(" (*.json)"));
    if (path.isEmpty())
        return;
    _load_project_file(path);
}

// Does not ask about unsaved changes, so callers have to do that first. Returns true once the
// project is installed, even when some backgrounds were left out.
bool MainWindow::_load_project_file(const QString& path)
{
    QString error;
    std::optional<Project> read = load_project_from_json(path, &error);
    if (!read) {
        // Nothing changes: the current project, its tabs and its history stay.
        std::fprintf(stderr, "Veltrac: %s: %s\n", qPrintable(path), qPrintable(error));
        prompter_->error(this, tr_key(QStringLiteral("error")),
                        veltrac::tr(language_, QStringLiteral("project_open_error"),
                                    {{QStringLiteral("file"), path},
                                     {QStringLiteral("error"), error}}));
        return false;
    }
    // Background pictures are put into the project before it is installed, so that the tabs built
    // for it find them there. The folder of the project file is passed along for finding them.
    const QDir folder = QFileInfo(path).absoluteDir();
    const std::vector<PlanFileLeftOut> left_out =
        embed_plan_backgrounds(*read, folder.absolutePath());
    // Cleared after the embedding, so a freshly opened project does not start as changed, whatever
    // the file or the embedding left in the mark.
    read->modified = false;
    // The content of read is moved away here and must not be used below; the rest needs only path
    // and left_out.
    _install_project(std::make_unique<Project>(std::move(*read)), path);
    safety_after_open(path);
    // Background files of an older project that are gone or were not taken: the sheets stay
    // blank, and one box names the files and why.
    QStringList missing;
    for (const PlanFileLeftOut& plan : left_out) {
        const QString file = QDir::toNativeSeparators(plan.path) + QStringLiteral(": ") + plan.reason;
        std::fprintf(stderr, "Veltrac: background not embedded: %s\n", qPrintable(file));
        missing << file;
    }
    if (!missing.isEmpty())
        prompter_->error(this, tr_key(QStringLiteral("error")),
                        veltrac::tr(language_, QStringLiteral("cannot_load_file"),
                                    {{QStringLiteral("error"), missing.join(QLatin1Char('\n'))}}));
    return true;
}

bool MainWindow::open_project_file(const QString& path)
{
    // The order matters: after a cancelled question the file is not even read. False stands for a
    // cancelled question as well as for a file that could not be loaded.
    return _ask_save_before_continue() && _load_project_file(path);
}

// ---- history ----

void MainWindow::_push_undo()
{
    document_->record();
}

void MainWindow::record_change(ProjectDocument::Change change, const QString& plan_id)
{
    document_->record(change, plan_id);
}

void MainWindow::undo()
{
    document_->undo();
}

void MainWindow::redo()
{
    document_->redo();
}

// ---- clipboard ----

void MainWindow::copy_surface(const QString& surface_id)
{
    // An unknown id leaves the clipboard as it was.
    if (const Surface* surface = document_->project().get_surface_by_id(surface_id))
        document_->clipboard().copy_surface(document_->project(), *surface);
}

void MainWindow::paste_surface(CanvasView& canvas)
{
    if (document_->clipboard().empty() || canvas.is_home() || !canvas.plan())
        return;
    const DrawingState& state = canvas.state();
    // The elements land at the point of the last right click on this canvas, in world coordinates.
    const Clipboard::PasteResult pasted = document_->clipboard().paste(
        document_->project(), canvas.plan_id(), Point{state.right_click_world_x, state.right_click_world_y});
    // Nothing was added, so no undo step is recorded.
    if (pasted.new_ids.isEmpty())
        return;
    // Runs before the record, so that the recalculated thermal bridges belong to the same undo
    // step as the pasted openings.
    if (pasted.has_opening)
        canvas.actions().update_openings_thermal_bridge();
    // A paste is a change like any other: one undo step, so Ctrl+Z removes exactly the paste.
    document_->record(ProjectDocument::Change::Elements, canvas.plan_id());
}

// ---- dropped files ----

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // One usable file is enough to accept the whole drag; open_dropped_files later skips the
    // others.
    for (const QString& path : local_files(event->mimeData()))
        if (is_project_file(path) || is_plan_file(path)) {
            event->acceptProposedAction();
            return;
        }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (open_dropped_files(local_files(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool MainWindow::open_from_command_line(const QStringList& arguments)
{
    // Unusable files are reported together in one box, and the usable ones are opened all the
    // same.
    const LaunchFiles files = sort_launch_arguments(arguments, language_);
    for (const QString& option : files.options)
        std::fprintf(stderr, "Veltrac: option ignored: %s\n", qPrintable(option));
    const QStringList& usable = files.usable;
    if (!files.unusable.isEmpty()) {
        const QString lines = files.unusable.join(QLatin1Char('\n'));
        std::fprintf(stderr, "Veltrac: %s\n", qPrintable(lines));
        prompter_->error(this, tr_key(QStringLiteral("error")), lines);
    }
    // After the opening only this address is compared, never followed, as the old project may be
    // gone by then. The sheet ids are collected now for the same reason.
    const Project* before = &document_->project();
    QSet<QString> sheets;
    for (const Plan& plan : before->plans)
        sheets.insert(plan.id);
    if (usable.isEmpty() || !open_dropped_files(usable))
        return false;
    if (&document_->project() != before)
        return true;
    // Ids are compared rather than counts, since the home tab can go when the first sheet comes.
    // Only sheets present by now count: a PDF whose pages are still being rendered has added none
    // yet and gives false.
    for (const Plan& plan : document_->project().plans)
        if (!sheets.contains(plan.id))
            return true;
    return false;
}

// Tells whether the paths held a file of a known kind, not whether it was opened: a cancelled
// question or a failed load still returns true.
bool MainWindow::open_dropped_files(const QStringList& paths)
{
    QString project_file;
    QStringList plans;
    for (const QString& path : paths) {
        if (is_project_file(path)) {
            // The first project file wins and further ones are skipped: from a.vltc, b.vltc and
            // c.pdf, a.vltc is opened and c.pdf is then imported into it.
            if (project_file.isEmpty())
                project_file = path;
        } else if (is_plan_file(path)) {
            plans << path;
        }
    }
    if (project_file.isEmpty() && plans.isEmpty())
        return false;
    // The project first, so plans dropped with it join the opened project; a cancelled
    // question stops everything.
    if (!project_file.isEmpty() && !open_project_file(project_file))
        return true;
    // The loop does not wait for a PDF: import_pdf queues a path while another import is running.
    // The suffix is lowered first, so PLAN.PDF takes the same way as plan.pdf.
    for (const QString& path : plans) {
        if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
            imports_->import_pdf(path);
        else
            imports_->add_plan(path);
    }
    return true;
}

} // namespace veltrac
