// Every text and indicator of the three themes against what it is drawn on, measured from the
// theme tables, and disabled controls plainly fainter than enabled ones.
#include "theme_table.h"
#include "themes.h"

#include <QtTest>

using namespace veltrac;

namespace {
// The minimum for normal text in WCAG level AA. The switch and radio indicators are held to it as
// well, although 3:1 would do for them.
constexpr double MIN_RATIO = 4.5;
// Disabled text is exempt from 4.5, yet it must still be read (what would "Supprimer" do?):
// the 3:1 asked of large text and of the parts of a control.
constexpr double MIN_DISABLED_RATIO = 3.0;
}

// Data slots build one row per theme and pair, so a failure names the exact combination and the
// other rows still run.
class TestThemeContrast : public QObject {
    Q_OBJECT
private slots:
    void ratio_formula();
    void pairs_data();
    void pairs();
    void disabled_looks_disabled_data();
    void disabled_looks_disabled();
    void disabled_buttons_read_data();
    void disabled_buttons_read();
    void home_screen();
};

// Fixes the formula before the themes rely on it. With relative luminances from 0 to 1, black on
// white gives (1 + 0.05) / (0 + 0.05) = 21, and the order of the two colours does not matter.
void TestThemeContrast::ratio_formula()
{
    QCOMPARE(contrast_ratio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrast_ratio(Qt::white, Qt::black), 21.0);
    QCOMPARE(contrast_ratio(QColor("#777777"), QColor("#777777")), 1.0);
    // A useful borderline value: 4.48 is just under the 4.5 limit, so this grey on white would
    // fail as text.
    QVERIFY(qAbs(contrast_ratio(QColor("#777777"), Qt::white) - 4.48) < 0.01);
}

void TestThemeContrast::pairs_data()
{
    QTest::addColumn<QColor>("fg");
    QTest::addColumn<QColor>("bg");
    for (const char* theme : {"flatly", "solar", "darkly"}) {
        const ToolkitColors& c = toolkit_colors(QString::fromLatin1(theme));
        // Theme and description together form the row name, which keeps it unique, since the same
        // descriptions recur in each theme.
        auto row = [&](const char* what, const QColor& fg, const QColor& bg) {
            QTest::addRow("%s: %s", theme, what) << fg << bg;
        };
        row("labels on the window", c.text, c.window);
        row("fields and lists", c.text, c.base);
        row("hovered entries and combo faces", c.text, c.alt_base);
        row("primary buttons", c.on_primary, c.primary);
        row("secondary buttons", c.on_secondary, c.secondary);
        row("success buttons", c.on_success, c.success);
        row("selection", c.on_highlight, c.highlight);
        row("outline buttons", c.text, c.window);
        row("outline buttons hovered", c.on_secondary, c.secondary);
        // The text colour is computed from the theme here, so the pair follows whatever
        // light_hover_text chooses.
        row("light outline hovered", light_hover_text(c), c.light);
        row("tooltips", c.text, c.base);
        row("switch track on the window", c.success, c.window);
        row("radio ring on the window", c.text, c.window);
        row("radio dot in its ring", c.text, c.base);
    }
}

void TestThemeContrast::pairs()
{
    QFETCH(QColor, fg);
    QFETCH(QColor, bg);
    const double r = contrast_ratio(fg, bg);
    // On failure the message gives both colours and the ratio to two decimals, as in "#777777 on
    // #ffffff: 4.48".
    QVERIFY2(r >= MIN_RATIO, qPrintable(QStringLiteral("%1 on %2: %3")
                                            .arg(fg.name(), bg.name())
                                            .arg(r, 0, 'f', 2)));
}

void TestThemeContrast::disabled_looks_disabled_data()
{
    QTest::addColumn<QString>("theme");
    for (const char* theme : {"flatly", "solar", "darkly"})
        QTest::newRow(theme) << QString::fromLatin1(theme);
}

// Bounds muted text on both sides: clearly weaker than normal text, but still visible.
void TestThemeContrast::disabled_looks_disabled()
{
    QFETCH(QString, theme);
    const ToolkitColors& c = toolkit_colors(theme);
    // Fainter than enabled text, yet not gone.
    const double enabled = contrast_ratio(c.text, c.window);
    const double disabled = contrast_ratio(c.muted, c.window);
    // If enabled text has a ratio of 12, disabled text must stay below 8.
    QVERIFY2(disabled < enabled / 1.5, qPrintable(QString::number(disabled)));
    QVERIFY2(disabled >= 2.0, qPrintable(QString::number(disabled)));
    // The style sheet fades the face of every filled button and greys its text when disabled.
    const QString css = toolkit_style_sheet(c);
    // The selector is compared as exact text, so a change in its spacing or quotes in the style
    // sheet fails here too.
    for (const char* role : {"primary", "secondary", "success", "outline-secondary",
                             "outline-light"})
        QVERIFY2(css.contains(QStringLiteral("QPushButton[role=\"%1\"]:disabled").arg(role)),
                 role);
    // Finds the muted colour anywhere in the sheet. disabled_buttons_read checks it rule by rule.
    QVERIFY(css.contains(QStringLiteral("color: %1").arg(c.muted.name())));
}

// The text of every disabled button against the face the style sheet gives it, and of disabled
// labels and outline buttons against the window.
void TestThemeContrast::disabled_buttons_read_data()
{
    // Theme and role are passed as names because the test looks up the colours and the style rule
    // again. The enabled pair is the reference the disabled one is compared with.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QColor>("enabled_fg");
    QTest::addColumn<QColor>("enabled_bg");
    for (const char* theme : {"flatly", "solar", "darkly"}) {
        const ToolkitColors& c = toolkit_colors(QString::fromLatin1(theme));
        auto row = [&](const char* role, const QColor& fg, const QColor& bg) {
            QTest::addRow("%s: %s", theme, role) << QString::fromLatin1(theme) << role << fg << bg;
        };
        row("primary", c.on_primary, c.primary);
        row("secondary", c.on_secondary, c.secondary);
        row("success", c.on_success, c.success);
        // An outline button has no fill of its own, so the window is its background.
        row("outline-secondary", c.text, c.window);
    }
}

void TestThemeContrast::disabled_buttons_read()
{
    QFETCH(QString, theme);
    QFETCH(QString, role);
    QFETCH(QColor, enabled_fg);
    QFETCH(QColor, enabled_bg);
    const ToolkitColors& c = toolkit_colors(theme);
    const bool outline = role.startsWith(QLatin1String("outline"));
    // The same function applied to the same colours has to give the face written in the style
    // sheet, which is checked below.
    const QColor face = outline ? c.window : disabled_face(enabled_bg, c.window);
    const QString css = toolkit_style_sheet(c);
    // The brace is part of the search, so the role's disabled selector must stand directly before
    // it, not earlier in a comma-separated list.
    const QString rule = QStringLiteral("QPushButton[role=\"%1\"]:disabled {").arg(role);
    const qsizetype at = css.indexOf(rule);
    QVERIFY2(at >= 0, qPrintable(role));
    // Takes the text from the selector up to its first closing brace, so a colour found in another
    // rule cannot satisfy the checks.
    const QString body = css.mid(at, css.indexOf(QLatin1Char('}'), at) - at);
    // Outline buttons are left out because their face here is simply the window colour.
    if (!outline)
        QVERIFY2(body.contains(QStringLiteral("background: %1;").arg(face.name())), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("color: %1;").arg(c.muted.name())), qPrintable(body));
    const double disabled = contrast_ratio(c.muted, face);
    QVERIFY2(disabled >= MIN_DISABLED_RATIO,
             qPrintable(QStringLiteral("%1 on %2: %3")
                            .arg(c.muted.name(), face.name())
                            .arg(disabled, 0, 'f', 2)));
    // Still plainly the disabled one of the two.
    QVERIFY(disabled < contrast_ratio(enabled_fg, enabled_bg));
    // The disabled face must be closer to the window than the enabled one. For an outline button
    // both are the window itself, 1 against 1, so the comparison cannot hold and is waived.
    QVERIFY(contrast_ratio(face, c.window) < contrast_ratio(enabled_bg, c.window) || outline);
}

// The home colours are read from the theme table by key, apart from the toolkit colours. All
// themes run in one slot, so the first failure ends it, and its message names the theme and key.
void TestThemeContrast::home_screen()
{
    for (const ThemeRow& row : THEMES) {
        const QColor bg(theme_field(row, "home_bg"));
        for (const char* key : {"home_title", "home_text", "home_version"}) {
            const double r = contrast_ratio(QColor(theme_field(row, key)), bg);
            QVERIFY2(r >= MIN_RATIO,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(row.name, key).arg(r)));
        }
    }
}

QTEST_MAIN(TestThemeContrast)
#include "tst_theme_contrast.moc"
