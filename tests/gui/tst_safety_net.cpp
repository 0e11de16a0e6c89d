/*
 * Drives a real main window with scripted answers and checks what its safety net leaves on disk
 * and shows on screen: recovery copies, the recent-projects menu and the status bar. The tests
 * change the project directly, then look at files, labels or the prompter's log. A crash or a
 * later run is played by destroying one window and starting another on the same application data
 * folder. Answers must be queued before the call that asks for them. Recovery folder and settings
 * are reset before each test and data row, so no copy leaks into the next.
 */
#include "canvas_view.h"
#include "config.h"
#include "i18n.h"
#include "main_window.h"
#include "recent_projects.h"
#include "recovery.h"
#include "safety_net.h"
#include "serialization.h"
#include "window_fixture.h"

#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

using namespace veltrac;
using namespace std::chrono_literals;

namespace {

// An element the recovery tests look for after a restore.
void add_wall(MainWindow& w, const QString& code)
{
    Surface s;
    s.code = code;
    Geometry g;
    // The active plan id is dereferenced unchecked, so a sheet must have been added before this is
    // called.
    g.source = *w.project().active_plan_id;
    g.type = QStringLiteral("polygon");
    // The status bar test relies on the last vertex, (100, 50), as its snapping target; moving it
    // changes the numbers expected there.
    g.points = {Point{0, 0}, Point{100, 0}, Point{100, 50}};
    s.geometry = g;
    w.project().surfaces.push_back(s);
    // Comes after the push_back, so that the state the window takes note of already holds the new
    // wall.
    w._push_undo();
}

} // namespace

// QObject has to stay the first base, because moc requires it when a class has several. A slot
// whose name ends in _data supplies the rows for the test of the same name.
class TestSafetyNet : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void copy_follows_changes_and_goes_on_save_and_close();
    void offered_at_start_data();
    void offered_at_start();
    void damaged_files_at_start();
    void terminating_signal_writes_the_copy();
    void recent_menu_order_limit_missing_and_persistence();
    void status_bar_texts();
    void calibration_clears_the_warning_data();
    void calibration_clears_the_warning();

private:
    // The answers go in before the window starts, because the recovery question is asked during
    // start-up, before the caller has the window in hand.
    std::unique_ptr<MainWindow> make_window(QList<int> answers = {})
    {
        return make_started_window(std::move(answers));
    }
    QString folder() const { return appdata_.filePath("Veltrac/recovery"); }
    QStringList copies() const
    {
        return QDir(folder()).entryList({QString("*") + RECOVERY_SUFFIX}, QDir::Files);
    }

    // Project files go here, outside the recovery folder, so init() does not remove them; the
    // directory is deleted with the test object.
    QTemporaryDir files_;
};

void TestSafetyNet::initTestCase()
{
    QString error;
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

void TestSafetyNet::init()
{
    // Qt Test runs this before each data row too. Without it, the copy left by the "closed without
    // a choice" row could be offered again at a later start.
    QDir(folder()).removeRecursively();
    reset_settings();
}

void TestSafetyNet::copy_follows_changes_and_goes_on_save_and_close()
{
    auto w = make_window();
    SafetyNet& net = w->safety_net();
    // Time passes only when the test says so; the net's timer still consults the schedule.
    qint64 now = 0;
    net.schedule().set_clock([&now] { return now; });
    net.set_autosave_interval(40ms);
    // Moves the fake clock on by 150 and runs a tick by hand, so a due copy does not depend on how
    // fast the machine is.
    const auto later = [&] {
        now += 150;
        net._autosave_tick();
    };
    later();
    QVERIFY(!QFile::exists(net.recovery_path())); // nothing to protect yet
    w->add_plan_blank(Plan("Rez"));
    later();
    QTRY_VERIFY(QFile::exists(net.recovery_path())); // a new sheet is work to protect

    add_wall(*w, "Mu-1");
    later();
    QString error;
    // Waits for a write in progress before reading. -1 means the copy could not be loaded, which
    // keeps it apart from 0, a readable copy without surfaces.
    const auto copied = [&] {
        net.wait_for_pending_write();
        const std::optional<Project> copy = load_recovery_project(net.recovery_path(), &error);
        return copy ? int(copy->surfaces.size()) : -1;
    };
    // QTRY_COMPARE calls copied() again at each poll, so the file is reloaded until the wall is in
    // it or the time runs out.
    QTRY_COMPARE(copied(), 1);

    // Later changes reach the copy too.
    add_wall(*w, "Mu-2");
    later();
    QTRY_VERIFY(load_recovery_project(net.recovery_path(), &error)->surfaces.size() == 2);

    // A clean save removes it and lists the file; an unmodified project writes none.
    const QString saved = files_.filePath("Maison.vltc");
    prompter_->file_answers << saved;
    w->save_project();
    QVERIFY(!w->project().modified);
    // A plain check without retries: the copy has to be gone by the time save_project() returns.
    QVERIFY(!QFile::exists(net.recovery_path()));
    QCOMPARE(recent_projects(w->settings()).value(0), QDir::toNativeSeparators(saved));
    later();
    QVERIFY(!QFile::exists(net.recovery_path()));

    // A new project removes it as well (after the unsaved question: don't save).
    add_wall(*w, "Mu-3");
    later();
    QTRY_VERIFY(QFile::exists(net.recovery_path()));
    prompter_->ask_answers << 1;
    w->new_project();
    QVERIFY(w->project().surfaces.empty());
    QVERIFY(!QFile::exists(net.recovery_path()));
    // add_wall() needs an active sheet again after the project was replaced.
    w->add_plan_blank(Plan("Rez"));

    // And so does a normal close.
    add_wall(*w, "Mu-4");
    later();
    QTRY_VERIFY(QFile::exists(net.recovery_path()));
    const QString path = net.recovery_path();
    w->show();
    QVERIFY(w->close());
    QVERIFY(!QFile::exists(path));
}

void TestSafetyNet::offered_at_start_data()
{
    // The answer is the index of the button chosen, 0 for restore and 1 for discard; -1 stands for
    // no choice, the one row where the old copy must survive for another start.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("old_copy_left");
    QTest::newRow("restore") << 0 << true << false;
    QTest::newRow("discard") << 1 << false << false;
    QTest::newRow("closed without a choice") << -1 << false << true;
}

void TestSafetyNet::offered_at_start()
{
    QFETCH(int, answer);
    QFETCH(bool, restored);
    QFETCH(bool, old_copy_left);
    const QString original = files_.filePath("Chalet.vltc");
    QString old_copy;
    {
        // A session that ends without a normal close (the process dies): its copy stays.
        auto crashed = make_window();
        crashed->add_plan_blank(Plan("Rez"));
        add_wall(*crashed, "Mu-1");
        add_wall(*crashed, "Fe-1");
        // Sets the path without writing a project there; the question takes the name "Chalet" from
        // it, and a restore must bring the path back.
        crashed->set_project_filepath(original);
        // Writes at once, without waiting for the autosave schedule.
        QVERIFY(crashed->safety_net().write_copy_now());
        old_copy = crashed->safety_net().recovery_path();
    }
    QVERIFY(QFile::exists(old_copy));

    auto w = make_window({answer});
    QCOMPARE(prompter_->log.size(), 1);
    const auto& asked = prompter_->log[0];
    QCOMPARE(asked.title, veltrac::tr("fr", "recovery_title"));
    QVERIFY(asked.text.contains("« Chalet »"));
    QCOMPARE(asked.buttons, (QStringList{veltrac::tr("fr", "recovery_restore"),
                                         veltrac::tr("fr", "recovery_discard")}));
    QCOMPARE(QFile::exists(old_copy), old_copy_left);
    if (restored) {
        QCOMPARE(w->project().surfaces.size(), size_t(2));
        QCOMPARE(w->project().surfaces[1].code, QStringLiteral("Fe-1"));
        // Restored work has not been saved to its project file, so it must count as modified and
        // the title must carry the star.
        QVERIFY(w->project().modified);
        QCOMPARE(w->project_filepath(), std::optional<QString>(original));
        QVERIFY(w->windowTitle().endsWith("Chalet *"));
        QCOMPARE(w->notebook()->tabText(0), QStringLiteral("Rez"));
        // The restored work is already in this session's own copy.
        QVERIFY(QFile::exists(w->safety_net().recovery_path()));
    } else {
        QVERIFY(w->project().surfaces.empty());
        QVERIFY(!w->project().modified);
    }
    w->show();
    w->close();
}

// Nesting that once overflowed the stack at every start, in the settings and in a copy: the
// window starts with the defaults, says once that the copy was set aside, and then never again.
void TestSafetyNet::damaged_files_at_start()
{
    // init() removed the folder and no window has run yet to create it.
    QVERIFY(QDir().mkpath(folder()));
    // 200 * 1024 gives 204,800 opening brackets, none closed: a parser that recurses per level
    // would go that deep.
    const QByteArray nested(200 * 1024, '[');
    const QString settings = appdata_.filePath("Veltrac/config.json");
    const QString copy = folder() + "/session-crashed" + RECOVERY_SUFFIX;
    for (const QString& path : {settings, copy}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(nested);
    }
    {
        auto w = make_window();
        QCOMPARE(w->language(), QStringLiteral("fr"));
        QCOMPARE(prompter_->log.size(), 1);
        QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
        // Compares the first line of the translated message; the file name is checked separately
        // below.
        QVERIFY(prompter_->log[0].text.startsWith(
            veltrac::tr("fr", "recovery_damaged").section('\n', 0, 0)));
        QVERIFY(prompter_->log[0].text.contains("session-crashed"));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(copy + DAMAGED_RECOVERY_SUFFIX));
    }
    // The log belongs to the newest window's prompter, so an empty one means this second start had
    // nothing to say: the damaged copy was renamed by the first.
    auto again = make_window();
    QVERIFY(prompter_->log.isEmpty());
}

void TestSafetyNet::terminating_signal_writes_the_copy()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals only");
#else
    auto w = make_window();
    int ended_with = 0;
    // Records the signal number in place of a real ending, so the test can go on and inspect the
    // copy. It must be set before the signal is sent.
    w->safety_net().on_terminate = [&ended_with](int s) { ended_with = s; };
    w->add_plan_blank(Plan("Rez"));
    add_wall(*w, "Mu-1");
    // No copy exists before the signal, so the one found afterwards comes from handling it.
    QVERIFY(!QFile::exists(w->safety_net().recovery_path()));
    ::kill(::getpid(), SIGTERM);
    // The polling runs the event loop, which gives the window the chance to act on the signal
    // outside the handler.
    QTRY_COMPARE(ended_with, SIGTERM);
    QString error;
    QVERIFY2(load_recovery_project(w->safety_net().recovery_path(), &error), qPrintable(error));
#endif
}

void TestSafetyNet::recent_menu_order_limit_missing_and_persistence()
{
    QStringList paths;
    {
        auto w = make_window();
        w->add_plan_blank(Plan("Rez"));
        // paths[i - 1] holds Pi, and each save takes the next queued name, so P10 ends up the most
        // recent.
        for (int i = 1; i <= 10; ++i) {
            paths << files_.filePath(QString("P%1.vltc").arg(i));
            prompter_->file_answers << paths.last();
            w->save_project();
        }
        QFile::remove(paths[8]); // P9 moved away
        QMenu* menu = w->safety_net().recent_menu();
        // Rebuilt by hand because the menu is never opened here, and P9 was deleted after the last
        // save.
        w->safety_net()._rebuild_recent_menu();
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), RECENT_PROJECTS_LIMIT);
        QVERIFY(actions[0]->text().startsWith("P10"));
        // Newest first, index k shows P(10 - k): 7 gives P3. The missing P9 keeps its place at
        // index 1.
        QVERIFY(actions[7]->text().startsWith("P3"));
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(!actions[1]->isEnabled()); // greyed out
        // The text before the first placeholder is enough, since the rest depends on the path
        // filled in.
        QVERIFY(actions[1]->toolTip().contains(veltrac::tr("fr", "recent_missing").section('{', 0, 0)));

        // Opening an entry brings the project in and moves it to the front.
        w->add_plan_blank(Plan("Autre"));
        actions[4]->trigger(); // P6
        QCOMPARE(w->project_filepath(), std::optional<QString>(QDir::toNativeSeparators(paths[5])));
        QVERIFY(!w->project().modified);
        // One tab, as P6 was saved with "Rez" alone: the "Autre" sheet was replaced, not merged.
        QCOMPARE(w->notebook()->count(), 1);
        // The actions are fetched again because the earlier list dates from before the move to the
        // front.
        QVERIFY(menu->actions()[0]->text().startsWith("P6"));
    }
    // Kept in the settings file for the next run.
    auto w = make_window();
    const QStringList stored = recent_projects(w->settings());
    QCOMPARE(stored.size(), RECENT_PROJECTS_LIMIT);
    QCOMPARE(stored[0], QDir::toNativeSeparators(paths[5]));
    QCOMPARE(stored[1], QDir::toNativeSeparators(paths[9]));
    QCOMPARE(w->safety_net().recent_button()->text(), veltrac::tr("fr", "recent_projects"));
    w->_set_language("de");
    QCOMPARE(w->safety_net().recent_button()->text(), veltrac::tr("de", "recent_projects"));
}

void TestSafetyNet::status_bar_texts()
{
    auto w = make_window();
    w->resize(1000, 700);
    w->show();
    // isVisible() is true only once the parent windows are shown, and the mouse moves need a view
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    SafetyNet& net = w->safety_net();
    QVERIFY(net.scale_label()->text().isEmpty()); // home tab

    w->add_plan_blank(Plan("Rez"));
    CanvasView* canvas = w->get_active_canvas();
    // Scale 2 with offsets 40 and 20: view pixel (240, 120) becomes (240 - 40) / 2 = 100 and (120
    // - 20) / 2 = 50. At 0.01 m per pixel that reads 1.00 m and 0.50 m.
    canvas->set_view(ViewTransform{2.0, 40.0, 20.0});
    QTest::mouseMove(canvas->viewport(), QPoint(240, 120)); // world (100, 50)
    QTRY_COMPARE(net.position_label()->text(), QStringLiteral("x = 1.00 m   y = 0.50 m"));
    QCOMPARE(net.scale_label()->text(), QStringLiteral("1 px = 0.010 m"));
    QVERIFY(net.warning_label()->isVisible());
    QCOMPARE(net.warning_label()->text(), veltrac::tr("fr", "status_uncalibrated"));
    QVERIFY(net.snap_label()->text().isEmpty());

    // A calibration in this run, and the pointer near an element's vertex.
    canvas->plan()->scale_m_per_pixel = 0.02;
    add_wall(*w, "Mu-1"); // vertex at world (100, 50)
    // The wall and the scale were written straight into the model, so the canvas has to be redrawn
    // before the pointer can meet the vertex.
    canvas->redraw_all();
    // The pointer is 2 by 1 view pixels from the vertex, near enough to snap. The position shown
    // stays the pointer's own: 101 * 0.02 = 2.02 m, not the vertex's 2.00 m.
    QTest::mouseMove(canvas->viewport(), QPoint(242, 121)); // world (101, 50.5)
    QTRY_COMPARE(net.position_label()->text(), QStringLiteral("x = 2.02 m   y = 1.01 m"));
    QCOMPARE(net.scale_label()->text(), QStringLiteral("1 px = 0.020 m"));
    QVERIFY(!net.warning_label()->isVisible());
    QCOMPARE(net.snap_label()->text(), QStringLiteral("Accrochage : sommet d’élément"));

    w->_set_language("it");
    // The pointer has not moved since, so the language change itself must rewrite the label.
    QCOMPARE(net.snap_label()->text(), QStringLiteral("Aggancio: vertice di un elemento"));
    // Cleared so that closing has no unsaved work to ask about.
    w->project().modified = false;
    w->close();
}

void TestSafetyNet::calibration_clears_the_warning_data()
{
    QTest::addColumn<QString>("metres");
    QTest::addColumn<QString>("scale");
    QTest::newRow("another scale") << "7.5" << "1 px = 0.015 m";
    // The line clicked is 500 pixels long, so 7.5 m gives 0.015 and 5 m gives 0.010, the same as
    // the default. This row shows that the warning depends on a calibration having been made, not
    // on the value differing.
    QTest::newRow("exactly the default") << "5" << "1 px = 0.010 m";
}

void TestSafetyNet::calibration_clears_the_warning()
{
    QFETCH(QString, metres);
    QFETCH(QString, scale);
    auto w = make_window();
    w->resize(1000, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->add_plan_blank(Plan("Rez"));
    CanvasView* canvas = w->get_active_canvas();
    // At scale 1 without offset, view pixels equal sheet pixels, which keeps the clicked length at
    // 600 - 100 = 500.
    canvas->set_view(ViewTransform{1.0, 0.0, 0.0});
    QTest::mouseMove(canvas->viewport(), QPoint(100, 100));
    // Seen first, so that its absence at the end proves the calibration cleared it.
    QTRY_VERIFY(w->safety_net().warning_label()->isVisible());

    // Queued before the clicks, because the length is asked for while they are being handled.
    prompter_->text_answers << metres;
    canvas->tools().set_draw_mode(QStringLiteral("calibrate"));
    for (QPoint p : {QPoint(100, 100), QPoint(600, 100)}) {
        QTest::mouseMove(canvas->viewport(), p);
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, {}, p);
    }
    QTRY_COMPARE(w->safety_net().scale_label()->text(), scale);
    QVERIFY(!w->safety_net().warning_label()->isVisible());
    w->close();
}

// Supplies main() with a QApplication, which the widgets need; the moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSafetyNet)
#include "tst_safety_net.moc"
