/*
 * Checks the recovery copies that protect unsaved work: how they are written and read, which ones
 * are offered at start-up and when the next one is due. bytes_of turns a sample project into the
 * bytes of a copy, write_recovery_copy stores them, and the read functions give back either the
 * header information or the whole project. RecoverySession owns a copy's path and a lock, and
 * recovery_copies_to_offer uses that lock to tell a running window from a dead one. Two tests fork
 * a child process to get a writer that really dies, so they are skipped where fork does not exist.
 */
#include "recovery.h"
#include "serialization.h"
#include "../test_files.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace veltrac;
using veltrac::test::write_file;

namespace {

// The number of surfaces serves as a marker: the killed-writer test tells its small project from
// its big one by finding 1 or 200 of them. Surface i, counted from 0, gets the area 1.5 * i, so
// sample_project(3) has the areas 0, 1.5 and 3.
Project sample_project(int elements)
{
    Project p(QStringLiteral("Chalet"));
    Plan plan(QStringLiteral("Rez"));
    plan.id = QStringLiteral("plan-a");
    plan.image_data = QByteArray(4096, 'A');
    p.plans.insert(plan);
    p.plan_order = {plan.id};
    for (int i = 0; i < elements; ++i) {
        Surface s;
        s.code = QStringLiteral("Mu-%1").arg(i + 1);
        s.area_gross = 1.5 * i;
        Geometry g;
        g.source = plan.id;
        g.type = QStringLiteral("polygon");
        g.points = {Point{0, 0}, Point{double(i), 0}, Point{double(i), 10}};
        s.geometry = g;
        p.surfaces.push_back(s);
    }
    return p;
}

// Takes the same two steps for each copy: the project becomes a record, then recovery_bytes adds
// the original path and the time. An empty original stands for a project that was never saved. The
// record is held in a local so that its document stays alive during the second call.
QByteArray bytes_of(const Project& p, const std::optional<QString>& original,
                    const QDateTime& when = QDateTime::currentDateTimeUtc())
{
    const ProjectRecord rec = project_to_dict(p);
    return recovery_bytes(rec.doc, original, when);
}

void set_mtime(const QString& path, const QDateTime& when)
{
    // setFileTime needs an open file. ReadWrite keeps the content, where WriteOnly alone would
    // empty it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void folder_is_beside_the_settings()
    {
        QCOMPARE(recovery_folder(QStringLiteral("/data/Veltrac/config.json")),
                 QStringLiteral("/data/Veltrac/recovery"));
        // The call without an argument takes its base folder from APPDATA. The variable is removed
        // afterwards so that later tests do not see it.
        qputenv("APPDATA", "/somewhere/AppData");
        QCOMPARE(recovery_folder(), QStringLiteral("/somewhere/AppData/Veltrac/recovery"));
        qunsetenv("APPDATA");
    }

    void copy_round_trip()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the write has to create it as well.
        const QString path = dir.filePath(QStringLiteral("sub/a") + RECOVERY_SUFFIX);
        const Project p = sample_project(3);
        // The 250 milliseconds matter: the comparison with written_at below fails if the copy
        // stores whole seconds.
        const QDateTime when = QDateTime::fromString("2026-03-01T10:00:00.250Z", Qt::ISODateWithMs);
        QString error;
        QVERIFY(write_recovery_copy(path, bytes_of(p, "/projets/Maison.vltc", when), &error));
#ifdef Q_OS_UNIX
        // The mask 0x0077 picks the permission bits of group and others. An empty result means
        // that the new folder is open to its owner alone.
        QCOMPARE(QFile::permissions(dir.filePath("sub")) & 0x0077, QFileDevice::Permissions());
#endif

        const std::optional<RecoveryCopy> info = read_recovery_info(path, &error);
        QVERIFY2(info, qPrintable(error));
        QCOMPARE(info->original_path, std::optional<QString>("/projets/Maison.vltc"));
        QCOMPARE(info->written_at, when);
        QCOMPARE(info->project_name, QStringLiteral("Chalet"));

        std::optional<Project> back = load_recovery_project(path, &error);
        QVERIFY2(back, qPrintable(error));
        // A recovered project comes back marked as modified, since its content is not in a project
        // file yet.
        QVERIFY(back->modified);
        QCOMPARE(back->name, p.name);
        QCOMPARE(back->surfaces.size(), p.surfaces.size());
        QCOMPARE(back->surfaces[2].geometry->points, p.surfaces[2].geometry->points);
        QCOMPARE(*back->plans.find("plan-a")->image_data, *p.plans.find("plan-a")->image_data);

        // A project never saved has no original path.
        QVERIFY(write_recovery_copy(path, bytes_of(p, std::nullopt), &error));
        // The second write went to the same path, so this also shows that a copy replaces the one
        // before it.
        QCOMPARE(read_recovery_info(path, &error)->original_path, std::nullopt);
    }

    void damaged_copies_are_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The image text alone has 4096 characters, so 200 bytes end well inside the document.
        QTest::newRow("truncated") << bytes_of(sample_project(2), std::nullopt).left(200);
        // Valid JSON and a valid project, but without the recovery wrapper, so it must not pass
        // for a copy.
        QTest::newRow("a plain project file") << project_to_json(sample_project(1));
        QTest::newRow("project not an object")
            << QByteArray(R"({"veltrac_recovery": 1, "project": []})");
        // The wrapper is right here and the fault lies deeper, in "surfaces", so the project
        // inside has to be checked too.
        QTest::newRow("bad project record")
            << QByteArray(R"({"veltrac_recovery": 1, "project": {"surfaces": 3}})");
    }
    void damaged_copies_are_refused()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x") + RECOVERY_SUFFIX);
        write_file(path, bytes);
        QString error;
        QVERIFY(!load_recovery_project(path, &error));
        QVERIFY(!error.isEmpty());
    }

    void newer_than_the_project_file_data()
    {
        QTest::addColumn<bool>("has_original");
        QTest::addColumn<bool>("file_exists");
        QTest::addColumn<int>("file_age_s"); // seconds before the copy
        QTest::addColumn<bool>("newer");
        QTest::newRow("never saved") << false << false << 0 << true;
        QTest::newRow("file moved away") << true << false << 0 << true;
        QTest::newRow("file older") << true << true << 60 << true;
        QTest::newRow("file saved after the copy") << true << true << -60 << false;
    }
    void newer_than_the_project_file()
    {
        QFETCH(bool, has_original);
        QFETCH(bool, file_exists);
        QFETCH(int, file_age_s);
        QFETCH(bool, newer);
        QTemporaryDir dir;
        // An hour ago, so that file times one minute to either side still lie in the past.
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-3600);
        RecoveryCopy copy{dir.filePath("c"), std::nullopt, {}, when};
        if (has_original)
            copy.original_path = dir.filePath("Maison.vltc");
        if (file_exists) {
            // Rows with file_exists set also have has_original set, so original_path holds a value
            // here.
            write_file(*copy.original_path, "{}");
            // A positive age puts the file before the copy: 60 gives when - 60 s and the copy is
            // newer, -60 gives when + 60 s and the file is newer.
            set_mtime(*copy.original_path, when.addSecs(-file_age_s));
        }
        QCOMPARE(recovery_is_newer(copy), newer);
    }

    // What start-up is offered from a folder holding one of each kind of copy.
    void copies_to_offer()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("recovery");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Project p = sample_project(1);
        QString error;

        // Has to live until the end of the test, because the lock it holds is what keeps its copy
        // out of both scans.
        RecoverySession live(folder); // a window still running
        QVERIFY(live.locked());
        QVERIFY(write_recovery_copy(live.path(), bytes_of(p, std::nullopt, now), &error));

        const QString old_crash = folder + "/old" + RECOVERY_SUFFIX;
        const QString new_crash = folder + "/new" + RECOVERY_SUFFIX;
        QVERIFY(write_recovery_copy(old_crash, bytes_of(p, std::nullopt, now.addSecs(-600)), &error));
        QVERIFY(write_recovery_copy(new_crash, bytes_of(p, std::nullopt, now.addSecs(-60)), &error));

        // This file is written now and the copy that names it is stamped an hour earlier, so the
        // saved file has the later state.
        const QString saved_later = dir.filePath("Saved.vltc");
        write_file(saved_later, "{}");
        const QString stale = folder + "/stale" + RECOVERY_SUFFIX;
        QVERIFY(write_recovery_copy(stale, bytes_of(p, saved_later, now.addSecs(-3600)), &error));

        const QString damaged = folder + "/damaged" + RECOVERY_SUFFIX;
        write_file(damaged, "{\"veltrac_recovery\": 1, ");
        write_file(folder + "/notes.txt", "not a copy");

        QStringList skipped;
        const std::vector<RecoveryCopy> offered = recovery_copies_to_offer(folder, &skipped);
        // The folder holds five copies and a text file. The live, stale and damaged copies are
        // left out, and notes.txt is passed over without a report because it lacks the suffix.
        QCOMPARE(offered.size(), size_t(2));
        QCOMPARE(offered[0].path, new_crash); // newest first
        QCOMPARE(offered[1].path, old_crash);
        QVERIFY(!QFile::exists(stale));      // older than its project file
        // Unreadable: reported once and set aside, never read again.
        QVERIFY(!QFile::exists(damaged));
        QVERIFY(QFile::exists(damaged + DAMAGED_RECOVERY_SUFFIX));
        QCOMPARE(skipped.size(), 1);
        QVERIFY(skipped[0].startsWith("damaged"));
        QVERIFY(QFile::exists(live.path())); // never touched while its window runs
        skipped.clear();
        // Being offered does not use up a copy: both are still there on a second scan, while the
        // damaged one is not reported again.
        QCOMPARE(recovery_copies_to_offer(folder, &skipped).size(), size_t(2));
        QVERIFY(skipped.isEmpty());

        QVERIFY(remove_recovery_copy(new_crash));
        QVERIFY(!QFile::exists(new_crash));
        QVERIFY(remove_recovery_copy(new_crash)); // already gone
    }

    // A session whose process died holds its lock no longer: its copy is offered.
    void copy_of_a_dead_process_is_offered()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs fork");
#else
        QTemporaryDir dir;
        // Built before the fork, so the child has little more to do than open its session and
        // write.
        const QByteArray bytes = bytes_of(sample_project(1), std::nullopt);
        const pid_t child = fork();
        if (child == 0) {
            RecoverySession session(dir.path());
            QString error;
            write_recovery_copy(session.path(), bytes, &error);
            // The exit status is how the child reports locked() to the parent, which does the
            // checking.
            _exit(session.locked() ? 0 : 1); // no destructor: the lock file stays behind
        }
        int status = 0;
        // The scan must come after the child has ended. Before that its lock would still be held
        // and its copy might not be written.
        waitpid(child, &status, 0);
        QCOMPARE(WEXITSTATUS(status), 0);
        // The lock file is still on disk, so the offer below shows that a lock file left by a dead
        // process does not block a copy.
        QCOMPARE(QDir(dir.path()).entryList({"*.lock"}, QDir::Files).size(), 1);
        QCOMPARE(recovery_copies_to_offer(dir.path()).size(), size_t(1));
#endif
    }

    void sessions_get_their_own_file()
    {
        QTemporaryDir dir;
        RecoverySession a(dir.path()), b(dir.path());
        QVERIFY(a.path() != b.path());
        QVERIFY(a.path().endsWith(RECOVERY_SUFFIX));
        QVERIFY(a.locked() && b.locked());
    }

    void schedule_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("written_since");
        QTest::addColumn<bool>("due");
        QTest::newRow("unmodified never") << false << qint64(10'000'000) << false << false;
        QTest::newRow("modified, before the interval") << true << qint64(119'999) << false << false;
        QTest::newRow("modified, at the interval") << true << qint64(120'000) << false << true;
        QTest::newRow("just written") << true << qint64(500'000) << true << false;
    }
    void schedule()
    {
        QFETCH(bool, modified);
        QFETCH(qint64, elapsed);
        QFETCH(bool, written_since);
        QFETCH(bool, due);
        qint64 now = 1000;
        // The schedule reads the time through this lambda, which sees the local variable by
        // reference, so the test moves the clock without waiting. It starts at 1000: with 120'000
        // elapsed the clock shows 121'000 and a copy is due, with 119'999 it is not.
        AutosaveSchedule s(AUTOSAVE_INTERVAL, [&now] { return now; });
        now += elapsed;
        // Marking at the current time restarts the interval, so even 500'000 elapsed before it
        // leaves nothing due.
        if (written_since)
            s.mark_written();
        QCOMPARE(s.due(modified), due);
    }

    // A writer killed at a random moment leaves the previous complete file or the new complete
    // one, never a part of either.
    void killed_writer_leaves_a_whole_file_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::newRow("recovery copy") << true;
        QTest::newRow("project file") << false;
    }
    void killed_writer_leaves_a_whole_file()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs fork");
#else
        QFETCH(bool, recovery);
        QTemporaryDir dir;
        const QString path = dir.filePath(recovery ? QStringLiteral("c") + RECOVERY_SUFFIX
                                                   : QStringLiteral("p.vltc"));
        const Project small = sample_project(1);
        // Mostly image text, so the time goes into writing rather than building the text.
        Project big = sample_project(200);
        // 48 << 20 is 50,331,648 bytes, large enough for a kill to land in the middle of a write.
        big.plans.find("plan-a")->image_data = QByteArray(48 << 20, 'B');
        const QByteArray big_copy = bytes_of(big, std::nullopt);
        QString error;
        const auto write_big = [&] {
            return recovery ? write_recovery_copy(path, big_copy, &error)
                            : save_project_to_json(big, path, &error);
        };
        // A complete small file has to exist first, since the child may be killed before its first
        // write is finished.
        QVERIFY(recovery ? write_recovery_copy(path, bytes_of(small, std::nullopt), &error)
                         : save_project_to_json(small, path, &error));
        for (int round = 0; round < 6; ++round) {
            const pid_t child = fork();
            if (child == 0) {
                // The loop ends with the kill, so the child does not run on into the parent's
                // checks.
                for (;;)
                    write_big();
            }
            // The delay grows from 15 ms to 130 ms in steps of 23, so the kills land at different
            // points of the writing.
            QTest::qSleep(15 + 23 * round);
            kill(child, SIGKILL);
            // Waiting makes sure that the writer is gone before the file is read.
            waitpid(child, nullptr, 0);
            std::optional<Project> read = recovery ? load_recovery_project(path, &error)
                                                   : load_project_from_json(path, &error);
            QVERIFY2(read, qPrintable(error));
            // 1 is the small project and 200 the big one. The small one is not written again
            // between rounds, so once a big write has completed, later rounds start from the big
            // file.
            QVERIFY(read->surfaces.size() == 1 || read->surfaces.size() == 200);
        }
#endif
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
