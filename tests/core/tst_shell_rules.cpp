/*
 * Checks window titles, sensitivity keys, colour inversion and theme lookups against fixed
 * expected strings. For a test with a _data slot, Qt Test fills the table first and then calls the
 * test once per row, where QFETCH reads the values. No state passes between tests, so each can run
 * alone.
 */
#include "shell_rules.h"
#include "theme_table.h"

#include <QtTest>

using namespace veltrac;

class TestShellRules : public QObject {
    Q_OBJECT
private slots:
    void title_data();
    void title();
    void sensitivity();
    void invert_data();
    void invert();
    void theme_columns();
};

void TestShellRules::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("Veltrac v1.2.3 \u2014 ");
    QTest::newRow("new") << QString() << "Nouveau projet" << false << head + "Nouveau projet";
    QTest::newRow("changed") << QString() << "Nouveau projet" << true << head + "Nouveau projet *";
    QTest::newRow("saved") << "/tmp/x/Maison.vltc" << "Nouveau projet" << false << head + "Maison";
    // Just the part after the last dot goes: b.c.vltc becomes b.c.
    QTest::newRow("last extension only") << "/a/b.c.vltc" << "p" << true << head + "b.c *";
    QTest::newRow("no extension") << "/a/Maison" << "p" << false << head + "Maison";
    // The only dot opens the file name, so cutting at it would leave an empty title; the name is
    // kept whole.
    QTest::newRow("leading dot") << "/a/.vltc" << "p" << false << head + ".vltc";
    QTest::newRow("windows folder") << "C:/Users/x/Villa été.json" << "p" << false << head + "Villa été";
}

void TestShellRules::title()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, modified);
    QFETCH(QString, expected);
    // The table writes "no file" as an empty path; as nullopt it makes window_title use the
    // project name.
    const std::optional<QString> file = path.isEmpty() ? std::nullopt : std::optional(path);
    QCOMPARE(window_title("Veltrac", "1.2.3", file, name, modified), expected);
}

void TestShellRules::sensitivity()
{
    QCOMPARE(sensitivity_key(5), QStringLiteral("sensitivity_fine"));
    QCOMPARE(sensitivity_key(10), QStringLiteral("sensitivity_medium"));
    QCOMPARE(sensitivity_key(20), QStringLiteral("sensitivity_strong"));
    // 20 and 40 share a key, so the round trip below starts from keys: each must survive
    // conversion to a threshold and back.
    QCOMPARE(sensitivity_key(40), QStringLiteral("sensitivity_strong"));
    for (const char* key : {"sensitivity_fine", "sensitivity_medium", "sensitivity_strong"})
        QCOMPARE(sensitivity_key(*threshold_for_sensitivity_key(key)), QString::fromLatin1(key));
    QVERIFY(!threshold_for_sensitivity_key("Forte"));
}

void TestShellRules::invert_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("expected");
    QTest::newRow("white") << "white" << "#000000";
    QTest::newRow("black") << "black" << "#ffffff";
    // gray70 is 179 (b3) per channel in X11, and 255 - 179 = 76, which is 4c.
    QTest::newRow("x11 grey") << "gray70" << "#4c4c4c";
    QTest::newRow("x11 grey spelling") << "grey10" << "#e5e5e5";
    QTest::newRow("short hex") << "#444" << "#bbbbbb";
    QTest::newRow("long hex") << "#DDDDDD" << "#222222";
    QTest::newRow("unknown as white") << "no-such-colour" << "#000000";
}

void TestShellRules::invert()
{
    QFETCH(QString, colour);
    QFETCH(QString, expected);
    QCOMPARE(invert_color(colour), expected);
}

void TestShellRules::theme_columns()
{
    // The hexadecimal equivalents of the X11 names, as the canvas reads them.
    QCOMPARE(theme_field(*find_theme("darkly"), "home_title"), QStringLiteral("#b3b3b3"));
    QCOMPARE(theme_field(*find_theme("darkly"), "home_text"), QStringLiteral("#cccccc"));
    QCOMPARE(theme_field(*find_theme("darkly"), "home_version"), QStringLiteral("#999999"));
    QCOMPARE(theme_field(*find_theme("solar"), "home_title"), QStringLiteral("#1a1a1a"));
    QCOMPARE(theme_field(*find_theme("flatly"), "home_title"), QStringLiteral("#333333"));
    QCOMPARE(theme_field(*find_theme("solar"), "home_bg"), QStringLiteral("#ffffff"));
    QCOMPARE(theme_field(*find_theme("flatly"), "dxf_color"), QStringLiteral("#000000"));
    QCOMPARE(theme_field(*find_theme("darkly"), "logo"),
             QStringLiteral("Logo-images/Logo fond sombre sans fond.png"));
    QCOMPARE(theme_field(*find_theme("solar"), "no_such_key"), QString());
    // An unknown name yields solar here, whereas find_theme reports no match and is
    // case-sensitive, as the next line shows.
    QCOMPARE(QLatin1String(theme_or_default("neon").name), QLatin1String("solar"));
    QVERIFY(!find_theme("Solar"));
}

// No application object is created, so the code under test must work without one.
QTEST_APPLESS_MAIN(TestShellRules)
#include "tst_shell_rules.moc"
