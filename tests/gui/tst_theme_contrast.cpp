// Every text and indicator of the three themes against what it is drawn on, measured from the
// theme tables, and disabled controls plainly fainter than enabled ones.
#include "theme_table.h"
#include "themes.h"

#include <QtTest>

using namespace veltrac;

namespace {
constexpr double MIN_RATIO = 4.5;
}

class TestThemeContrast : public QObject {
    Q_OBJECT
private slots:
    void ratio_formula();
    void pairs_data();
    void pairs();
    void disabled_looks_disabled_data();
    void disabled_looks_disabled();
    void home_screen();
};

void TestThemeContrast::ratio_formula()
{
    QCOMPARE(contrast_ratio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrast_ratio(Qt::white, Qt::black), 21.0);
    QCOMPARE(contrast_ratio(QColor("#777777"), QColor("#777777")), 1.0);
    QVERIFY(qAbs(contrast_ratio(QColor("#777777"), Qt::white) - 4.48) < 0.01);
}

void TestThemeContrast::pairs_data()
{
    QTest::addColumn<QColor>("fg");
    QTest::addColumn<QColor>("bg");
    for (const char* theme : {"flatly", "solar", "darkly"}) {
        const ToolkitColors& c = toolkit_colors(QString::fromLatin1(theme));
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

void TestThemeContrast::disabled_looks_disabled()
{
    QFETCH(QString, theme);
    const ToolkitColors& c = toolkit_colors(theme);
    // Fainter than enabled text, yet not gone.
    const double enabled = contrast_ratio(c.text, c.window);
    const double disabled = contrast_ratio(c.muted, c.window);
    QVERIFY2(disabled < enabled / 1.5, qPrintable(QString::number(disabled)));
    QVERIFY2(disabled >= 2.0, qPrintable(QString::number(disabled)));
    // The style sheet fades the face of every filled button and greys its text when disabled.
    const QString css = toolkit_style_sheet(c);
    for (const char* role : {"primary", "secondary", "success", "outline-secondary",
                             "outline-light"})
        QVERIFY2(css.contains(QStringLiteral("QPushButton[role=\"%1\"]:disabled").arg(role)),
                 role);
    QVERIFY(css.contains(QStringLiteral("color: %1").arg(c.muted.name())));
}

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
