/*
 * Drives real main windows through the life of a project: sheets, undo, saving, opening, pasting,
 * dropping, exporting and updating. Tests get a window from the fixture, queue answers in
 * prompter_ for the questions and file dialogs a command will raise, run the command, then read
 * prompter_->log for what was shown. The answers have to be queued before the command, which is
 * answered while it runs; with none left, a dialog counts as cancelled or closed. Undo can replace
 * project contents and tabs, so tests fetch those again or compare them by id.
 */
#include "canvas_view.h"
#include "config.h"
#include "i18n.h"
#include "main_window.h"
#include "models.h"
#include "openings_bridge.h"
#include "project_document.h"
#include "recent_projects.h"
#include "prompter.h"
#include "number_format.h"
#include "serialization.h"
#include "status_text.h"
#include "sidebar.h"
#include "sidebar_link.h"
#include "update_check.h"
#include "window_fixture.h"
#include "../test_files.h"

#include <QBuffer>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace veltrac;
using veltrac::test::write_file;

namespace {

const QString ASK_TITLE = QString::fromUtf8("Projet non enregistré");
// In the order of the enum below, whose values are the positions of these buttons. An answer of -1
// stands for the box closed without a button.
const QStringList UNSAVED_BUTTONS = {"SAUVEGARDE", "NE PAS ENREGISTRER", "ANNULER"};
enum Unsaved { SAVE = 0, DONT_SAVE = 1, CANCEL = 2 };

// Builds a square wall or opening on the sheet with id `plan`, its corner at x, y. The surface has
// its id as soon as it is built, so tests can keep a copy and look the element up by that id after
// undo has replaced the project.
Surface element(const QString& plan, const QString& code, SurfaceKind kind, double x, double y,
                double size = 20, std::optional<QString> parent = std::nullopt)
{
    Surface s;
    s.kind = kind;
    s.code = code;
    s.cecb_class = kind == SurfaceKind::Ouverture ? "Window" : "WallExterior";
    s.xml_type = kind == SurfaceKind::Ouverture ? "Window" : "Facade";
    s.u_value = 0.25;
    s.orientation = Orientation::South;
    // Follows the drawn size at 0.0001 for each square unit: 20 gives 0.04 and 100 gives 1.
    s.area_gross = size * size * 0.0001;
    s.parent_id = parent;
    Geometry g;
    // This ties the element to its sheet. Pasting elsewhere has to change it, which the clipboard
    // test checks.
    g.source = plan;
    g.type = "polygon";
    g.is_rectangle = true;
    g.label = code;
    g.points = {Point{x, y}, Point{x + size, y}, Point{x + size, y + size}, Point{x, y + size}};
    s.geometry = g;
    return s;
}

QStringList tab_texts(const MainWindow& w)
{
    // The home tab is listed like a sheet, so a window without sheets gives one text and not an
    // empty list.
    QStringList out;
    for (int i = 0; i < w.notebook()->count(); ++i)
        out << w.notebook()->tabText(i);
    return out;
}

// Ids in the project's own order. Comparing them shows that undo and redo bring back the very same
// elements and not new ones that look alike.
QStringList surface_ids(const Project& p)
{
    QStringList out;
    for (const Surface& s : p.surfaces)
        out << s.id;
    return out;
}

QByteArray read_all(const QString& path)
{
    // An unreadable file and an empty one look the same to the caller.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray png_bytes(QSize size, QColor color = Qt::darkCyan)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    // Writes straight into `bytes`, which is declared first and so outlives the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Files grow past `bytes` only with an error while it lives: a disk that fills up half-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Saved first, as the destructor must put back exactly what was there.
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // leaves the write to fail with an error, as on a full disk.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the saved values so that the hard limit stays as it is. Lowering that one
        // could not be undone without privileges; the soft limit may be raised again up to it.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes first and the signal's handler second. The other way round, a write between
    // the two could end the process. Both apply to the whole process, so the object should live
    // only around the command under test.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

// Update services that answer from memory and record what would have run.
struct FakeUpdates : UpdateHttp, InstallerVerifier, InstallerLauncher {
    // Paths handed to the launcher. Nothing is run, so an empty list means that no installer would
    // have been started.
    QStringList started;
    void get(const QUrl&, int, qint64, UpdateHttp::Done done) override
    {
        // Answers before returning, and with a version far above the 0.1.0 that checker() gives as
        // the running one, so a check always finds an update.
        done({true, R"({"version": "99.0", "notes": "", "url": "https://updates.example/setup"})", {}});
    }
    // Held: the download starts and waits, as a slow server's does.
    bool hold = false;
    // The callback of a waiting download. While it is set the download counts as running, and
    // abort_all relies on that.
    UpdateHttp::Done held;
    QString held_file;
    int aborted = 0;
    void download(const QUrl&, QIODevice& sink, int, qint64, UpdateHttp::Done done) override
    {
        // Written in the held case too, so that a partial file is on disk when the window is
        // closed during the download.
        const bool written = sink.write("installer") > 0;
        if (!hold)
            return done({written, {}, {}});
        held = std::move(done);
        // The sink is known only as a device here. Its name is noted if it is a file, so that the
        // test can see whether the file goes away.
        if (auto* file = qobject_cast<QFile*>(&sink))
            held_file = file->fileName();
    }
    void abort_all() override
    {
        // The callback is dropped without being called, and only an abort that met a waiting
        // download is counted. A second abort changes nothing.
        if (held) {
            held = nullptr;
            ++aborted;
        }
    }
    void verify(const QString&, const QUrl&, InstallerVerifier::Done done) override { done(true, {}); }
    // A check of a newer version on these services.
    std::unique_ptr<UpdateChecker> checker(const QString& lang, const UpdateUi& ui)
    {
        // The three services are this one object, passed as bare pointers, so it has to live as
        // long as the checker uses them.
        UpdateConfig config;
        config.manifest_url = QUrl("https://updates.example/version.json");
        UpdateServices services;
        services.http = this;
        services.verifier = this;
        services.launcher = this;
        return std::make_unique<UpdateChecker>(config, "0.1.0", lang, services, ui);
    }
    bool start(const QString& path, QString*) override
    {
        // Reporting success makes the window go on as if the installer had started, up to closing
        // itself.
        started << path;
        return true;
    }
};

} // namespace

// QObject has to be the first base, as moc requires. The fixture adds make_window and the prompter
// that answers the dialogs.
class TestLifecycle : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void close_request_data();
    void close_request();
    void save_names_the_project();
    void new_project_starts_over();
    void undo_and_redo_shortcuts();
    void each_change_tells_the_document_once();
    void history_starts_empty_after_open();
    void undo_keeps_every_holder_on_the_restored_project();
    void undo_rebuilds_tabs_of_other_plans();
    void deletions_are_undone_one_at_a_time_data();
    void deletions_are_undone_one_at_a_time();
    void sheet_changes_are_steps_of_their_own_data();
    void sheet_changes_are_steps_of_their_own();
    void open_restores_tabs_theme_and_sheets();
    void broken_file_changes_nothing_data();
    void broken_file_changes_nothing();
    void write_failure_keeps_files_data();
    void write_failure_keeps_files();
    void copy_paste_and_undo_of_the_paste();
    void dropped_files();
    void command_line_opens_files();
    void xml_export();
    void word_export();
    void spreadsheet_export();
    void facade_orientation_of_a_sheet();
    void sidebar_follows_tabs_and_routes_to_canvases();
    void accepted_update_data();
    void accepted_update();
    void closing_during_update_download_aborts_it();

private:
    CanvasView* add_sheet(MainWindow& w, const QString& name);
    QString path(const QString& name) const { return files_.filePath(name); }

    // One folder for all cases, so a file written by one is still there for the next. Cases use
    // names of their own, or remove or overwrite what they find.
    QTemporaryDir files_;
};

void TestLifecycle::initTestCase()
{
    QVERIFY(files_.isValid());
    QString error;
    // Without a working set-up no case means anything. A failure in initTestCase makes Qt Test
    // skip them all.
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

// Qt Test calls this before each test function and before each row of one with data, so the
// language or theme chosen by one case does not reach the next.
void TestLifecycle::init()
{
    // Every case starts in French with the default theme.
    reset_settings();
}

CanvasView* TestLifecycle::add_sheet(MainWindow& w, const QString& name)
{
    w.add_plan_blank(Plan(name));
    // Relies on the window making a new sheet its active tab. The canvas belongs to the window,
    // and undoing the sheet's addition takes its tab away.
    return w.get_active_canvas();
}

// ---- the unsaved-changes question ----

void TestLifecycle::close_request_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("save_to"); // the save dialog's answer, empty: cancelled
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("modified_after");
    // Asking to save and then cancelling the file dialog must keep the window open, or the work
    // would be lost without a word.
    QTest::newRow("SAUVEGARDE, dialog cancelled") << int(SAVE) << "" << false << true;
    QTest::newRow("SAUVEGARDE, saved") << int(SAVE) << "closing.vltc" << true << false;
    QTest::newRow("NE PAS ENREGISTRER") << int(DONT_SAVE) << "" << true << true;
    QTest::newRow("ANNULER") << int(CANCEL) << "" << false << true;
    // Closing the box counts as going on without saving: the window closes, just as for NE PAS
    // ENREGISTRER. Only ANNULER, or a save that did not happen, holds it back.
    QTest::newRow("box closed") << -1 << "" << true << true;
}

void TestLifecycle::close_request()
{
    QFETCH(int, answer);
    QFETCH(QString, save_to);
    QFETCH(bool, closes);
    QFETCH(bool, modified_after);

    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->close()); // nothing to save: no question
    QVERIFY(prompter_->log.isEmpty());
    // The close above hid the window. It is shown again because isVisible is compared further
    // down.
    w->show();

    CanvasView* sheet = add_sheet(*w, "A");
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    // If the row names no file, file_answers stays without an entry and the save dialog is
    // cancelled.
    prompter_->ask_answers = {answer};
    if (!save_to.isEmpty())
        prompter_->file_answers = {path(save_to)};

    // close() returns whether the window accepted, which is where the answer to the question shows
    // first.
    QCOMPARE(w->close(), closes);
    QCOMPARE(w->isVisible(), !closes);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("ask"));
    QCOMPARE(prompter_->log[0].title, ASK_TITLE);
    QCOMPARE(prompter_->log[0].text, QStringLiteral("Voulez-vous enregistrer le projet courant ?"));
    QCOMPARE(prompter_->log[0].buttons, UNSAVED_BUTTONS);
    // Leaving without saving does not clear the mark. Only a save that succeeded does.
    QCOMPARE(w->project().modified, modified_after);
    // Whatever the answer, the element itself is still in the project: closing does not empty it.
    QCOMPARE(int(w->project().surfaces.size()), 1);
}

// ---- save and new ----

void TestLifecycle::save_names_the_project()
{
    auto w = make_window();
    CanvasView* sheet = add_sheet(*w, "A");
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    // The star at the end of the title is the unsaved mark, and the name is that of a project not
    // saved yet.
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Nouveau projet *")));

    const QString maison = path("Maison.vltc");
    prompter_->file_answers = {maison};
    w->save_project();
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Maison")));
    QCOMPARE(w->project_filepath(), std::optional<QString>(maison));
    // The log is in the order things were shown: first the file dialog, whose text is its filter,
    // then the box that reports success.
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("save_file"));
    QVERIFY(prompter_->log[0].text.contains("*.vltc"));
    QCOMPARE(prompter_->log[1].kind, QStringLiteral("inform"));
    QCOMPARE(prompter_->log[1].title, QStringLiteral("Sauvegarde"));
    QCOMPARE(prompter_->log[1].text, QString::fromUtf8("Projet sauvegardé"));
    // The file holds the name the project had before this save; the next save holds Maison.
    QCOMPARE(QJsonDocument::fromJson(read_all(maison)).object()["name"].toString(),
             QStringLiteral("Nouveau projet"));
    prompter_->file_answers = {maison};
    w->save_project();
    QCOMPARE(QJsonDocument::fromJson(read_all(maison)).object()["name"].toString(),
             QStringLiteral("Maison"));

    // Every save asks; a cancelled dialog changes nothing, a name without extension gets one.
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-2", SurfaceKind::Mur, 50, 0));
    // The queued answer was used up by the save before, so this dialog is cancelled and the star
    // stays.
    w->save_project();
    QVERIFY(w->windowTitle().endsWith(" *"));
    // The answer has no extension. The file on disk gets .vltc, while the title shows the bare
    // name.
    prompter_->file_answers = {path("Chalet")};
    w->save_project();
    QVERIFY(QFileInfo::exists(path("Chalet.vltc")));
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Chalet")));
}

void TestLifecycle::new_project_starts_over()
{
    auto w = make_window();
    // German is chosen to show that the name of a new project is not translated.
    w->_set_language("de");
    CanvasView* sheet = add_sheet(*w, "A");
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    prompter_->file_answers = {path("Villa.vltc")};
    w->save_project();

    // ANNULER keeps everything.
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-2", SurfaceKind::Mur, 50, 0));
    prompter_->ask_answers = {CANCEL};
    w->new_project();
    // The saved element and the unsaved one are both there, so cancelling did not fall back to the
    // saved file either.
    QCOMPARE(int(w->project().surfaces.size()), 2);

    prompter_->ask_answers = {DONT_SAVE};
    w->new_project();
    QCOMPARE(w->project().name, QStringLiteral("Nouveau projet")); // in every language
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Nouveau projet")));
    QVERIFY(!w->project_filepath());
    QVERIFY(w->project().surfaces.empty() && w->project().plan_order.isEmpty());
    QCOMPARE(w->notebook()->count(), 1);
    QVERIFY(w->get_active_canvas()->is_home());
    // Undo must not lead back into the project that was left.
    QVERIFY(!w->can_undo() && !w->can_redo());
    // Compared by address: the sidebar has to look at the window's current project and not at one
    // that has been replaced.
    QCOMPARE(&w->sidebar()->project(), &w->project());
    QVERIFY(!w->sidebar()->canvas());

    // Emptied so that log[0] is the entry of the export that follows.
    prompter_->log.clear();
    w->export_word(); // dialog cancelled
    // The project has neither a file nor a name of its own here, so the suggestion is a fixed one.
    QCOMPARE(prompter_->log[0].suggested_name, QStringLiteral("export_cecb.docx"));
}

// ---- history ----

void TestLifecycle::undo_and_redo_shortcuts()
{
    auto w = make_window();
    w->show();
    w->activateWindow();
    // Keyboard shortcuts reach only the active window, so being visible is not enough for the keys
    // below.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QTest::keyClick(w.get(), k, m);
    };

    key(Qt::Key_Z); // nothing to undo at start
    QVERIFY(!w->project().modified);
    QVERIFY(w->get_active_canvas()->is_home());

    CanvasView* sheet = add_sheet(*w, "A");
    // The copies added to the project keep these ids, which is what the comparisons after each key
    // rely on.
    const Surface first = element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0);
    const Surface second = element(sheet->plan_id(), "Mu-2", SurfaceKind::Mur, 50, 0);
    sheet->add_element_to_project(first);
    sheet->add_element_to_project(second);

    key(Qt::Key_Z);
    QCOMPARE(surface_ids(w->project()), QStringList{first.id});
    // Undoing is itself a change against the saved file, so the mark stays on.
    QVERIFY(w->project().modified);
    QVERIFY(w->windowTitle().endsWith(" *"));
    // The canvas must look at the project the window shows, and its plan must be the entry found
    // there under the same id. A plan pointer from before the undo would be stale.
    QCOMPARE(&sheet->project(), &w->project());
    QCOMPARE(sheet->plan(), w->project().plans.find(sheet->plan_id()));
    key(Qt::Key_Y);
    QCOMPARE(surface_ids(w->project()), (QStringList{first.id, second.id}));
    key(Qt::Key_Z);
    // Ctrl+Shift+Z redoes as Ctrl+Y does. The undo just before gives it something to bring back.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(surface_ids(w->project()), (QStringList{first.id, second.id}));

    // A new change after an undo: nothing left to redo.
    key(Qt::Key_Z);
    const Surface third = element(w->get_active_canvas()->plan_id(), "Mu-3", SurfaceKind::Mur,
                                  0, 50);
    w->get_active_canvas()->add_element_to_project(third);
    key(Qt::Key_Y);
    // Ctrl+Y did nothing: the second element left the history when the third was drawn after the
    // undo.
    QCOMPARE(surface_ids(w->project()), (QStringList{first.id, third.id}));
    QVERIFY(!w->can_redo());
}

void TestLifecycle::history_starts_empty_after_open()
{
    auto w = make_window();
    CanvasView* sheet = add_sheet(*w, "A");
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    // Two answers, one for the save dialog and one for the open dialog. No question comes between
    // them, as the project has just been saved.
    prompter_->file_answers = {path("history.vltc"), path("history.vltc")};
    w->save_project();
    w->open_project();
    QVERIFY(!w->can_undo());
    // With an empty history this must do nothing at all, not even set the unsaved mark, as the
    // checks below show.
    w->undo();
    QCOMPARE(int(w->project().surfaces.size()), 1);
    QVERIFY(!w->project().modified);
    QVERIFY(!w->windowTitle().endsWith(" *"));
}

void TestLifecycle::undo_keeps_every_holder_on_the_restored_project()
{
    auto w = make_window();
    CanvasView* a = add_sheet(*w, "A");
    CanvasView* b = add_sheet(*w, "B");
    // Adding B made it the active tab, so A is brought back before drawing on it.
    w->notebook()->setCurrentWidget(a);
    a->add_element_to_project(element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    a->add_element_to_project(element(a->plan_id(), "Mu-2", SurfaceKind::Mur, 50, 0));
    w->undo();
    QCOMPARE(w->notebook()->count(), 2); // the same sheets: the tabs stay
    w->notebook()->setCurrentWidget(b);
    const Surface on_b = element(b->plan_id(), "Mu-3", SurfaceKind::Mur, 0, 0);
    b->add_element_to_project(on_b);
    // The element was drawn on the tab that was not active during the undo. Had its canvas kept
    // the old project, the element would have gone there and be missing here.
    QVERIFY(w->project().get_surface_by_id(on_b.id));
    QCOMPARE(&w->sidebar()->project(), &w->project());
    QVERIFY(w->sidebar()->inventory().lines().join('\n').contains("Mu-3"));
    QCOMPARE(w->sidebar()->canvas(), std::optional<QString>(b->plan_id()));
}

void TestLifecycle::undo_rebuilds_tabs_of_other_plans()
{
    auto w = make_window();
    CanvasView* a = add_sheet(*w, "A");
    const QString a_id = a->plan_id();
    a->add_element_to_project(element(a_id, "Mu-1", SurfaceKind::Mur, 0, 0));
    ViewTransform view = a->view();
    // Pan and zoom are no history steps. The history of this test holds sheet A, Mu-1, sheet B and
    // Mu-2, in that order.
    view.zoom = 2.5;
    view.offset_x = 40;
    a->set_view(view);
    CanvasView* b = add_sheet(*w, "B"); // adding a sheet is a step of its own
    b->add_element_to_project(element(b->plan_id(), "Mu-2", SurfaceKind::Mur, 0, 0));
    QCOMPARE(tab_texts(*w), (QStringList{"A", "B"}));

    w->undo(); // the element on B goes, the sheet stays
    QCOMPARE(tab_texts(*w), (QStringList{"A", "B"}));
    QCOMPARE(int(w->project().surfaces.size()), 1);
    w->undo(); // back to the record before sheet B
    QCOMPARE(tab_texts(*w), QStringList{"A"});
    // The same widget, compared by address: only the tab of the sheet that went was removed.
    QCOMPARE(w->get_active_canvas(), a);
    QCOMPARE(a->plan()->zoom, 2.5); // the sheet that stays keeps its view
    QCOMPARE(a->plan()->offset_x, 40.0);
    QCOMPARE(w->project().plan_order, QStringList{a_id});

    w->redo();
    QCOMPARE(tab_texts(*w), (QStringList{"A", "B"}));
    // The redone sheet is looked up by its id. The pointer `b` is not used again, since its tab
    // was taken away by the undo.
    QVERIFY(w->canvas_for_plan(w->project().plan_order[1])->plan());

    // Takes sheet B away once more, which leaves Mu-1 and sheet A to undo.
    w->undo();
    w->undo(); // Mu-1 goes
    w->undo(); // the start: the home tab again
    QCOMPARE(tab_texts(*w), QStringList{veltrac::tr("fr", "home_tab")});
    QVERIFY(w->get_active_canvas()->is_home());
    // The home tab is a placeholder and no sheet, so the project has no active plan and an empty
    // order.
    QVERIFY(!w->project().active_plan_id);
    QVERIFY(w->project().plan_order.isEmpty());
    w->redo();
    QCOMPARE(tab_texts(*w), QStringList{"A"});
    QVERIFY(!w->get_active_canvas()->is_home());
    // Going to the home tab and back must not leave an entry for it among the plans.
    QCOMPARE(int(w->project().plans.size()), 1); // no placeholder left behind
}

// Declared ahead because the deletion test below uses it. The definition stands after that test.
QString sheets_and_elements(MainWindow& w);

void TestLifecycle::deletions_are_undone_one_at_a_time_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("left"); // codes left after the deletion
    QTest::newRow("Delete key, a family still selected in the inventory")
        << "key" << QStringList{"Mu-1", "Mu-1", "Mu-3"};
    QTest::newRow("BackSpace key") << "backspace" << QStringList{"Mu-1", "Mu-1", "Mu-3"};
    // The two Mu-1 elements form one family, so both go in one command. The codes that remain are
    // listed in project order.
    QTest::newRow("family from the inventory") << "family" << QStringList{"Mu-2", "Mu-3"};
    QTest::newRow("everything, nothing selected") << "all" << QStringList{};
}

// A deletion is one undo step: Ctrl+Z brings back what it removed and nothing else goes.
void TestLifecycle::deletions_are_undone_one_at_a_time()
{
    QFETCH(QString, how);
    QFETCH(QStringList, left);
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    CanvasView* a = add_sheet(*w, "A");
    // `one` and `two` share a code and so form a family in the inventory, while `three` stands
    // alone. That lets the rows tell a deletion of the family from one of the selected element.
    const Surface one = element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0);
    const Surface two = element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 100, 0);
    const Surface three = element(a->plan_id(), "Mu-2", SurfaceKind::Mur, 200, 0, 40);
    for (const Surface& s : {one, two, three})
        a->add_element_to_project(s);
    // An element on another sheet. It must outlast every deletion here except that of everything.
    CanvasView* b = add_sheet(*w, "B");
    b->add_element_to_project(element(b->plan_id(), "Mu-3", SurfaceKind::Mur, 0, 0));
    w->notebook()->setCurrentWidget(a);
    const QString before = sheets_and_elements(*w);
    // Reads the window's project on each call, because undo and redo change what is in it between
    // calls.
    const auto codes = [&] {
        QStringList out;
        for (const Surface& s : w->project().surfaces)
            out << s.code;
        return out;
    };

    if (how == "key" || how == "backspace") {
        // The family picked in the sidebar is a trap: the key must remove the element selected on
        // the canvas, Mu-2, and leave both Mu-1 in place.
        w->sidebar()->set_selected_group({one.id, two.id}); // picked in the inventory earlier
        a->selection().set_selected_element(three.id);
        a->setFocus();
        QTest::keyClick(a, how == "key" ? Qt::Key_Delete : Qt::Key_Backspace);
    } else if (how == "family") {
        // The position of the button that goes ahead. Removing a family is asked about first,
        // whereas the key rows queue no answer.
        prompter_->ask_answers = {0};
        w->sidebar()->delete_group({one.id, two.id});
    } else {
        // Both kinds of selection are emptied, since the button removes everything only when
        // nothing is selected.
        w->sidebar()->set_selected_group({});
        w->sidebar()->set_selected_element(std::nullopt);
        prompter_->ask_answers = {0};
        w->findChild<QPushButton*>("delete_button")->click();
        // The question counts the whole project: three elements on A and one on B make 4, on 2
        // sheets.
        QCOMPARE(prompter_->log.last().text,
                 veltrac::tr("fr", "delete_all", {{"count", 4}, {"sheets", 2}}));
    }
    QCOMPARE(codes(), left);
    // A single undo has to restore all that went, however many elements it was.
    w->undo();
    QCOMPARE(sheets_and_elements(*w), before);
    w->redo();
    QCOMPARE(codes(), left);
}

// What the user sees of the sheets and elements: tabs in order with rotation and scale, and
// each element with its first corner.
QString sheets_and_elements(MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < w.notebook()->count(); ++i) {
        // A widget that is no canvas, or a canvas without a plan, adds its tab text alone.
        const auto* c = qobject_cast<const CanvasView*>(w.notebook()->widget(i));
        const Plan* p = c ? c->plan() : nullptr;
        out << w.notebook()->tabText(i) + (p ? QStringLiteral("@%1/").arg(p->rotation_deg)
                                                   + format_shortest(p->scale_m_per_pixel)
                                             : QString());
    }
    // The corner shows whether a change moved the elements along with the sheet. An element
    // without geometry or points is left out.
    for (const Surface& s : w.project().surfaces)
        if (s.geometry && !s.geometry->solid_points().empty())
            out << s.code + QLatin1Char('@') + format_shortest(s.geometry->solid_points()[0].x);
    return out.join(QLatin1Char('|'));
}

void TestLifecycle::sheet_changes_are_steps_of_their_own_data()
{
    // Rows are named after the change itself, which the test then uses to choose the command.
    QTest::addColumn<QString>("change");
    for (const char* c : {"calibrate", "import", "blank", "duplicate", "delete", "rename",
                          "reorder", "rotate", "mirror"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

// Each sheet change is one undo step and unsaved work: an undo of a later change leaves it,
// the next undo takes it back, and the status bar shows the restored scale at once.
void TestLifecycle::sheet_changes_are_steps_of_their_own()
{
    QFETCH(QString, change);
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Wider than high, with the wall off centre, so that turning or mirroring the sheet can be
    // seen in the result.
    write_file(path("rez.png"), png_bytes({80, 40}));
    w->add_plan(path("rez.png"));
    CanvasView* rez = w->get_active_canvas();
    rez->add_element_to_project(element(rez->plan_id(), "Mu-1", SurfaceKind::Mur, 10, 5));
    CanvasView* other = add_sheet(*w, "B");
    w->notebook()->setCurrentWidget(rez);
    prompter_->file_answers = {path("steps.vltc")};
    // Saved first to clear the mark. That the project counts as modified further down is then due
    // to the change under test alone.
    w->save_project();
    QVERIFY(!w->project().modified);
    const QString before = sheets_and_elements(*w);
    const auto* scale = w->findChild<QLabel*>("status_scale");
    QVERIFY(scale);
    // Compares the label with the scale of whichever sheet is active when it is called, as undo
    // may change the active sheet as well as the scale.
    const auto scale_shown = [&] {
        const CanvasView* c = w->get_active_canvas();
        return c && c->plan() && scale->text() == scale_text(c->plan()->scale_m_per_pixel);
    };

    if (change == "calibrate") {
        // The scale is written into the plan before the window hears of it, so the undo step has
        // to lead back to the old scale although the plan already holds the new one.
        rez->plan()->scale_m_per_pixel = 0.02;
        w->plan_calibrated(rez->plan_id());
    } else if (change == "import") {
        write_file(path("etage.png"), png_bytes({30, 30}));
        w->add_plan(path("etage.png"));
    } else if (change == "blank") {
        add_sheet(*w, "C");
    } else if (change == "duplicate") {
        w->_duplicate_canvas(rez);
    } else if (change == "delete") {
        // Here the button that goes ahead is the second one, unlike in the deletions of elements,
        // where it is the first.
        prompter_->ask_answers = {1};
        w->_close_canvas(other);
    } else if (change == "rename") {
        prompter_->text_answers = {QStringLiteral("Rez-de-chaussée")};
        w->_rename_canvas(rez);
    } else if (change == "reorder") {
        QTabBar* bar = w->notebook()->tabBar();
        // Tab 1 is dragged onto the place of tab 0. The order counts as changed only after the
        // whole sequence of start, motion and end.
        w->_tab_drag_start(bar->tabRect(1).center());
        w->_tab_drag_motion(bar->tabRect(0).center());
        w->tabs().drag_end();
    } else if (change == "rotate") {
        w->rotate_active_canvas_90();
    } else if (change == "mirror") {
        w->mirror_active_canvas();
    }
    const QString after = sheets_and_elements(*w);
    // Guards the test itself: a change that does not show in the snapshot would let the undo
    // checks below pass for nothing.
    QVERIFY2(after != before, qPrintable(after));
    QVERIFY(w->project().modified);
    QVERIFY(w->windowTitle().endsWith(" *"));

    // Fetched anew, since importing, adding or deleting a sheet may have changed the active tab.
    CanvasView* sheet = w->get_active_canvas();
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-9", SurfaceKind::Mur, 30, 20));
    w->undo(); // the element only
    // Undoing the later element must leave the sheet change alone. If the change had not been
    // recorded as a step, this undo would take both back.
    QCOMPARE(sheets_and_elements(*w), after);
    QVERIFY(scale_shown());
    w->undo(); // the change itself
    QCOMPARE(sheets_and_elements(*w), before);
    // The label must follow the undo without the user switching tabs or moving the mouse.
    QVERIFY(scale_shown());
    w->redo();
    QCOMPARE(sheets_and_elements(*w), after);
}

// ---- open ----

void TestLifecycle::open_restores_tabs_theme_and_sheets()
{
    const QString file = path("two_sheets.vltc");
    {
        auto w = make_window();
        CanvasView* a = add_sheet(*w, "Rez-de-chaussée");
        a->add_element_to_project(element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
        add_sheet(*w, "Etage");
        // Moves the tab directly, which the project does not hear of until _sync_tab_order writes
        // the order into it. The saved file then lists Etage first.
        w->notebook()->tabBar()->moveTab(1, 0);
        w->_sync_tab_order();
        prompter_->file_answers = {file};
        w->save_project();
    }
    // A second window, the first one being gone with its block, so what it shows can only come
    // from the file.
    auto w = make_window();
    w->set_theme("darkly");
    prompter_->file_answers = {file};
    w->open_project();
    QCOMPARE(tab_texts(*w), (QStringList{"Etage", QString::fromUtf8("Rez-de-chaussée")}));
    QCOMPARE(w->notebook()->currentIndex(), 0);
    QCOMPARE(w->project().active_plan_id, std::optional<QString>(w->project().plan_order[0]));
    // The file was saved under the default theme. Opening it keeps the theme the user has in this
    // window and writes it into the project.
    QCOMPARE(w->project().theme, QStringLiteral("darkly"));
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — two_sheets")));
    QVERIFY(!w->project().modified);
    QCOMPARE(w->sidebar()->canvas(), std::optional<QString>(w->project().plan_order[0]));
    QCOMPARE(int(w->project().surfaces.size()), 1);

    // The home placeholder is no sheet: a new project saved at once holds none, and reopens on
    // the home tab.
    const QString home_file = path("home_only.vltc");
    w->new_project();
    // One answer for the save dialog, one for the open dialog.
    prompter_->file_answers = {home_file, home_file};
    w->save_project();
    QString error;
    // Read with the loader and not through the window, which would add its home tab and hide what
    // the file really holds.
    const std::optional<Project> stored = load_project_from_json(home_file, &error);
    QVERIFY2(stored, qPrintable(error));
    QVERIFY(stored->plans.empty() && stored->plan_order.isEmpty() && !stored->active_plan_id);
    w->open_project();
    QCOMPARE(tab_texts(*w), QStringList{veltrac::tr("fr", "home_tab")});
    QVERIFY(w->get_active_canvas()->is_home());

    // An older file names its backgrounds by path: they are embedded on opening, and a file
    // that is gone is reported by its sheet.
    prompter_->log.clear();
    prompter_->file_answers = {QStringLiteral(VELTRAC_TEST_DATA "/legacy/maison_ancienne.json")};
    w->open_project();
    QCOMPARE(tab_texts(*w).size(), int(w->project().plans.size()));
    QCOMPARE(w->project().plan_order.size(), tab_texts(*w).size());
    // An image is kept in image_data and a drawing in dxf_data. Once embedded, the project no
    // longer needs the files beside it.
    QVERIFY(w->project().plans.find("p-rdc")->image_data);
    QVERIFY(w->project().plans.find("p-site")->dxf_data);
    QVERIFY(!w->get_active_canvas()->background().base_image().isNull());
    // The open dialog and one warning. The missing background did not stop the other sheets from
    // opening.
    QCOMPARE(prompter_->log.size(), 2);
    QCOMPARE(prompter_->log[1].kind, QStringLiteral("warn"));
    QVERIFY(prompter_->log[1].text.contains("etage.png"));
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — maison_ancienne")));
}

void TestLifecycle::broken_file_changes_nothing_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file does not exist
    QTest::newRow("cut short") << QByteArray(R"({"name": "x", "plans": [)");
    // Well-formed JSON, but a list where an object is expected, so the refusal comes from the
    // loader and not from the parser.
    QTest::newRow("not a project") << QByteArray("[1, 2, 3]");
    // The object is right as a whole and fails only inside an element, after reading has begun.
    // Nothing of it may reach the window.
    QTest::newRow("element without kind")
        << QByteArray(R"({"name": "x", "surfaces": [{"id": "s1", "code": "Mu-1"}]})");
    QTest::newRow("missing file") << QByteArray();
}

void TestLifecycle::broken_file_changes_nothing()
{
    QFETCH(QByteArray, content);
    const QString file = path("broken.vltc");
    // The rows share one file name, and the last one needs the file to be absent, so what the row
    // before wrote is removed.
    QFile::remove(file);
    if (!content.isEmpty())
        write_file(file, content);
    // The reason given by the loader is kept, to check that the box passes it on to the user.
    QString reason;
    QVERIFY(!load_project_from_json(file, &reason));

    auto w = make_window();
    CanvasView* sheet = add_sheet(*w, "A");
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    // The address is enough to see that the window did not swap its project for another.
    const Project* before = &w->project();
    const QString title = w->windowTitle();
    prompter_->file_answers = {file};
    w->open_project();

    QCOMPARE(prompter_->log.size(), 3); // the unsaved question (closed), the dialog, the box
    const auto& box = prompter_->log[2];
    QCOMPARE(box.kind, QStringLiteral("warn"));
    QCOMPARE(box.title, QStringLiteral("Erreur"));
    QVERIFY2(box.text.contains(file) && box.text.contains(reason), qPrintable(box.text));
    QCOMPARE(&w->project(), before);
    QCOMPARE(tab_texts(*w), QStringList{"A"});
    QCOMPARE(w->windowTitle(), title);
    w->undo(); // the history is the one it was
    // The undo removed Mu-1, which shows that the failed opening neither emptied the history nor
    // added a step to it.
    QVERIFY(w->project().surfaces.empty());
}

void TestLifecycle::write_failure_keeps_files_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    // Two kinds of failure: the file cannot be created at all, or writing stops after it has
    // begun. The second is the one that could ruin an existing file.
    QTest::addColumn<bool>("under_a_file"); // else the disk fills up half-way
    const QString word = veltrac::tr("fr", "export_word_title");
    const QString xml = veltrac::tr("fr", "export_xml");
    QTest::newRow("save, disk full") << "save" << "Erreur" << false;
    QTest::newRow("save, folder is a file") << "save" << "Erreur" << true;
    QTest::newRow("xml, disk full") << "xml" << xml << false;
    QTest::newRow("xml, folder is a file") << "xml" << xml << true;
    QTest::newRow("docx, disk full") << "docx" << word << false;
    QTest::newRow("docx, folder is a file") << "docx" << word << true;
}

void TestLifecycle::write_failure_keeps_files()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(bool, under_a_file);

    // A folder for each row, so that its whole content can be compared with one expected name.
    QTemporaryDir dir(files_.filePath("failure_XXXXXX"));
    auto w = make_window();
    CanvasView* sheet = add_sheet(*w, "A");
    // Small documents, which the file keeps in its buffer until it is closed, but none of
    // them fits under the limit below.
    for (int i = 0; i < 5; ++i)
        sheet->add_element_to_project(element(sheet->plan_id(), QString("Mu-%1").arg(i + 1),
                                               SurfaceKind::Mur, i * 25, 0));
    const QByteArray old_bytes = "the previous file";
    // The other commands are named after their extension, so only saving needs a translation to
    // vltc.
    const QString name = "existing." + QString(command == "save" ? "vltc" : command);
    const QString existing = dir.filePath(name);
    write_file(existing, old_bytes);
    // A path below a plain file can never be created, whatever rights the user has.
    const QString target = under_a_file ? existing + "/inner." + command : existing;
    prompter_->file_answers = {target};
    if (command == "xml")
        prompter_->ask_answers = {1}; // the problems listed before the export: export anyway
    {
        // Optional, so that only the rows with a full disk set the limit. The block lifts it
        // before the checks read files. Any document here is longer than 1024 bytes, so writing
        // always fails part of the way.
        std::optional<FileSizeLimit> limit;
        if (!under_a_file)
            limit.emplace(1024);
        if (command == "save")
            w->save_project();
        else if (command == "xml")
            w->export_xml();
        else
            w->export_word();
    }
    // The old content survives only if the new one is written elsewhere and takes its place after
    // the last byte went through.
    QCOMPARE(read_all(existing), old_bytes);
    // Hidden files are listed too, as a temporary file may have a name starting with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{name}); // no temporary file left behind
    // Saving shows the file dialog and the warning. The XML export asks about the listed problems
    // before these two.
    QCOMPARE(prompter_->log.size(), command == "save" ? 2 : 3);
    QCOMPARE(prompter_->log.last().kind, QStringLiteral("warn"));
    QCOMPARE(prompter_->log.last().title, title);
    if (command == "save") {
        QVERIFY(prompter_->log.last().text.contains(target));
        QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Nouveau projet *")));
        // A failed save must not take over the chosen path, or the window would pass for one whose
        // project is on disk.
        QVERIFY(!w->project_filepath());
        QVERIFY(w->project().modified);
    } else if (command == "xml") {
        // The translated sentence comes first, then an empty line, then the details of the
        // failure.
        QVERIFY(prompter_->log.last().text.startsWith(veltrac::tr("fr", "export_xml_error")
                                                      + "\n\n"));
    }
}

// ---- clipboard ----

void TestLifecycle::each_change_tells_the_document_once()
{
    auto w = make_window();
    CanvasView* a = add_sheet(*w, "A");
    w->save_project(); // cancelled: still unsaved, but a clean start for the counts below
    // The document stays the same object while undo replaces the project inside it, so the spies
    // stay connected through all the steps.
    ProjectDocument& doc = w->document();
    QSignalSpy elements(&doc, &ProjectDocument::elements_changed);
    QSignalSpy plans(&doc, &ProjectDocument::plans_changed);
    QSignalSpy scale(&doc, &ProjectDocument::scale_changed);
    QSignalSpy replaced(&doc, &ProjectDocument::project_replaced);
    // All four counts in one string, so that a signal too many of another kind fails a step as
    // much as a missing one.
    const auto counts = [&] {
        return QStringLiteral("elements=%1 plans=%2 scale=%3 replaced=%4")
            .arg(elements.count()).arg(plans.count()).arg(scale.count()).arg(replaced.count());
    };
    const auto clear = [&] {
        elements.clear();
        plans.clear();
        scale.clear();
        replaced.clear();
    };
    const Surface wall = element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0);
    const Surface lone = element(a->plan_id(), "Mu-5", SurfaceKind::Mur, 200, 0);
    // Starts without a parent. A later step attaches it to the wall Mu-5 through the inventory.
    const Surface opening = element(a->plan_id(), "Fe-1", SurfaceKind::Ouverture, 400, 0);
    a->add_element_to_project(lone);
    a->add_element_to_project(opening);
    // An inventory command on a saved project: one more step, and the mark comes back.
    const auto inventory_step = [&](const std::function<void()>& command) {
        // Cleared so that the check after the step shows that the command itself set the mark
        // again.
        doc.set_modified(false);
        const std::size_t steps = doc.history().undo_size();
        command();
        // Exactly one step more. A failure here returns from this lambda only, and the loop goes
        // on with the failure recorded.
        QCOMPARE(doc.history().undo_size(), steps + 1);
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QString expected;
    };
    // The order matters, as later steps build on earlier ones: the paste copies the wall drawn
    // before it, the window is attached before it is deleted, and undo and redo act on that
    // deletion.
    const std::vector<Step> steps = {
        {"element drawn", [&] { a->add_element_to_project(wall); },
         "elements=1 plans=0 scale=0 replaced=0"},
        {"element pasted", [&] {
             // Copying changes nothing in the project and must stay silent. The one signal
             // expected comes from the paste.
             w->copy_surface(wall.id);
             w->paste_surface(*a);
         }, "elements=1 plans=0 scale=0 replaced=0"},
        {"sheet added", [&] { w->add_plan_blank(Plan("B")); },
         "elements=0 plans=1 scale=0 replaced=0"},
        {"sheet calibrated", [&] { w->plan_calibrated(a->plan_id()); },
         "elements=0 plans=0 scale=1 replaced=0"},
        {"window attached on the inventory", [&] {
             inventory_step([&] {
                 // Adding sheet B made it active, so the sheet holding the window is brought back.
                 // Switching tabs must not signal a change of the sheets.
                 w->notebook()->setCurrentWidget(a);
                 // The first entry of the menu has to be the wall Mu-5, which the next line
                 // confirms by its id.
                 w->sidebar()->parent_menu({opening.id})->actions().front()->trigger();
                 QCOMPARE(w->project().get_surface_by_id(opening.id)->parent_id, lone.id);
             });
         }, "elements=1 plans=0 scale=0 replaced=0"},
        {"window deleted on the inventory", [&] {
             inventory_step([&] { w->sidebar()->delete_element(opening.id); });
         }, "elements=1 plans=0 scale=0 replaced=0"},
        {"undo", [&] { w->undo(); }, "elements=0 plans=0 scale=0 replaced=1"},
        {"redo", [&] { w->redo(); }, "elements=0 plans=0 scale=0 replaced=1"},
    };
    for (const Step& step : steps) {
        // The counts start from zero for each step, so what one step sends is not charged to the
        // next.
        clear();
        step.run();
        QVERIFY2(counts() == step.expected, qPrintable(QString::fromLatin1(step.name) + ": "
                                                       + counts()));
        // The title follows the mark without being told.
        QVERIFY2(w->project().modified && w->windowTitle().endsWith(" *"), step.name);
    }
    // A save clears the mark and the title follows.
    prompter_->file_answers = {path("Signals.vltc")};
    w->save_project();
    QVERIFY(!doc.modified());
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Signals")));
}

void TestLifecycle::copy_paste_and_undo_of_the_paste()
{
    auto w = make_window();
    CanvasView* a = add_sheet(*w, "A");
    CanvasView* b = add_sheet(*w, "B");
    Project& p = w->project();
    // A wall of 100 with two openings of 20 inside it, both children of the wall and sharing one
    // code. The paste has to keep all of these ties.
    const Surface wall = element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0, 100);
    p.surfaces = {wall,
                  element(a->plan_id(), "Fe-1", SurfaceKind::Ouverture, 10, 10, 20, wall.id),
                  element(a->plan_id(), "Fe-1", SurfaceKind::Ouverture, 60, 10, 20, wall.id)};
    // The elements were put into the project directly, past the commands that record history.
    // Without this step, undoing the paste would go back to a state without them.
    w->_push_undo();
    const QStringList before = surface_ids(w->project());

    // The place of the last right click is where a paste goes.
    b->state().right_click_world_x = 500;
    b->state().right_click_world_y = 400;
    w->paste_surface(*b); // empty clipboard: nothing
    QCOMPARE(surface_ids(w->project()), before);
    w->copy_surface(wall.id);
    w->paste_surface(*b);

    const Project& after = w->project();
    std::vector<const Surface*> pasted;
    // New elements are told by their ids. The openings bridge is left out, as it is a helper
    // element that the paste creates and not a copy of anything.
    for (const Surface& s : after.surfaces)
        if (!before.contains(s.id) && !is_openings_bridge(s))
            pasted.push_back(&s);
    QCOMPARE(int(pasted.size()), 3);
    // Mu-1 is taken, so the wall gets the next number. The two openings had one code between them
    // and get one new code, Fe-2, staying a family.
    QCOMPARE(pasted[0]->code, QStringLiteral("Mu-2"));
    QCOMPARE(pasted[0]->geometry->source, b->plan_id());
    // The centre of the wall lands on the click: it was at 50, 50 and moves by 450, 350, and its
    // openings have to move along.
    QCOMPARE(pasted[0]->geometry->get_centroid(), (Point{500, 400}));
    for (int i : {1, 2}) {
        QCOMPARE(pasted[i]->code, QStringLiteral("Fe-2"));
        // The parent is the pasted wall. Keeping the old id would tie the copies to the wall on
        // the other sheet.
        QCOMPARE(pasted[i]->parent_id, std::optional<QString>(pasted[0]->id));
    }
    const Surface* bridge = find_openings_bridge(after);
    QVERIFY(bridge && bridge->geometry);
    // Two original openings and two copies, each a square of four corners with the first repeated
    // to close it, make 20 points.
    QCOMPARE(int(bridge->geometry->solid_points().size()), 4 * 5); // four closed outlines
    QVERIFY(w->project().modified);
    QVERIFY(w->sidebar()->inventory().lines().join('\n').contains("Mu-2"));

    // The paste is one step of its own.
    w->undo();
    QCOMPARE(surface_ids(w->project()), before);
    w->redo();
    // Three copies and the bridge. The redo has to restore the helper element along with them.
    QCOMPARE(int(w->project().surfaces.size()), before.size() + 4);
    // Pasting again, after a new project, still works and draws new codes.
    prompter_->ask_answers = {DONT_SAVE};
    // The clipboard belongs to no project and outlives this one. With the new project empty, the
    // numbering starts at 1 again.
    w->new_project();
    CanvasView* c = add_sheet(*w, "C");
    w->paste_surface(*c);
    QCOMPARE(w->project().surfaces[0].code, QStringLiteral("Mu-1"));
    // No right click was made on this sheet, so the paste is centred on the origin.
    QCOMPARE(w->project().surfaces[0].geometry->get_centroid(), (Point{0, 0}));
}

// ---- drops ----

void TestLifecycle::dropped_files()
{
    auto w = make_window();
    write_file(path("Grundriss EG.png"), png_bytes({40, 30}));
    write_file(path("notes.txt"), "text");
    // Dropped onto a sheet, the files reach the window.
    const auto drop = [&](const QStringList& names) {
        // Looked up at each drop, since an earlier one may have changed the active tab.
        QWidget* target = w->get_active_canvas()->viewport();
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& n : names)
            urls << QUrl::fromLocalFile(path(n));
        mime->setUrls(urls);
        // A real drag sends this event first and drops only if it was accepted, so the lambda does
        // the same.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &event);
            accepted = event.isAccepted();
        }
        // The events only point to the data and do not own it, so it is deleted here, after the
        // last of them.
        delete mime;
        return accepted;
    };

    // A text file is refused as soon as it enters, before a drop could happen.
    QVERIFY(!drop({"notes.txt"}));
    QVERIFY(drop({"Grundriss EG.png"}));
    QCOMPARE(tab_texts(*w), QStringList{"Grundriss EG"});
    QVERIFY(w->project().modified); // a dropped plan is unsaved work

    CanvasView* sheet = w->get_active_canvas();
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    prompter_->file_answers = {path("dropped.vltc")};
    w->save_project();
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-2", SurfaceKind::Mur, 50, 0));

    // Cancelling gives up the whole drop: neither is the project opened nor the picture beside it
    // imported. The drop still counts as accepted, as the window did deal with it.
    prompter_->ask_answers = {CANCEL};
    QVERIFY(drop({"dropped.vltc", "Grundriss EG.png"}));
    QCOMPARE(int(w->project().surfaces.size()), 2);
    QCOMPARE(w->notebook()->count(), 1);

    prompter_->ask_answers = {DONT_SAVE};
    QVERIFY(drop({"dropped.vltc", "Grundriss EG.png"}));
    // One element is the saved state, so the project was opened first. The picture was then
    // imported into it, which gives the second tab of the same name.
    QCOMPARE(int(w->project().surfaces.size()), 1);
    QCOMPARE(tab_texts(*w), (QStringList{"Grundriss EG", "Grundriss EG"}));
}

void TestLifecycle::command_line_opens_files()
{
    {
        auto w = make_window();
        CanvasView* sheet = add_sheet(*w, "Rez");
        sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
        prompter_->file_answers = {path("Chalet.vltc")};
        w->save_project();
    }
    write_file(path("Coupe.png"), png_bytes({40, 30}));
    write_file(path("damaged.vltc"), R"({"name": "x", "plans": [)");
    write_file(path("notes.txt"), "text");

    // A project named relative to the folder the program starts in opens as the open command
    // opens it: title, tabs, the recent projects.
    auto w = make_started_window();
    prompter_->log.clear();
    // The current folder belongs to the whole process. It is put back before the first check,
    // because a failing check returns and would leave the later cases in the wrong folder.
    const QString start_folder = QDir::currentPath();
    QDir::setCurrent(files_.path());
    const bool opened = w->open_from_command_line({"Chalet.vltc"});
    QDir::setCurrent(start_folder);
    QVERIFY(opened);
    QVERIFY(prompter_->log.isEmpty());
    QCOMPARE(tab_texts(*w), QStringList{"Rez"});
    QCOMPARE(int(w->project().surfaces.size()), 1);
    QVERIFY2(w->windowTitle().endsWith(QString::fromUtf8(" — Chalet")), qPrintable(w->windowTitle()));
    // The list keeps the full path although the argument was relative, as the folder may differ at
    // the next start.
    QCOMPARE(recent_projects(w->settings()).value(0), QDir::toNativeSeparators(path("Chalet.vltc")));

    // A damaged project: the error box, and the window stays with its empty project.
    w = make_started_window();
    prompter_->log.clear();
    const QString title = w->windowTitle();
    // The result is false when nothing could be opened.
    QVERIFY(!w->open_from_command_line({path("damaged.vltc")}));
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "error"));
    QVERIFY2(prompter_->log[0].text.contains(path("damaged.vltc")), qPrintable(prompter_->log[0].text));
    QVERIFY(w->project().surfaces.empty() && w->project().plan_order.isEmpty());
    QCOMPARE(w->windowTitle(), title);

    // A plan is imported as a dropped one; what is missing or neither is named in one box.
    prompter_->log.clear();
    // Something that starts with a dash is taken for an option and passed over without a message.
    // One usable file among the four is enough for the result to be true.
    QVERIFY(w->open_from_command_line({"-geometry-like", path("Coupe.png"), path("absent.vltc"),
                                       path("notes.txt")}));
    QCOMPARE(tab_texts(*w), QStringList{"Coupe"});
    QCOMPARE(prompter_->log.size(), 1);
    // One line for each file that could not be used, in the order of the arguments, with separate
    // wordings for a missing file and for one of the wrong kind.
    QCOMPARE(prompter_->log[0].text,
             veltrac::tr("fr", "recent_missing",
                         {{"path", QDir::toNativeSeparators(path("absent.vltc"))}})
                 + "\n"
                 + veltrac::tr("fr", "command_line_unusable",
                               {{"file", QDir::toNativeSeparators(path("notes.txt"))}}));

    // A launcher's file URL; the unsaved sheet is asked about first.
    prompter_->log.clear();
    prompter_->ask_answers = {DONT_SAVE};
    // Desktop launchers may pass a file as a URL. The imported Coupe is unsaved work, which is why
    // the question comes up.
    QVERIFY(w->open_from_command_line({QUrl::fromLocalFile(path("Chalet.vltc")).toString()}));
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(tab_texts(*w), QStringList{"Rez"});
}

// ---- exports ----

void TestLifecycle::xml_export()
{
    auto w = make_window();
    w->export_xml();
    QCOMPARE(prompter_->log.size(), 1); // refused before any dialog
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
    QCOMPARE(prompter_->log[0].text, veltrac::tr("fr", "no_surface_export"));
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "export_xml"));

    CanvasView* sheet = add_sheet(*w, "A");
    sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    // The save gives the project its name, from which the export takes the one it suggests.
    prompter_->file_answers = {path("Maison.vltc")};
    w->save_project();
    prompter_->log.clear();
    prompter_->file_answers = {path("cecb")};
    prompter_->ask_answers = {1}; // the problems listed before the export: export anyway
    w->export_xml();
    // The order of the prompts is part of the behaviour: the problems come before the file dialog,
    // so that the user can turn back without having chosen a name.
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "plausibility_title"));
    QCOMPARE(prompter_->log[1].title, QStringLiteral("Exporter vers CECB (.xml)"));
    QCOMPARE(prompter_->log[1].text, QStringLiteral("CECB XML (*.xml)"));
    QCOMPARE(QFileInfo(prompter_->log[1].suggested_name).fileName(), QStringLiteral("Maison.xml"));
    QCOMPARE(prompter_->log[2].kind, QStringLiteral("inform"));
    QCOMPARE(prompter_->log[2].text, veltrac::tr("fr", "export_xml_success"));

    // Also shows that .xml was added to the name chosen without an extension. Reading on to the
    // end makes the reader report any error in the form of the document.
    QXmlStreamReader xml(read_all(path("cecb.xml")));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("SIARecord"));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    prompter_->log.clear();
    prompter_->ask_answers = {1};
    w->export_xml(); // file dialog cancelled: nothing more
    // The question and the cancelled dialog, with no success box after them.
    QCOMPARE(prompter_->log.size(), 2);
}

void TestLifecycle::word_export()
{
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    CanvasView* a = add_sheet(*w, "Plan A");
    a->add_element_to_project(element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    add_sheet(*w, "Plan B");
    w->notebook()->setCurrentIndex(0);

    prompter_->file_answers = {path("annexe")};
    // Nothing queued runs while the annex is made: a command typed meanwhile (Ctrl+N) would
    // replace the project under it.
    bool exporting = true, ran = false, ran_inside = false;
    QTimer::singleShot(0, w.get(), [&] {
        ran = true;
        ran_inside = exporting;
    });
    w->export_word();
    exporting = false;
    // Only here does the event loop turn and the timer fire. Without this check, a timer that
    // never ran would pass as one that waited.
    QTRY_VERIFY(ran);
    QVERIFY(!ran_inside);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "export_word_title"));
    QCOMPARE(prompter_->log[0].text, QStringLiteral("Document Word (*.docx)"));
    QCOMPARE(prompter_->log.last().kind, QStringLiteral("inform"));
    QCOMPARE(prompter_->log.last().text, veltrac::tr("fr", "export_word_success"));
    const QByteArray docx = read_all(path("annexe.docx"));
    QVERIFY(docx.startsWith("PK"));
    // Names inside a ZIP archive are not compressed, so a search of the bytes finds them. Two
    // sheets give two pictures and no third.
    QVERIFY(docx.contains("word/media/image2.png") && !docx.contains("word/media/image3.png"));
    QCOMPARE(w->notebook()->currentIndex(), 0); // drawn off-screen: the tabs stay as they were
}

void TestLifecycle::spreadsheet_export()
{
    auto w = make_window();
    CanvasView* a = add_sheet(*w, "Plan A");
    a->add_element_to_project(element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    prompter_->file_answers = {path("tableau")};
    w->export_xlsx();
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "export_xlsx_title"));
    // Two formats in one dialog. The extension of the chosen name decides which one is written,
    // with .xlsx added if there is none.
    QCOMPARE(prompter_->log[0].text, QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    QCOMPARE(prompter_->log.last().text, veltrac::tr("fr", "export_xlsx_success"));
    QVERIFY(read_all(path("tableau.xlsx")).startsWith("PK"));

    // Named .csv, the family table is written as text.
    prompter_->file_answers = {path("tableau.csv")};
    w->export_xlsx();
    // The fields are separated by semicolons, so the code appears between two of them.
    QVERIFY(read_all(path("tableau.csv")).contains(";Mu-1;"));

    prompter_->log.clear();
    // The folder does not exist, and the export reports this and does not create it.
    prompter_->file_answers = {path("absent/tableau.xlsx")};
    w->export_xlsx();
    QCOMPARE(prompter_->log.last().kind, QStringLiteral("warn"));
    QVERIFY(prompter_->log.last().text.startsWith(veltrac::tr("fr", "export_xlsx_error")));
}

void TestLifecycle::facade_orientation_of_a_sheet()
{
    auto w = make_window();
    CanvasView* sheet = add_sheet(*w, "Façade");
    Surface facing_south = element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0);
    Surface facing_west = element(sheet->plan_id(), "Mu-2", SurfaceKind::Mur, 50, 0);
    facing_west.orientation = Orientation::West;
    Surface free_window = element(sheet->plan_id(), "Fe-1", SurfaceKind::Ouverture, 100, 0);
    // An opening without an orientation counts as not facing the sheet's way, so it is part of the
    // question and of the change.
    free_window.orientation.reset();
    for (const Surface& s : {facing_south, facing_west, free_window})
        sheet->add_element_to_project(s);
    // Looks the element up by its id on each call. The local copies keep the orientation they were
    // built with and do not follow the project.
    const auto orientation_of = [&](const Surface& s) {
        return w->project().get_surface_by_id(s.id)->orientation;
    };

    // The tab menu offers none and the eight orientations, the sheet's own one checked.
    w->_on_tab_right_click(w->notebook()->tabBar()->tabRect(w->notebook()->indexOf(sheet)).center());
    QVERIFY(w->tabs().menu());
    auto* entry = w->tabs().menu()->findChild<QAction*>("facade_orientation");
    QVERIFY(entry && entry->menu());
    // The eight orientations and the entry for none make nine.
    QCOMPARE(entry->menu()->actions().size(), 9);
    QVERIFY(w->tabs().menu()->findChild<QAction*>("facade_none")->isChecked());
    w->tabs().menu()->close();

    // Kept as they are: the sheet faces south, its elements keep theirs.
    prompter_->log.clear();
    prompter_->ask_answers = {0};
    w->tabs().set_facade_orientation(sheet, Orientation::South);
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "facade_orientation_apply_title"));
    // The number counts the elements that would change: the one facing west and the opening
    // without an orientation. The wall already facing south is left out.
    QVERIFY2(prompter_->log[0].text.startsWith("2 "), qPrintable(prompter_->log[0].text));
    QCOMPARE(sheet->plan()->facade_orientation, Orientation::South);
    QCOMPARE(orientation_of(facing_west), Orientation::West);
    // Even with the elements kept, the orientation of the sheet itself is unsaved work.
    QVERIFY(w->project().modified);

    // Applied: every wall and opening of the sheet faces east, in one undo step.
    prompter_->ask_answers = {1};
    w->tabs().set_facade_orientation(sheet, Orientation::East);
    for (const Surface& s : {facing_south, facing_west, free_window})
        QCOMPARE(orientation_of(s), Orientation::East);
    // One undo takes back the sheet and its elements together, to the state after the first
    // question: the sheet facing south and the elements as they were.
    w->undo();
    QCOMPARE(w->project().plans.find(sheet->plan_id())->facade_orientation, Orientation::South);
    QCOMPARE(orientation_of(facing_west), Orientation::West);
    QCOMPARE(orientation_of(facing_south), Orientation::South);

    // Nothing to ask when no element faces another way, or for none.
    prompter_->log.clear();
    w->tabs().set_facade_orientation(sheet, std::nullopt);
    QVERIFY(prompter_->log.isEmpty());
    QCOMPARE(w->project().plans.find(sheet->plan_id())->facade_orientation, std::nullopt);
}

// ---- sidebar ----

void TestLifecycle::sidebar_follows_tabs_and_routes_to_canvases()
{
    auto w = make_window();
    Sidebar* sidebar = w->sidebar();
    QVERIFY(sidebar);
    // The sidebar has to sit in the slot the window keeps for it, and the fixed width below is
    // what the layout counts on.
    QCOMPARE(sidebar->parentWidget(), w->sidebar_slot());
    QCOMPARE(sidebar->width(), 320);
    QCOMPARE(sidebar->findChild<QPushButton*>("delete_button")->property("role").toString(),
             QStringLiteral("primary")); // styled by the theme like the toolbar
    QVERIFY(!sidebar->canvas()); // the home tab

    CanvasView* a = add_sheet(*w, "A");
    CanvasView* b = add_sheet(*w, "B");
    QCOMPARE(sidebar->canvas(), std::optional<QString>(b->plan_id()));
    sidebar->set_mode("polygon");
    QCOMPARE(b->state().draw_mode, QStringLiteral("polygon"));
    w->notebook()->setCurrentWidget(a);
    QCOMPARE(sidebar->canvas(), std::optional<QString>(a->plan_id()));
    // The mode was chosen while B was active. It belongs to the sidebar and is handed to whichever
    // sheet becomes active.
    QCOMPARE(a->state().draw_mode, QStringLiteral("polygon"));

    const Surface wall = element(a->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0);
    a->add_element_to_project(wall);
    QVERIFY(sidebar->inventory().lines().join('\n').contains("Mu-1"));
    // Moves away from the element's sheet, so that the selection below has to switch the tab by
    // itself.
    w->notebook()->setCurrentWidget(b);
    sidebar->select_element(wall.id); // switches to the element's sheet and selects it there
    QCOMPARE(w->get_active_canvas(), a);
    QCOMPARE(a->selection().selected_element(), std::optional<QString>(wall.id));
    // An unknown sheet is refused by the result, without a change of tab.
    QVERIFY(!w->sidebar_link().show_plan_tab("no such plan"));

    // The blank-sheet button goes through the window.
    const int tabs = w->notebook()->count();
    // Queued for the question about the sheet's name, which the button raises before the sheet is
    // made.
    prompter_->text_answers = {QStringLiteral("Coupe")};
    w->findChild<QPushButton*>("blank_button")->click();
    QCOMPARE(w->notebook()->count(), tabs + 1);
    // Tabs count from zero, so the old number of tabs is the position of the one just added at the
    // end.
    QCOMPARE(w->notebook()->tabText(tabs), QStringLiteral("Coupe"));
}

// ---- update ----

void TestLifecycle::accepted_update_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QList<int>>("answers"); // update question, then the unsaved question
    QTest::addColumn<bool>("started");
    // ANNULER at the second question calls off the update already agreed to, as starting the
    // installer would close the window.
    QTest::newRow("unsaved, ANNULER") << true << QList<int>{0, CANCEL} << false;
    QTest::newRow("unsaved, NE PAS ENREGISTRER") << true << QList<int>{0, DONT_SAVE} << true;
    QTest::newRow("saved, accepted") << false << QList<int>{0} << true;
    // Declining ends the matter at once. The sheet is unsaved, yet the second question is not
    // asked.
    QTest::newRow("declined") << true << QList<int>{1} << false;
}

void TestLifecycle::accepted_update()
{
    QFETCH(bool, unsaved);
    QFETCH(QList<int>, answers);
    QFETCH(bool, started);

    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (unsaved) {
        CanvasView* sheet = add_sheet(*w, "A");
        sheet->add_element_to_project(element(sheet->plan_id(), "Mu-1", SurfaceKind::Mur, 0, 0));
    }
    FakeUpdates fake;
    // Stands in for the part of the window that starts a check. The services answer at once, so
    // the check runs to its end inside check_update, before the session is returned.
    w->set_update_runner([&fake](const QString& lang, const UpdateUi& ui, UpdateChecker::Done done) {
        auto checker = fake.checker(lang, ui);
        checker->check_update(std::move(done));
        return std::unique_ptr<UpdateSession>(std::move(checker));
    });
    prompter_->ask_answers = answers;
    w->check_updates_once_per_day();

    QCOMPARE(fake.started.size(), started ? 1 : 0);
    // Starting the installer closes the window; in the other rows it stays open.
    QCOMPARE(w->isVisible(), !started);
    // Every queued answer belongs to one prompt, so equal numbers mean that no question was left
    // out and no further box appeared.
    QCOMPARE(prompter_->log.size(), answers.size());
    if (answers.size() > 1)
        QCOMPARE(prompter_->log[1].title, ASK_TITLE);
    // Ending for the installer leaves the event loops of this process usable.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    QCOMPARE(loop.exec(), 0);
}

// The download runs alongside the window; closing the window aborts it: nothing is started,
// the partial file goes, and the program's event loops stay usable.
void TestLifecycle::closing_during_update_download_aborts_it()
{
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FakeUpdates fake;
    fake.hold = true;
    // Stays empty unless the checker reports an outcome. An aborted download must not report one,
    // as its window is going away.
    std::optional<UpdateOutcome> told;
    w->set_update_runner([&](const QString& lang, const UpdateUi& ui, UpdateChecker::Done done) {
        auto checker = fake.checker(lang, ui);
        // Notes the outcome and passes it on, so the window behaves as it would without the test
        // listening.
        checker->check_update([&told, done](UpdateOutcome outcome) {
            told = outcome;
            done(outcome);
        });
        return std::unique_ptr<UpdateSession>(std::move(checker));
    });
    prompter_->ask_answers = {0}; // install
    w->check_updates_once_per_day();
    // The waiting callback proves that the download has begun and is not finished. The checks on
    // closing mean something only from this state.
    QVERIFY(fake.held);
    QVERIFY(QFile::exists(fake.held_file));
    QVERIFY(!told);
    QVERIFY(w->isVisible()); // the window goes on meanwhile

    // Nothing is drawn in the project, so closing raises no question and only the download is at
    // stake.
    QVERIFY(w->close());
    QCOMPARE(fake.aborted, 1);
    QVERIFY(!fake.held);
    // The bytes already received go with the download, so no half installer stays on the disk.
    QVERIFY(!QFile::exists(fake.held_file));
    QVERIFY(fake.started.isEmpty());
    QVERIFY(!told);
    QCOMPARE(prompter_->log.size(), 1); // the question, no error box
    // Destroyed here, while the fake services and `told` still exist, so that anything the session
    // does in ending finds them. The loop below then runs without a window.
    w.reset();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    QCOMPARE(loop.exec(), 0);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
