// Files replaced as a whole: a save killed half-way leaves the previous file as it was and a
// temporary file of a name of our own, which the next save into that folder removes; nothing
// else in the folder is touched (other machines' saves, running ones, look-alike names, links).

#include "atomic_file.h"
#include "json_util.h"
#include "serialization.h"
#include "../test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace veltrac;
using veltrac::test::write_file;
using veltrac::test::read_file;

namespace {

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.veltrac-tmp")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

// This machine's part of a temporary file's name, as the program writes it.
QString this_host()
{
    const QString name = save_temporary_name(QStringLiteral("T"), 1);
    const QString tail = QStringLiteral("-%1-1.veltrac-tmp").arg(QCoreApplication::applicationPid());
    return name.mid(2, name.size() - 2 - tail.size());
}

QString leftover_name(const QString& target, const QString& host, const QString& pid)
{
    return target + '.' + host + '-' + pid + QStringLiteral("-1.veltrac-tmp");
}

QString leftover_name(const QString& target, const QString& host, qint64 pid)
{
    return leftover_name(target, host, QString::number(pid));
}

#ifdef Q_OS_UNIX
// Starts a save of `bytes` to `path` in a child process, waits until half of it is on disk and
// kills the child there (SIGKILL); returns the dead child's id.
pid_t kill_during_save(const QString& path, const QByteArray& bytes)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        AtomicFile f(path);
        if (!f.open() || !f.write(bytes.left(bytes.size() / 2)) || ::write(ready[1], "w", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool written = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return written && WIFSIGNALED(status) ? pid : -1;
}

// The id of a process that has ended.
pid_t dead_pid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}
#endif

} // namespace

class TestAtomicSave : public QObject {
    Q_OBJECT
private slots:
    // A save leaves the new content and nothing beside it; a save that fails leaves the
    // previous file and nothing beside it either.
    void save_leaves_nothing_beside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Maison.vltc");
        QString error;
        QVERIFY2(write_file_atomically(path, "first", &error), qPrintable(error));
        QVERIFY2(write_file_atomically(path, "second", &error), qPrintable(error));
        QCOMPARE(read_file(path), QByteArray("second"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Maison.vltc"});

        AtomicFile discarded(path);
        QVERIFY(discarded.open());
        QVERIFY(discarded.write("never"));
        QVERIFY(QFileInfo::exists(discarded.temporary_path()));
        discarded.discard();
        QCOMPARE(read_file(path), QByteArray("second"));
        QVERIFY(leftovers(dir.path()).isEmpty());

        {
            AtomicFile dropped(path); // going out of scope uncommitted
            QVERIFY(dropped.open() && dropped.write("never"));
        }
        QCOMPARE(read_file(path), QByteArray("second"));
        QVERIFY(leftovers(dir.path()).isEmpty());
    }

#ifdef Q_OS_UNIX
    // The replaced file keeps its permissions; a link is written through and stays a link.
    void permissions_and_links_stay()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath("real.vltc");
        write_file(real, "old");
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        const QString link = dir.filePath("link.vltc");
        QVERIFY(QFile::link(real, link));
        QString error;
        QVERIFY2(write_file_atomically(link, "new", &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_file(real), QByteArray("new"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // A save killed half-way (SIGKILL) leaves the previous file whole and its temporary file;
    // the next save into the folder removes that one and no other file.
    void killed_save_is_cleaned_up_on_next_save_data()
    {
        QTest::addColumn<QString>("name"); // in the folder before the next save; %1: a dead pid
        QTest::addColumn<bool>("removed");
        const QString host = this_host();
        QTest::newRow("a dead save of another file of the folder")
            << leftover_name("Villa.vltc", host, "%1") << true;
        QTest::newRow("a save still running (the parent of this test)")
            << leftover_name("Maison.vltc", host, ::getppid()) << false;
        QTest::newRow("a save of this process")
            << leftover_name("Maison.vltc", host, QCoreApplication::applicationPid()) << false;
        QTest::newRow("a save on another machine sharing the folder")
            << leftover_name("Maison.vltc", "elsewhere", "%1") << false;
        QTest::newRow("a look-alike name of the user's") << "notes.veltrac-tmp" << false;
        QTest::newRow("a backup of the user's") << "Maison.vltc.backup" << false;
    }
    void killed_save_is_cleaned_up_on_next_save()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath("Maison.vltc");
        write_file(path, "previous");
        const pid_t dead = kill_during_save(path, QByteArray(1 << 20, 'x'));
        QVERIFY(dead > 0);
        QCOMPARE(read_file(path), QByteArray("previous"));
        const QStringList left = leftovers(dir.path());
        QCOMPARE(left.size(), 1);
        QVERIFY2(left[0].startsWith(leftover_name("Maison.vltc", this_host(), dead).chopped(15)),
                 qPrintable(left[0]));
        QCOMPARE(QFileInfo(dir.filePath(left[0])).size(), qint64(1 << 19));

        const QString planted = dir.filePath(name.contains("%1") ? name.arg(dead) : name);
        write_file(planted, "planted");
        // Another folder's leftover stays where it is.
        QVERIFY(QDir(dir.path()).mkdir("other"));
        const QString elsewhere = dir.filePath("other/" + leftover_name("Maison.vltc", this_host(), dead));
        write_file(elsewhere, "a save into another folder");
        // A link with a leftover's name is neither followed nor removed.
        const QString kept_target = dir.filePath("other/kept");
        write_file(kept_target, "kept");
        const QString link = dir.filePath(leftover_name("Lien.vltc", this_host(), dead));
        QVERIFY(QFile::link(kept_target, link));

        QString error;
        QVERIFY2(write_file_atomically(path, "next", &error), qPrintable(error));
        QCOMPARE(read_file(path), QByteArray("next"));
        QVERIFY(!QFileInfo::exists(dir.filePath(left[0])));
        QCOMPARE(QFileInfo::exists(planted), !removed);
        QVERIFY(QFileInfo::exists(elsewhere));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_file(kept_target), QByteArray("kept"));
    }

    // The project's own save goes the same way: a leftover of a dead save is gone after it.
    void project_save_removes_dead_leftovers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Maison.vltc");
        const QString dead = dir.filePath(leftover_name("Maison.vltc", this_host(), dead_pid()));
        write_file(dead, QByteArray(4096, 'x'));
        QString error;
        QVERIFY2(save_project_to_json(Project(QStringLiteral("Maison")), path, &error),
                 qPrintable(error));
        QVERIFY(load_project_from_json(path, &error));
        QVERIFY(leftovers(dir.path()).isEmpty());
    }
#endif
};

QTEST_GUILESS_MAIN(TestAtomicSave)
#include "tst_atomic_save.moc"
