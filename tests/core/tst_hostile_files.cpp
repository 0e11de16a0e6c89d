// Files received from outside that try to take the machine down: nesting without end, pipes and
// devices in place of files, sparse files declaring gigabytes, links to private files, records
// that say one thing twice. Each is refused (or set aside) with its message, quickly, and the
// big ones without the memory they declare.

#include "json_util.h"
#include "recovery.h"
#include "serialization.h"
#include "system_limits.h"
#include "user_settings.h"
#include "../peak_memory.h"
#include "../test_files.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace veltrac;
using veltrac::test::write_file;

namespace {

// A file of `size` bytes that holds only `head`: the rest is a hole, no disk and no time.
void write_sparse(const QString& path, const QByteArray& head, qint64 size)
{
    // Only the head is written. The resize then moves the end of the file to `size` without
    // writing data, so a file declaring 3 GB is ready at once.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(head);
    QVERIFY(f.resize(size));
}

// The brackets are opened and never closed, so the depth equals the byte count: 200 * 1024 gives
// 204800 levels. A reader that recursed once per level would exhaust its stack long before
// reaching the end of the input.
QByteArray nested_brackets(int bytes)
{
    return QByteArray(bytes, '[');
}

// The length is given explicitly so that exactly the eight signature bytes are kept. The embedding
// test puts this head on both a small image and a huge sparse one, so the huge one can only be
// refused for its size.
const QByteArray PNG_HEAD("\x89PNG\r\n\x1a\n", 8);

// The smallest plan record, with one field replaced.
QByteArray project_with_plan(const QByteArray& extra_plan_fields,
                             const QByteArray& geometry_type = "polygon")
{
    // The extra fields are pasted straight after the plan's name, so they must be empty or start
    // with a comma, as in `, "zoom": 0`. Neither argument is escaped. The plan's key, its id and
    // the surface's source are all "a", which lets the tests find the plan again under that id.
    return "{\"name\": \"P\", \"plans\": {\"a\": {\"id\": \"a\", \"name\": \"A\""
           + extra_plan_fields
           + "}}, \"surfaces\": [{\"id\": \"s\", \"code\": \"Mu-1\", \"kind\": \"Mur\","
             " \"cecb_class\": null, \"xml_type\": null, \"area_gross\": 1,"
             " \"geometry\": {\"source\": \"a\", \"type\": \""
           + geometry_type + "\"}}]}";
}

#ifdef Q_OS_UNIX
using peak_memory::peak_growth;
#endif

// The 64-bit type matters: 3 * 1024 * MB is 3221225472, which does not fit in a 32-bit int.
constexpr qint64 MB = 1024 * 1024;

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in `_data` fills the table for
// the slot of the same name without that ending, which then runs once per row and gets the values
// by column name with QFETCH.
class TestHostileFiles : public QObject {
    Q_OBJECT
private slots:
    // A file is read whole up to the limit, whatever its size against the reader's chunks, and
    // refused one byte past it.
    void bounded_read_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("read");
        // One mebibyte, taken here as the reader's chunk size. The rows built from it need more
        // than one chunk, on either side of the limit.
        const qint64 chunk = qint64(1) << 20;
        QTest::newRow("empty") << qint64(0) << qint64(10) << true;
        QTest::newRow("one byte") << qint64(1) << qint64(10) << true;
        QTest::newRow("at the limit") << qint64(10) << qint64(10) << true;
        QTest::newRow("a byte past the limit") << qint64(11) << qint64(10) << false;
        // 1048577 bytes under a limit of 4194304: the last byte lies alone in a second chunk, so a
        // reader that stops after one full chunk loses it.
        QTest::newRow("a chunk and a byte") << chunk + 1 << 4 * chunk << true;
        QTest::newRow("three chunks past a limit of two") << 3 * chunk << 2 * chunk << false;
    }
    void bounded_read()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file"));
        // Left uninitialised because the loop below sets each byte.
        QByteArray content(qsizetype(size), Qt::Uninitialized);
        // The pattern repeats every 23 bytes, which does not divide a chunk: 1048576 % 23 is 6, so
        // the second chunk starts with 'g' and not 'a'. A chunk dropped, doubled or swapped
        // therefore shows up in the comparison.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 23);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == size);
        // Closing flushes QFile's buffer. Without it the reader could find a file shorter than
        // `size`.
        f.close();
        QString error;
        const auto bytes = read_bounded_file(path, limit, &error);
        // Whether a value came back is compared first, so the content is only dereferenced when
        // the read was expected to succeed and did.
        QCOMPARE(bytes.has_value(), read);
        if (read)
            QVERIFY(*bytes == content);
        else
            QVERIFY2(error.startsWith(QStringLiteral("the file is larger than")), qPrintable(error));
    }

    // Project files the reader refuses, each with the message that names the fault.
    void project_refused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        QTest::newRow("nested brackets") << nested_brackets(200 * 1024)
                                         << QStringLiteral("nested more than 64 levels");
        // These 100 objects are properly closed and make valid JSON, so depth is the only ground
        // for refusing them. The bracket row above is also cut off, and there the depth must be
        // reported rather than the missing end.
        QTest::newRow("nested objects")
            << QByteArray("{\"a\":").repeated(100) + "1" + QByteArray("}").repeated(100)
            << QStringLiteral("nested more than 64 levels");
        // The largest 32-bit int, which would overflow if anything were added to it before the
        // check. The message counts plans from 1 and repeats the value as it was given.
        QTest::newRow("rotation overflow")
            << project_with_plan(", \"rotation_deg\": 2147483647")
            << QStringLiteral("plan 1: \"rotation_deg\" must be 0, 90, 180 or 270, not 2147483647");
        QTest::newRow("rotation tilt") << project_with_plan(", \"rotation_deg\": 45")
                                       << QStringLiteral("must be 0, 90, 180 or 270, not 45");
        // A full turn is refused rather than reduced to 0, and the next row shows that -90 is not
        // turned into 270 either.
        QTest::newRow("rotation full turn") << project_with_plan(", \"rotation_deg\": 360")
                                            << QStringLiteral("not 360");
        QTest::newRow("rotation negative") << project_with_plan(", \"rotation_deg\": -90")
                                           << QStringLiteral("not -90");
        QTest::newRow("scale zero") << project_with_plan(", \"scale_m_per_pixel\": 0")
                                    << QStringLiteral("plan 1: \"scale_m_per_pixel\" must be a "
                                                      "positive number");
        QTest::newRow("scale negative") << project_with_plan(", \"scale_m_per_pixel\": -0.01")
                                        << QStringLiteral("must be a positive number");
        // 1e999 is beyond the largest double, about 1.8e308, so the refusal comes from reading the
        // number and not from the check for a positive scale.
        QTest::newRow("scale infinite") << project_with_plan(", \"scale_m_per_pixel\": 1e999")
                                        << QStringLiteral("Number too big");
        QTest::newRow("pdf page negative") << project_with_plan(", \"pdf_page\": -1")
                                           << QStringLiteral("plan 1: \"pdf_page\" must be 0 or "
                                                             "more, not -1");
        QTest::newRow("geometry type unknown")
            << project_with_plan({}, "circle")
            << QStringLiteral("element 1 geometry: type \"circle\" is not known");
        QTest::newRow("geometry type empty") << project_with_plan({}, "")
                                             << QStringLiteral("type \"\" is not known");
        // The three keys differ and only the ids clash, so the JSON object itself holds no
        // duplicate. The unrelated plan in the middle makes the positions in the message
        // meaningful: the third plan clashes with the first, not with its neighbour.
        QTest::newRow("plan id twice")
            << QByteArray("{\"name\": \"P\", \"plans\": {"
                          "\"a\": {\"id\": \"same\", \"name\": \"A\"},"
                          "\"b\": {\"id\": \"other\", \"name\": \"B\"},"
                          "\"c\": {\"id\": \"same\", \"name\": \"C\"}}}")
            << QStringLiteral("plan 3: id \"same\" is already the id of plan 1");
    }
    void project_refused()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!project_from_json(document, &error));
        // The rows give either the whole message or only its telling part, hence a search and not
        // an equality. On failure the real message is printed.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // What is read and normalised instead of refused, documented beside the reader.
    void project_normalised()
    {
        // Zero, a negative number and negative zero all become a zoom of 1.0, and the project
        // still loads. Negative zero has its own case because it compares equal to zero while its
        // sign bit is set.
        for (const QByteArray zoom : {"0", "-2.5", "-0.0"}) {
            QString error;
            const auto p = project_from_json(project_with_plan(", \"zoom\": " + zoom), &error);
            QVERIFY2(p, qPrintable(error));
            QCOMPARE(p->plans.find("a")->zoom, 1.0);
        }
        // The four quarter turns pass through unchanged, the counterpart of the rotations refused
        // above.
        for (int quarter : {0, 90, 180, 270}) {
            const auto p = project_from_json(
                project_with_plan(", \"rotation_deg\": " + QByteArray::number(quarter)), nullptr);
            QVERIFY(p);
            QCOMPARE(p->plans.find("a")->rotation_deg, quarter);
        }
    }

#ifdef Q_OS_UNIX
    // Paths that are not project files are refused at once, in the window and the companion
    // alike (both read through load_project_from_json): nothing blocks, nothing is read whole.
    void project_path_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("fifo") << "fifo" << "not a regular file";
        // A kind that matches none of the names handled in the test is used as the path itself,
        // which is how the device gets in.
        QTest::newRow("dev zero") << "/dev/zero" << "not a regular file";
        QTest::newRow("folder") << "folder" << "not a regular file";
        // The file declares 3072 MB against a limit of 2048 MB.
        QTest::newRow("sparse 3 GB") << "sparse" << "larger than 2048 MB";
        QTest::newRow("missing") << "missing" << "No such file";
    }
    void project_path_refused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString path = dir.filePath("p.vltc");
        // Each kind puts something different at the same path. "missing" creates nothing, so the
        // path stays free and the system's own error is expected.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "sparse")
            write_sparse(path, "{\"name\": \"", 3 * 1024 * MB);
        else if (kind != "missing")
            path = kind;
        QString error;
        // The call is measured in a child process. The lambda returns true only when the load
        // failed with the expected message, and a negative growth is read below as the lambda not
        // having succeeded.
        const qint64 growth = peak_growth([&] {
            QString e;
            return !load_project_from_json(path, &e) && e.contains(message);
        });
        QVERIFY2(growth >= 0, "the child did not refuse the file");
        // The ceiling is 32 MB while the sparse file declares 3072 MB, so reading even a small
        // share of it into memory fails the test.
        QVERIFY2(growth < 32 * MB, qPrintable(QString::number(growth)));
        // The load is repeated in this process because a message set in the child does not come
        // back. This second call is what lets a failure print the actual text.
        QVERIFY(!load_project_from_json(path, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A damaged settings file never stops the start: the defaults stand in for it.
    void settings_replaced_by_defaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nested brackets") << "nested";
        QTest::newRow("nested objects") << "objects";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("dev zero") << "/dev/zero";
        QTest::newRow("sparse 3 GB") << "sparse";
        QTest::newRow("not an object") << "list";
        QTest::newRow("cut off") << "cut";
    }
    void settings_replaced_by_defaults()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // The file sits in a subfolder that the next line creates. Without that folder the files
        // written below could not be opened.
        QString path = dir.filePath("Veltrac/config.json");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (kind == "nested")
            write_file(path, nested_brackets(200 * 1024));
        else if (kind == "objects")
            write_file(path, QByteArray("{\"language\":").repeated(50000));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "sparse")
            write_sparse(path, "{\"language\": \"de\", \"x\": \"", 3 * 1024 * MB);
        else if (kind == "list")
            write_file(path, "[\"de\"]");
        else if (kind == "cut")
            write_file(path, "{\"language\": \"de\", ");
        else
            path = kind;
        // "fr" and "solar" are the defaults. The sparse, list and cut-off files all contain "de",
        // so a reader that kept part of a damaged file would give itself away by the language.
        const qint64 growth = peak_growth([&] {
            const Settings s = load_settings(path);
            return s.value("language") == "fr" && s.value("theme") == "solar";
        });
        QVERIFY2(growth >= 0, "the defaults were not given");
        QVERIFY2(growth < 32 * MB, qPrintable(QString::number(growth)));
    }
#endif

    // Both values differ from the defaults "fr" and "solar", so they can only have come from the
    // file. A reader that took the byte-order mark for damage would fall back to the defaults and
    // fail here.
    void settings_still_read()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.json");
        // Written by an editor that puts a byte-order mark first.
        write_file(path, "\xEF\xBB\xBF{\"language\": \"it\", \"theme\": \"darkly\"}");
        const Settings s = load_settings(path);
        QCOMPARE(s.value("language"), QStringLiteral("it"));
        QCOMPARE(s.value("theme"), QStringLiteral("darkly"));
    }

#ifdef Q_OS_UNIX
    // A recovery copy that cannot be read is reported once, set aside and never read again.
    void recovery_copy_set_aside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("nested brackets") << "nested" << "nested more than 64 levels";
        // The outer object starts like a real copy and the nesting only begins inside its
        // "project" value, so the depth limit has to hold there too and not just at the top of the
        // file.
        QTest::newRow("nested project")
            << "nested project" << "nested more than 64 levels";
        QTest::newRow("sparse 3 GB") << "sparse" << "larger than 2048 MB";
        // Well-formed JSON without the `veltrac_recovery` key that the other object rows carry, so
        // it is refused for what it is and not for how it is written.
        QTest::newRow("not a copy") << "other" << "not a recovery copy";
    }
    void recovery_copy_set_aside()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString folder = dir.filePath("recovery");
        QVERIFY(QDir().mkpath(folder));
        // The suffix makes the file count as a recovery copy when the folder is scanned.
        const QString path = folder + "/session-x" + RECOVERY_SUFFIX;
        if (kind == "nested")
            write_file(path, nested_brackets(200 * 1024));
        else if (kind == "nested project")
            write_file(path, "{\"veltrac_recovery\": 1, \"project\": " + nested_brackets(200 * 1024));
        else if (kind == "sparse")
            write_sparse(path, "{\"veltrac_recovery\": 1, \"project\": \"", 3 * 1024 * MB);
        else
            write_file(path, "{\"name\": \"a project, not a copy\"}");

        // The scan changes the disk: it renames the copy it cannot read. The message is therefore
        // checked inside this one call, because a second scan has nothing left to report.
        const qint64 growth = peak_growth([&] {
            QStringList skipped;
            return recovery_copies_to_offer(folder, &skipped).empty() && skipped.size() == 1
                   && skipped[0].contains(message);
        });
        QVERIFY2(growth >= 0, "the copy was not reported");
        QVERIFY2(growth < 32 * MB, qPrintable(QString::number(growth)));
        // The child set the copy aside: the next start neither reads nor reports it.
        QVERIFY(!QFileInfo::exists(path));
        // The damaged copy is kept under its old name with a further suffix, so its content is not
        // lost.
        QVERIFY(QFileInfo::exists(path + DAMAGED_RECOVERY_SUFFIX));
        // The second scan must be silent on both sides: nothing to offer and nothing skipped.
        QStringList skipped;
        QVERIFY(recovery_copies_to_offer(folder, &skipped).empty());
        QVERIFY(skipped.isEmpty());
    }

    // Only files are copies: a pipe named like one is never opened, so it cannot block.
    void recovery_fifo_is_not_opened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("session-x") + RECOVERY_SUFFIX;
        // Opening a pipe for reading normally blocks until somebody opens it for writing, and
        // nobody does here. A scan that opened it would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QStringList skipped;
        QVERIFY(recovery_copies_to_offer(dir.path(), &skipped).empty());
        // The pipe is passed over without a report, unlike a damaged copy, which is listed in
        // `skipped`.
        QVERIFY(skipped.isEmpty());
        QString error;
        // Asked for by its path, the same pipe does give an error. The scan ignores it, the direct
        // load names the reason.
        QVERIFY(!load_recovery_project(path, &error));
        QCOMPARE(error, QStringLiteral("not a regular file"));
    }

    void recovery_lock_of_a_dead_process_is_removed()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("recovery");
        QVERIFY(QDir().mkpath(folder));
        const QString dead = folder + "/session-dead" + RECOVERY_SUFFIX + ".lock";
        // A window killed while its project was unmodified: a lock and no copy.
        const pid_t pid = ::fork();
        // The child leaves through `_exit`, which runs no destructors. QLockFile would otherwise
        // remove its file on the way out, and no abandoned lock would remain to test.
        if (pid == 0) {
            QLockFile lock(dead);
            // Zero turns off expiry by age, so the lock does not count as stale merely because it
            // is old.
            lock.setStaleLockTime(0);
            ::_exit(lock.tryLock(0) ? 0 : 1);
        }
        int status = 0;
        // Waiting also reaps the child. Until then its process id still exists, and the lock would
        // look as if its owner were alive.
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(QFileInfo::exists(dead));

        // A live session in the same folder gives the clean-up something it must leave alone, so
        // deleting every lock it finds would fail the last check.
        RecoverySession live(folder);
        QVERIFY(live.locked());
        remove_stale_recovery_locks(folder);
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(QFileInfo::exists(live.path() + ".lock")); // a running window keeps its own
    }
#endif

#ifdef Q_OS_UNIX
    // A save past the file-size limit fails with its reason; the process is not killed.
    void file_size_limit_is_an_error()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.vltc");
        // Earlier content at the target, compared at the end to show that a failed save leaves the
        // old file as it was.
        write_file(path, "previous");
        int pipe_fds[2];
        // The child's error text reaches the parent through this pipe, since the two processes
        // share no memory after the fork.
        QCOMPARE(::pipe(pipe_fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // By default the system ends a process that writes past its file-size limit with a
            // signal. With the signal ignored, the write fails with EFBIG instead, which the save
            // can report.
            ignore_file_size_signal();
            // Soft and hard limit are both 16 KiB, and the save below asks for 64 KiB. The limit
            // is set after the fork, so it binds the child only and the rest of the tests can
            // still write large files.
            const rlimit limit{16 * 1024, 16 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            QString error;
            const bool ok = write_file_atomically(path, QByteArray(64 * 1024, 'x'), &error);
            // An unexpected success sends "written", which then fails the comparison with the
            // EFBIG text in the parent.
            const QByteArray text = ok ? QByteArray("written") : error.toUtf8();
            const ssize_t n = ::write(pipe_fds[1], text.constData(), size_t(text.size()));
            ::_exit(n == text.size() ? 0 : 1);
        }
        ::close(pipe_fds[1]);
        // The zeroed buffer and the read of one byte less than its size keep the text terminated,
        // so it can be used as a C string below.
        char buf[256] = {};
        // The parent has already closed its own writing end. If the child dies without writing,
        // this read therefore returns 0 instead of waiting for ever.
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf - 1);
        ::close(pipe_fds[0]);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY2(WIFEXITED(status), "killed by a signal");
        QVERIFY(n > 0);
        // The expected text is built from the same errno, so the comparison follows the wording of
        // the system and its locale.
        QCOMPARE(QString::fromUtf8(buf), QString::fromLocal8Bit(std::strerror(EFBIG)));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("previous"));
    }

    // A full disk says so, for a document larger than the write buffer too (once "Unknown
    // error"). Needs a small file system of its own: a tmpfs, mounted where that is allowed.
    void full_disk_says_so()
    {
        // The tmpfs is mounted over the temporary folder itself, so `dir.filePath` leads into the
        // small file system as soon as the mount succeeds.
        QTemporaryDir dir;
        const QByteArray mount_point = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mount_point.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no tmpfs can be mounted here (needs root)");
        const QString path = dir.filePath("p.vltc");
        QString error;
        // The system's own wording, in English or in the language of the system locale.
        const QStringList no_space{QStringLiteral("No space left on device"),
                                   QString::fromLocal8Bit(std::strerror(ENOSPC))};
        // 256 KiB cannot fit into a file system of 64 KiB, and neither can the 100 KiB tried next.
        // The second attempt also shows that the first one did not change how the failure is
        // reported.
        QVERIFY(!write_file_atomically(path, QByteArray(256 * 1024, 'x'), &error));
        QVERIFY2(no_space.contains(error), qPrintable(error));
        QVERIFY(!write_file_atomically(path, QByteArray(100 * 1024, 'y'), &error));
        QVERIFY2(no_space.contains(error), qPrintable(error));
        // Neither failed save may leave a partial document under the final name.
        QVERIFY(!QFileInfo::exists(path));
        // An unmount fails while a file inside is still open, so success also shows that the
        // failed saves kept no handle. It comes before `dir` is destroyed, which removes the
        // folder.
        QCOMPARE(::umount(mount_point.constData()), 0);
    }
#endif

    // Plan files of an older project: only what the extension says, of a sane size, is taken
    // into the project; everything else keeps its path and is named with the reason.
    void embedding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // empty: embedded
        QTest::newRow("png") << "plan.png" << "";
        QTest::newRow("pdf") << "plan.pdf" << "";
        QTest::newRow("dxf") << "site.dxf" << "";
        // This file opens with a 999 comment group instead of a section, and its extension is in
        // capitals. Both must still be accepted as DXF.
        QTest::newRow("dxf with comment") << "commented.DXF" << "";
        // The link has a plan's extension but leads to a text file outside the project folder.
        // What decides is the content behind the link, as the row "link to a plan" shows from the
        // other side.
        QTest::newRow("link to a private file named png")
            << "shadow.png" << "the content is not a .png file";
        QTest::newRow("text named pdf") << "../other/tax.pdf" << "the content is not a .pdf file";
        QTest::newRow("text named dxf") << "notes.dxf" << "the content is not a .dxf file";
        QTest::newRow("jpeg named png") << "photo.png" << "the content is not a .png file";
        QTest::newRow("link to a plan") << "link.png" << "";
        // The file declares 2048 MB and begins with a valid PNG signature, so only the size limit
        // of 200 MB can stop it.
        QTest::newRow("sparse 2 GB png") << "huge.png" << "larger than 200 MB";
        QTest::newRow("not a plan file") << "notes.txt" << "not a plan file";
        QTest::newRow("folder named png") << "folder.png" << "not a regular file";
#ifdef Q_OS_UNIX
        QTest::newRow("fifo named png") << "fifo.png" << "not a regular file";
        QTest::newRow("dev zero") << "/dev/zero" << "not a regular file";
#endif
        QTest::newRow("missing") << "gone.png" << "No such file or directory";
    }
    void embedding()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir root;
        // The project folder has siblings under one temporary root, so a plan can point outside
        // the project through a link or through `../other`.
        const QDir dir(root.filePath("project"));
        QVERIFY(QDir().mkpath(dir.path()));
        QVERIFY(QDir().mkpath(root.filePath("other")));
        QVERIFY(QDir().mkpath(root.filePath("private")));
        // Only the signature is real and the rest is zeros: the embedding recognises the type by
        // the head and does not decode the image.
        const QByteArray png = PNG_HEAD + QByteArray(64, '\0');
        write_file(dir.filePath("plan.png"), png);
        write_file(dir.filePath("plan.pdf"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
        write_file(dir.filePath("site.dxf"), "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
        write_file(dir.filePath("commented.DXF"), "999\ndrawn by hand\n  0\nSECTION\n");
        write_file(root.filePath("private/shadow"), "root:$6$secret:19000:0:99999:7:::\n");
        // The first argument is the existing target and the second the link to create.
        QVERIFY(QFile::link(root.filePath("private/shadow"), dir.filePath("shadow.png")));
        QVERIFY(QFile::link(dir.filePath("plan.png"), dir.filePath("link.png")));
        write_file(root.filePath("other/tax.pdf"), "Revenu imposable 2025: 123 456\n");
        write_file(dir.filePath("notes.dxf"), "Notes du chantier\n");
        write_file(dir.filePath("photo.png"), "\xFF\xD8\xFF\xE0 JFIF");
        write_sparse(dir.filePath("huge.png"), PNG_HEAD, 2 * 1024 * MB);
        write_file(dir.filePath("notes.txt"), "notes");
        QVERIFY(dir.mkdir("folder.png"));
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0600), 0);
#endif

        Project p(QStringLiteral("P"));
        Plan plan(QStringLiteral("A"), name);
        // The id is set by hand so that the plan can be found again and compared with the id in
        // the report.
        plan.id = QStringLiteral("a");
        p.plans.insert(plan);
        std::vector<PlanFileLeftOut> left_out;
#ifdef Q_OS_UNIX
        // The measurement works on a copy of the project, because embedding changes the plans. `p`
        // keeps its path for the real call below.
        if (name == "huge.png") {
            const qint64 growth = peak_growth([&] {
                Project q = p;
                return embed_plan_backgrounds(q, dir.path()).size() == 1;
            });
            QVERIFY2(growth >= 0 && growth < 32 * MB, qPrintable(QString::number(growth)));
        }
#endif
        // One call covers both outcomes: a plan that was taken in has lost its path and gained
        // data, and one left out is returned with its reason.
        left_out = embed_plan_backgrounds(p, dir.path());
        const Plan* after = p.plans.find("a");
        if (reason.isEmpty()) {
            QVERIFY(left_out.empty());
            QVERIFY(!after->filepath);
            // Images and PDF files end up in `image_data` and drawings in `dxf_data`.
            const QByteArray data = after->image_data ? *after->image_data : *after->dxf_data;
            QFile file(dir.absoluteFilePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The stored data is base64, so it is decoded before it is compared with the file byte
            // for byte. For the link, this reads the plan it points to.
            QCOMPARE(QByteArray::fromBase64(data), file.readAll());
            // The DXF field is filled for DXF names and for no others, whatever the case of the
            // extension.
            QCOMPARE(bool(after->dxf_data), name.endsWith("dxf", Qt::CaseInsensitive));
            return;
        }
        // A refusal leaves the plan usable as before: it is listed exactly once, its path is
        // unchanged and neither data field is filled.
        QCOMPARE(left_out.size(), std::size_t(1));
        QCOMPARE(left_out[0].plan_id, QStringLiteral("a"));
        QVERIFY2(left_out[0].reason.contains(reason), qPrintable(left_out[0].reason));
        QCOMPARE(after->filepath, std::optional<QString>(name));
        QVERIFY(!after->image_data && !after->dxf_data);
    }

    // Tests the recognition of file types directly on the first bytes, without files. The suffix
    // comes without its dot and in either case, and an unknown one such as "txt" matches nothing,
    // even with a valid PNG head.
    void content_signatures()
    {
        struct Case {
            QByteArray head;
            const char* suffix;
            bool matches;
        };
        // Most heads with a zero byte inside carry an explicit length, because a plain literal
        // ends at its first zero: "BM6\x00" arrives as three bytes. The DXF rows want group code 0
        // followed by SECTION, and allow a byte-order mark, leading spaces, Windows line ends and
        // small letters. The PDF marker may come after other bytes.
        const Case cases[] = {
            {"\x89PNG\r\n\x1a\n....", "PNG", true},
            {"\x89PNG\r\n", "png", false}, // cut short
            {"\xFF\xD8\xFF\xDB", "jpeg", true},
            {"\xFF\xD8\xFF\xDB", "png", false},
            {"BM6\x00", "bmp", true},
            {"GIF89a", "gif", true},
            {"GIF90a", "gif", false},
            {QByteArray("II*\0", 4), "tif", true},
            {QByteArray("MM\0*", 4), "tiff", true},
            {QByteArray("\0\0\1\0", 4), "ico", true},
            {"icns....", "icns", true},
            {"garbage before the header %PDF-1.7", "pdf", true},
            {"AutoCAD Binary DXF\r\n\x1a" + QByteArray(1, '\0'), "dxf", true},
            {"\xEF\xBB\xBF  0\r\nSECTION\r\n", "dxf", true},
            {"0\nsection\n", "dxf", true},
            {"SECTION\n0\n", "dxf", false},
            {"12345\nSECTION", "dxf", false},
            {"\x89PNG\r\n\x1a\n", "txt", false},
        };
        for (const Case& c : cases)
            QVERIFY2(content_matches_suffix(c.head, QLatin1String(c.suffix)) == c.matches,
                     c.head.constData());
    }
};

// No window is needed, so the tests run without a display. The generated file included below it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostile_files.moc"
