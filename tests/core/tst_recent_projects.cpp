/*
 * Checks the list of recent projects kept in a Settings object: its order, its size limit, the
 * flag for missing files and its survival through a save and a reload. Tests change the list
 * through add_recent_project, or parse raw JSON into the settings document, then read it with
 * recent_projects or recent_project_entries. The tests share no state, as each one builds its own
 * Settings.
 */
#include "recent_projects.h"
#include "json_util.h"

#include <QtTest>

using namespace veltrac;

namespace {

// Gives the form in which the list is expected to hold a path. cleanPath works on the text alone,
// so "/t/sub/../p5.vltc" becomes "/t/p5.vltc" although no folder "sub" exists.
QString abs_path(const QString& p)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(p).absoluteFilePath()));
}

} // namespace

class TestRecentProjects : public QObject {
    Q_OBJECT
private slots:
    void order_duplicates_and_limit()
    {
        QTemporaryDir dir;
        Settings s = DEFAULT_SETTINGS();
        QVERIFY(recent_projects(s).isEmpty());
        for (int i = 1; i <= 10; ++i)
            add_recent_project(s, dir.filePath(QStringLiteral("p%1.vltc").arg(i)));
        // Ten paths went in, so p10 down to p3 stay and the two oldest, p1 and p2, have dropped
        // out.
        QStringList expected;
        for (int i = 10; i >= 3; --i)
            expected << abs_path(dir.filePath(QStringLiteral("p%1.vltc").arg(i)));
        QCOMPARE(recent_projects(s), expected); // most recent first, eight at most

        // Opening an entry again moves it to the front, once, whatever its spelling.
        add_recent_project(s, dir.path() + "/sub/../p5.vltc");
        QCOMPARE(recent_projects(s).first(), abs_path(dir.filePath("p5.vltc")));
        QCOMPARE(recent_projects(s).count(abs_path(dir.filePath("p5.vltc"))), 1);
        QCOMPARE(recent_projects(s).size(), RECENT_PROJECTS_LIMIT);
    }

    void entries_report_missing_files()
    {
        QTemporaryDir dir;
        const QString here = dir.filePath("Maison.v2.vltc");
        QFile f(here);
        // Opening for writing creates an empty file, which is enough to count as existing.
        // Parti.vltc is not created.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Settings s = DEFAULT_SETTINGS();
        add_recent_project(s, dir.filePath("Parti.vltc"));
        add_recent_project(s, here);
        const std::vector<RecentProject> e = recent_project_entries(s);
        QCOMPARE(e.size(), size_t(2));
        // The name loses its last suffix alone: "Maison.v2.vltc" gives "Maison.v2".
        QCOMPARE(e[0].name, QStringLiteral("Maison.v2"));
        QVERIFY(e[0].exists);
        QCOMPARE(e[1].name, QStringLiteral("Parti"));
        QVERIFY(!e[1].exists);
    }

    // The list lives in the settings file beside the other keys, which stay as they were.
    void persists_with_the_settings()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Veltrac/config.json");
        QDir().mkpath(dir.filePath("Veltrac"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"theme": "darkly", "window": {"x": 3}})");
        f.close();
        Settings s = load_settings(path);
        add_recent_project(s, dir.filePath("a.vltc"));
        add_recent_project(s, dir.filePath("b.vltc"));
        QVERIFY(save_settings(s, path));

        const Settings back = load_settings(path);
        QCOMPARE(recent_projects(back),
                 (QStringList{abs_path(dir.filePath("b.vltc")), abs_path(dir.filePath("a.vltc"))}));
        QCOMPARE(back.theme(), QStringLiteral("darkly"));
        QVERIFY(back.doc()["window"].IsObject());
    }

    // Qt Test calls this slot for the rows, then runs the slot without "_data" once per row.
    void damaged_values_read_as_empty_or_cleaned_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("not a list") << QByteArray(R"({"recent_projects": "x.vltc"})") << 0;
        // The 3, the null and the empty text are dropped and the second "/a.vltc" is a duplicate,
        // which leaves two entries.
        QTest::newRow("mixed values")
            << QByteArray(R"({"recent_projects": ["/a.vltc", 3, null, "", "/a.vltc", "/b.vltc"]})")
            << 2;
        QTest::newRow("too many") << QByteArray(R"({"recent_projects": ["/1","/2","/3","/4","/5","/6","/7","/8","/9"]})")
                                  << RECENT_PROJECTS_LIMIT;
    }
    void damaged_values_read_as_empty_or_cleaned()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        Settings s;
        // Parsing straight into the document bypasses add_recent_project, so the cleaning has to
        // happen on reading.
        QVERIFY(parse_json(json, s.doc(), nullptr));
        QCOMPARE(recent_projects(s).size(), count);
    }
};

QTEST_GUILESS_MAIN(TestRecentProjects)
#include "tst_recent_projects.moc"
