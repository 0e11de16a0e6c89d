/*
 * Tests the main window through QtTest: most tests build one with make_window(), act on it by
 * clicks, keys, actions or direct calls, then check the widgets, the project and the settings
 * file. That file is the state that passes between a test and its window, so whatever a test
 * writes there must be in place before make_window() runs. Settings are reset before each test
 * function and each data row. Widgets are looked up by object name, and the expected texts come
 * mostly from the same translation keys the window uses, with a few literal strings as an
 * independent check.
 */
#include "canvas_view.h"
#include "config.h"
#include "help_text.h"
#include "help_window.h"
#include "i18n.h"
#include "main_window.h"
#include "models.h"
#include "prompter.h"
#include "qt_translations.h"
#include "resource_images.h"
#include "theme_table.h"
#include "themes.h"
#include "utils_paths.h"
#include "window_fixture.h"
#include "../settle_events.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

using namespace veltrac;
using veltrac::test::settle_events;

namespace {

// Object names from left to right. One test demands strictly growing x positions in this order,
// another walks the list to find controls that were hidden or squeezed. A widget added to the
// toolbar is covered only once its name stands here at its place in the row.
const QStringList TOOLBAR_ORDER = {
    "open_project", "save_project", "new_project", "help", "separator_file", "export_label",
    "export_xml", "export_doc", "export_xlsx", "separator_export", "rotate", "mirror", "fit_sheet",
    "separator_sheet",
    "snap_to_angles_var", "snap_angles", "snap_to_segments_var", "snap_segments", "sensitivity",
    "snap_threshold_var", "separator_snap", "theme", "theme_light", "theme_normal", "theme_dark",
    "language_menu"};

// Buttons with a tooltip, and the key of the tooltip.
const QList<QPair<QString, QString>> TOOLTIPS = {
    {"open_project", "open_project"}, {"save_project", "save_project"},
    {"new_project", "new_project"},   {"help", "help"},
    {"export_xml", "export_xml"},     {"export_doc", "export_doc"},
    {"export_xlsx", "export_xlsx"},
    {"rotate", "rotate"},             {"mirror", "mirror"},
    {"fit_sheet", "fit_sheet"},
    {"theme_light", "theme_light"},   {"theme_normal", "theme_normal"},
    {"theme_dark", "theme_dark"}};

// The tolerance is spent on the three channels together and includes its limit; alpha is ignored.
// White against (250, 254, 255) differs by 5 + 1 + 0 = 6, so it passes with a tolerance of 6 and
// fails with 5.
bool close_to(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Qt Test runs each private slot as a test, except initTestCase(), init() and the functions ending
// in _data, which feed the test of the same name. The helpers are therefore declared under plain
// private: as slots without arguments they would run as tests. QObject has to stay the first base
// class, as moc requires.
class TestMainWindow : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void starts_with_home_tab_and_closes();
    void toolbar_has_every_element();
    void toolbar_fits_small_screen();
    void toolbar_sized_before_shown();
    void pictures_read_by_name_or_content();
    void settings_at_start_data();
    void settings_at_start();
    void start_leaves_settings_in_place();
    void theme_switch_data();
    void theme_switch();
    void language_switch_relabels();
    void qt_texts_follow_language();
    void sensitivity_follows_combo_and_language();
    void window_title_rule();
    void set_project_rebinds_canvases();
    void help_window();
    void escape_and_later_commands_are_harmless();
    void fit_key_and_button();

private:
    void write_settings(const QByteArray& content);
    QJsonObject read_settings() const;

};

void TestMainWindow::initTestCase()
{
    // Runs once, before any test. A failure here makes Qt Test skip all the test functions, so the
    // reason is passed on as the message.
    QString error;
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

// Runs before each test function and before each data row. The "no file" row of
// settings_at_start() writes nothing itself and depends on this reset.
void TestMainWindow::init()
{
    reset_settings();
}

// Replaces the whole file with the given bytes, valid JSON or not. Call it before make_window(),
// since the settings are read while the window is built. A failed QVERIFY leaves only this helper:
// the failure is recorded, but the calling test goes on.
void TestMainWindow::write_settings(const QByteArray& content)
{
    // Opening a file for writing does not create its directory.
    QDir().mkpath(QFileInfo(settings_file()).absolutePath());
    QFile f(settings_file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Gives an empty object for a missing file, for invalid JSON and for JSON whose top level is not
// an object, so a caller cannot tell these cases apart.
QJsonObject TestMainWindow::read_settings() const
{
    QFile f(settings_file());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void TestMainWindow::starts_with_home_tab_and_closes()
{
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    QCOMPARE(w->notebook()->count(), 1);
    QCOMPARE(w->notebook()->tabText(0), veltrac::tr("fr", "home_tab"));
    CanvasView* home = w->get_active_canvas();
    QVERIFY(home && home->is_home());
    Project& p = w->project();
    QCOMPARE(p.name, veltrac::tr("fr", "new_project_name"));
    QVERIFY(!p.modified);
    // The home plan is stored in the project's plans, but it is neither listed in plan_order nor
    // the active plan: one plan in the container, an empty order and no active id.
    QVERIFY(p.plan_order.isEmpty());
    QVERIFY(!p.active_plan_id);
    QCOMPARE(int(p.plans.size()), 1);
    QCOMPARE(p.plans.find(w->home_plan_id())->name, veltrac::tr("fr", "home_tab"));
    QCOMPARE(home->plan_id(), w->home_plan_id());
    QVERIFY(w->sidebar_slot() && w->sidebar_slot()->width() == 320);
    QVERIFY(w->isMaximized());
    QVERIFY(!QApplication::windowIcon().isNull());

    // close() returns false when the window refuses the close event, so this also shows that an
    // unmodified project does not hold the window open.
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
}

void TestMainWindow::toolbar_has_every_element()
{
    auto w = make_window();
    // Wide enough for every label (a narrow window leaves some out).
    w->setWindowState(Qt::WindowNoState);
    w->resize(1920, 1000);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* bar = w->findChild<QWidget*>("toolbar");
    QVERIFY(bar);
    // Starts below zero so that a first element at x = 0 passes. The comparison is strict: two
    // elements with the same left edge fail.
    int last_x = -1;
    for (const QString& name : TOOLBAR_ORDER) {
        auto* e = bar->findChild<QWidget*>(name);
        QVERIFY2(e, qPrintable(name));
        QVERIFY2(e->isVisible(), qPrintable(name));
        // Positions are mapped to the toolbar because x() is relative to the direct parent, which
        // would mislead for an element nested in a container.
        const int x = e->mapTo(bar, QPoint(0, 0)).x();
        QVERIFY2(x > last_x, qPrintable(name));
        last_x = x;
    }
    // Tooltip and accessible name share one key, so a change to one must be made to the other as
    // well.
    for (const auto& [name, key] : TOOLTIPS) {
        auto* b = bar->findChild<QAbstractButton*>(name);
        QCOMPARE(b->toolTip(), veltrac::tr("fr", key));
        QCOMPARE(b->accessibleName(), veltrac::tr("fr", key));
    }
    QCOMPARE(bar->findChild<QLabel*>("snap_angles")->text(),
             QString("\U0001F517") + veltrac::tr("fr", "snap_angles") + "  - ");
    // French typography puts a space before the colon; language_switch_relabels() checks that
    // German has none.
    QCOMPARE(bar->findChild<QLabel*>("sensitivity")->text(),
             "-  " + veltrac::tr("fr", "sensitivity") + " :");
    auto* combo = bar->findChild<QComboBox*>("snap_threshold_var");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), veltrac::tr("fr", "sensitivity_medium"));
    QCOMPARE(bar->findChild<QToolButton*>("language_menu")->text(), QStringLiteral("FR"));
}

// The toolbar's buttons take their widths and fonts while the window is made, not when first
// shown (the row is built before fonts are measured, and sized right after).
void TestMainWindow::toolbar_sized_before_shown()
{
    auto w = make_window();
    auto* bar = w->findChild<QWidget*>("toolbar");
    QVERIFY(bar);
    const QFontMetrics fm(bar->font());
    // The base width is taken from the toolbar's own font. With an average character of 8 px it is
    // 3 * 8 + 14 = 38, and the picture buttons below get 38 + 6 = 44.
    const int three = 3 * fm.averageCharWidth() + 14;
    for (const char* name : {"open_project", "save_project", "help", "rotate", "mirror",
                             "fit_sheet", "theme_light", "theme_normal", "theme_dark"}) {
        auto* b = bar->findChild<QToolButton*>(name);
        QVERIFY2(b, name);
        // Equal minimum and maximum make the width fixed, so the layout can neither stretch nor
        // squeeze these buttons.
        QCOMPARE(b->minimumWidth(), three + 6);
        QCOMPARE(b->maximumWidth(), three + 6);
        QVERIFY2(b->font().families().contains(QStringLiteral("Noto Color Emoji")), name);
    }
    for (const char* name : {"export_xml", "export_doc", "export_xlsx"}) {
        auto* b = bar->findChild<QToolButton*>(name);
        // Text buttons grow with their text but never go below the base width. With a base of 38,
        // a text of 40 px gives 64, while one of 10 px gives 34 and is raised to 38.
        QCOMPARE(b->minimumWidth(), std::max(three, fm.horizontalAdvance(b->text()) + 24));
    }
    auto* plus = bar->findChild<QToolButton*>("new_project");
    QVERIFY(plus->font().bold());
    // pixelSize() is -1 for a font sized in points, so this also demands that the size was set in
    // pixels.
    QVERIFY(plus->font().pixelSize() >= 16);
    QCOMPARE(bar->findChild<QToolButton*>("language_menu")->minimumWidth(), three);
}

// The program's own pictures are read by the format their name gives; one whose name says
// another format (or none) is still read from its content.
void TestMainWindow::pictures_read_by_name_or_content()
{
    QTemporaryDir dir;
    // The sides differ so that swapped dimensions would show, and PNG is lossless, which allows
    // the exact colour comparison below.
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    const QString named = dir.filePath("a.png"), misnamed = dir.filePath("b.jpg"),
                  bare = dir.filePath("c");
    QVERIFY(image.save(named, "PNG"));
    // The copies keep the PNG bytes: one then carries a name that promises JPEG, the other has no
    // suffix at all.
    QVERIFY(QFile::copy(named, misnamed));
    QVERIFY(QFile::copy(named, bare));
    for (const QString& path : {named, misnamed, bare}) {
        veltrac::prefetch_resource_images(path);
        const QImage read = veltrac::resource_image(path);
        QCOMPARE(read.size(), image.size());
        QCOMPARE(read.pixelColor(3, 2), QColor(10, 200, 30));
    }
    // A path that does not exist gives a null image, here without any prefetch before it.
    QVERIFY(veltrac::resource_image(dir.filePath("missing.png")).isNull());
}

// On a 1366 px screen the row leaves labels out instead of pushing the language button off the
// window, in every language and theme; the labels come back on a wider window.
void TestMainWindow::toolbar_fits_small_screen()
{
    auto w = make_window();
    // The window starts maximized; that state has to go before resize() can decide the width.
    w->setWindowState(Qt::WindowNoState);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* bar = w->findChild<QWidget*>("toolbar");
    auto* language = bar->findChild<QToolButton*>("language_menu");
    // The only elements allowed to disappear for lack of room. Everything else in TOOLBAR_ORDER,
    // separators included, must stay visible.
    const QStringList labels = {"export_label", "theme", "sensitivity", "snap_segments",
                                "snap_angles"};
    // One window goes through all the combinations, so each starts from the state the previous one
    // left: wide, with its labels shown. This also covers relabelling and restyling a row that is
    // already laid out.
    for (const QString& lang : LANGUAGES())
        for (const QString& theme : {"flatly", "solar", "darkly"}) {
            const QString at = lang + " " + theme;
            w->_set_language(lang);
            w->set_theme(theme);
            w->resize(1366, 768);
            // The window system may apply a resize later, so the width is awaited before the row
            // is judged.
            QTRY_COMPARE_WITH_TIMEOUT(w->width(), 1366, 2000);
            // What gives way is a label, never a control; what stays is never squeezed. Empty
            // when the row holds, else what is wrong.
            const auto fault = [&]() -> QString {
                if (!language->isVisible()
                    || language->mapTo(w.get(), QPoint(language->width(), 0)).x() > w->width())
                    return "language button off the window in " + at;
                for (const QString& name : TOOLBAR_ORDER) {
                    auto* e = bar->findChild<QWidget*>(name);
                    // An explicit minimum width counts first; zero means none was set. Otherwise
                    // the size hint applies, capped by the maximum: a hint of 80 with a maximum of
                    // 60 asks for 60, since the widget can never be wider than that.
                    const int least = e->minimumWidth() > 0
                        ? e->minimumWidth()
                        : std::min(e->minimumSizeHint().width(), e->maximumWidth());
                    if (!labels.contains(name) && !e->isVisible())
                        return name + " hidden in " + at;
                    if (e->isVisible() && e->width() < least)
                        return name + " squeezed in " + at;
                }
                return {};
            };
            QTRY_COMPARE(fault(), QString());
            w->resize(2400, 1000);
            for (const QString& name : labels)
                QTRY_VERIFY2(bar->findChild<QLabel*>(name)->isVisible(),
                             qPrintable(name + " " + at));
        }
}

void TestMainWindow::settings_at_start_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("extra"); // a key that must survive, or empty

    // Without a usable file the window falls back to French and "solar".
    QTest::newRow("no file") << QByteArray() << "fr" << "solar" << "";
    QTest::newRow("theme only") << QByteArray(R"({"theme": "darkly"})") << "fr" << "darkly" << "";
    // The object is cut off before its closing brace, so the "darkly" in it must not be picked up.
    QTest::newRow("invalid json") << QByteArray("{\"theme\": \"darkly\",") << "fr" << "solar" << "";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "fr" << "solar" << "";
    QTest::newRow("other keys kept")
        << QByteArray(R"({"theme": "flatly", "language": "it", "recent": "Villa été"})") << "it"
        << "flatly"
        << "recent";
    // Unsupported values are replaced one by one by the defaults, while a key the window does not
    // know survives with its value.
    QTest::newRow("unknown values")
        << QByteArray(R"({"theme": "neon", "language": "en", "zoom": 3})") << "fr" << "solar"
        << "zoom";
}

void TestMainWindow::settings_at_start()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, language);
    QFETCH(QString, theme);
    QFETCH(QString, extra);
    if (!content.isEmpty())
        write_settings(content);
    // Must be read before the window exists, because building it may rewrite the file.
    const QJsonObject before = read_settings();

    auto w = make_window();
    QCOMPARE(w->language(), language);
    QCOMPARE(w->current_theme(), theme);
    // The theme is saved while the window is built, which also replaces a broken file.
    QJsonObject saved = read_settings();
    QCOMPARE(saved.value("theme").toString(), theme);
    // The language is written at the start even when the file held only a theme.
    QVERIFY(saved.contains("language"));

    w->_set_language("de");
    saved = read_settings();
    QCOMPARE(saved.value("language").toString(), QStringLiteral("de"));
    QCOMPARE(saved.value("theme").toString(), theme);
    if (!extra.isEmpty())
        QCOMPARE(saved.value(extra), before.value(extra));
    // Theme and language, plus the extra key where the row has one: nothing else may be written.
    // The "theme only" row thus goes from one key to two.
    QCOMPARE(saved.size(), extra.isEmpty() ? 2 : 3);
    QFile f(settings_file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The raw bytes are checked because a JSON parser hides both layout and escapes. The file must
    // be indented by two spaces and hold accented letters as UTF-8.
    const QByteArray raw = f.readAll();
    QVERIFY(raw.startsWith("{\n  \""));
    if (extra == "recent")
        QVERIFY(raw.contains("Villa été")); // not escaped
}

// A start that changes nothing in the settings leaves their file as it is (an atomic write
// would put a new file in its place); a change still replaces it.
void TestMainWindow::start_leaves_settings_in_place()
{
    // Starts from the complete defaults: a file that lacks a key is completed at the start, which
    // would replace it and defeat the test.
    Settings stored = DEFAULT_SETTINGS();
    stored.set_value("theme", QStringLiteral("darkly"));
    stored.set_value("language", QStringLiteral("it"));
    QVERIFY(save_settings(stored, settings_file()));
    // Gives the file's inode number, or 0 when stat() fails. Two failures would compare as equal,
    // hence the check that the first value is not 0.
    const auto inode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(settings_file()).constData(), &st) == 0 ? st.st_ino
                                                                               : ino_t(0);
    };
    const ino_t before = inode();
    QVERIFY(before != 0);

    auto w = make_window();
    QCOMPARE(w->current_theme(), QStringLiteral("darkly"));
    QCOMPARE(inode(), before);
    w->set_theme(QStringLiteral("flatly"));
    // An atomic write creates the new file while the old one still exists, so their inode numbers
    // differ. Compare after a single change only: a later write could be given the number freed by
    // the first.
    QVERIFY(inode() != before);
    QCOMPARE(read_settings().value("theme").toString(), QStringLiteral("flatly"));
    QCOMPARE(read_settings().value("language").toString(), QStringLiteral("it"));
}

void TestMainWindow::theme_switch_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("tab_bg");
    QTest::addColumn<QColor>("tab_fg");
    QTest::newRow("flatly") << "flatly" << "theme_light" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("solar") << "solar" << "theme_normal" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("darkly") << "darkly" << "theme_dark" << QColor(Qt::black) << QColor(Qt::white);
}

void TestMainWindow::theme_switch()
{
    QFETCH(QString, theme);
    QFETCH(QString, button);
    QFETCH(QColor, tab_bg);
    QFETCH(QColor, tab_fg);
    // The starting theme always differs from the one to be clicked: "solar" starts from "darkly",
    // the two others from "solar". Otherwise the window colour would have no reason to change.
    write_settings(theme == "solar" ? R"({"theme": "darkly"})" : R"({"theme": "solar"})");
    auto w = make_window();
    w->resize(1200, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QColor before = QApplication::palette().color(QPalette::Window);

    auto* b = w->findChild<QAbstractButton*>(button);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(w->current_theme(), theme);
    QCOMPARE(w->project().theme, theme);
    QCOMPARE(read_settings().value("theme").toString(), theme);
    const QColor window = QApplication::palette().color(QPalette::Window);
    QCOMPARE(window, toolkit_colors(theme).window);
    QVERIFY(window != before);
    QCOMPARE(w->palette().color(QPalette::Window), window);
    // The buttons act as a group: the one for the current theme has the "success" role and the two
    // others the outline role.
    for (const char* name : {"theme_light", "theme_normal", "theme_dark"})
        QCOMPARE(w->findChild<QWidget*>(name)->property("role").toString(),
                 QString(name == button ? "success" : "outline-secondary"));
    QCOMPARE(w->get_dxf_color(), QColor(find_theme(theme)->dxf_color));

    // The selected tab is drawn in the theme's home background with the inverted colour.
    QTabBar* tabs = w->notebook()->tabBar();
    // The restyled tab bar must be laid out and repainted before it is grabbed.
    settle_events();
    const QImage img = tabs->grab().toImage();
    const QRect r = tabs->tabRect(0);
    // Samples 4 px inside the left edge at mid height, to the left of the text, so that only the
    // background is measured.
    QVERIFY(close_to(img.pixelColor(r.left() + 4, r.center().y()), tab_bg, 6));
    // Glyph edges are blended with the background, so no fixed pixel can be relied on. The tab is
    // scanned until one pixel comes close to the text colour.
    bool text_found = false;
    for (int x = r.left(); x < r.right() && !text_found; ++x)
        for (int y = r.top(); y < r.bottom() && !text_found; ++y)
            text_found = close_to(img.pixelColor(x, y), tab_fg, 30);
    QVERIFY(text_found);
}

void TestMainWindow::language_switch_relabels()
{
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Taken before the switch, to show at the end that an open tab is not relabelled.
    const QString home_text = w->notebook()->tabText(0);
    auto* action = w->findChild<QAction*>("language_de");
    QVERIFY(action);
    action->trigger();

    QCOMPARE(w->language(), QStringLiteral("de"));
    QCOMPARE(w->findChild<QToolButton*>("language_menu")->text(), QStringLiteral("DE"));
    for (const auto& [name, key] : TOOLTIPS) {
        auto* b = w->findChild<QAbstractButton*>(name);
        QCOMPARE(b->toolTip(), veltrac::tr("de", key));
        QCOMPARE(b->accessibleName(), veltrac::tr("de", key));
    }
    // A literal text, because comparing tr() with tr() would also pass if the German entry were
    // missing or wrong on both sides.
    QCOMPARE(w->findChild<QAbstractButton*>("open_project")->toolTip(),
             QStringLiteral("Projekt öffnen"));
    QCOMPARE(w->findChild<QLabel*>("export_label")->text(), veltrac::tr("de", "export_label"));
    QCOMPARE(w->findChild<QLabel*>("snap_segments")->text(),
             QString("\U0001F517") + veltrac::tr("de", "snap_segments"));
    QCOMPARE(w->findChild<QLabel*>("theme")->text(), veltrac::tr("de", "theme"));
    // No French space before the colon.
    QCOMPARE(w->findChild<QLabel*>("sensitivity")->text(),
             "-  " + veltrac::tr("de", "sensitivity") + ":");
    // The entries are translated again in place, and the selection has to stay on the same step.
    auto* combo = w->findChild<QComboBox*>("snap_threshold_var");
    QCOMPARE(combo->itemText(0), veltrac::tr("de", "sensitivity_fine"));
    QCOMPARE(combo->currentText(), veltrac::tr("de", "sensitivity_medium"));
    QCOMPARE(read_settings().value("language").toString(), QStringLiteral("de"));
    QCOMPARE(w->notebook()->tabText(0), home_text); // tabs keep their text
}

void TestMainWindow::qt_texts_follow_language()
{
    const QStringList dirs = qt_translation_dirs();
    for (const char* lang : {"fr", "de", "it"}) {
        const QString file = QStringLiteral("qtbase_%1.qm").arg(QLatin1String(lang));
        // All three catalogues are needed, since the test switches through the three languages. If
        // one is found in none of the directories, the whole test is skipped before a window is
        // made.
        if (std::none_of(dirs.begin(), dirs.end(),
                         [&](const QString& d) { return QFileInfo::exists(d + '/' + file); }))
            QSKIP(qPrintable(file + " (qt6-translations-l10n) not installed"));
    }
    auto w = make_window(); // French settings
    // Lambdas, so that the lookup happens anew at each check, with the translators installed at
    // that moment.
    const auto look_in = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    QCOMPARE(look_in(), QStringLiteral("Voir dans :"));
    w->findChild<QAction*>("language_de")->trigger();
    QCOMPARE(look_in(), QStringLiteral("Suchen in:"));
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));
    w->findChild<QAction*>("language_it")->trigger();
    QCOMPARE(cancel(), QStringLiteral("Annulla"));
    // Going back to French shows that the Italian translator no longer answers.
    w->findChild<QAction*>("language_fr")->trigger();
    QCOMPARE(cancel(), QStringLiteral("Annuler"));
}

void TestMainWindow::sensitivity_follows_combo_and_language()
{
    auto w = make_window();
    QVERIFY(w->snap_to_angles() && w->snap_to_segments());
    QCOMPARE(w->snap_threshold(), 10);
    auto* combo = w->findChild<QComboBox*>("snap_threshold_var");
    combo->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand. Index 0 stands for a threshold of 5, index 1 for 10 and index
    // 2 for 20.
    emit combo->activated(2);
    QCOMPARE(combo->currentText(), veltrac::tr("fr", "sensitivity_strong"));
    QCOMPARE(w->snap_threshold(), 20);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    QCOMPARE(w->snap_threshold(), 5);
    // Set through the window this time, not the combo: after the language switch the combo must
    // show the step that belongs to the current value.
    w->set_snap_threshold(20);
    w->_set_language("it");
    QCOMPARE(combo->currentText(), veltrac::tr("it", "sensitivity_strong"));
    QCOMPARE(w->snap_threshold(), 20);

    QTest::mouseClick(w->findChild<QAbstractButton*>("snap_to_angles_var"), Qt::LeftButton);
    QVERIFY(!w->snap_to_angles());
    QVERIFY(w->snap_to_segments());
    // Not stored: a new window starts afresh.
    QVERIFY(!read_settings().contains("snap_threshold"));
    // The old window goes away with this assignment, and combo, which belongs to it, must not be
    // used afterwards.
    w = make_window();
    QCOMPARE(w->snap_threshold(), 10);
    QVERIFY(w->snap_to_angles());
}

void TestMainWindow::window_title_rule()
{
    auto w = make_window();
    const QString head = APP_CONFIG().app_name + " v" + APP_CONFIG().version;
    const QString name = veltrac::tr("fr", "new_project_name");
    QCOMPARE(w->windowTitle(), head + QString::fromUtf8(" — ") + name);
    // Recording an undo step marks the project as modified, which adds " *" to the title.
    w->_push_undo();
    QVERIFY(w->project().modified);
    QCOMPARE(w->windowTitle(), head + QString::fromUtf8(" — ") + name + " *");
    // The flag is a plain field, and the title is next checked after the path is set. From then on
    // it shows the file name without its suffix, "Maison", instead of the project's name.
    w->project().modified = false;
    w->set_project_filepath(appdata_.filePath("Maison.vltc"));
    QCOMPARE(w->windowTitle(), head + QString::fromUtf8(" — Maison"));
    w->_set_language("de");
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Maison")));
}

void TestMainWindow::set_project_rebinds_canvases()
{
    auto w = make_window();
    auto next = std::make_unique<Project>("Villa");
    // Kept because next is empty once it has been moved into the window; the address then proves
    // that this very project is in use.
    Project* raw = next.get();
    // Copied by value, as the project it comes from is about to be replaced. The copy keeps the
    // home plan's id, by which the home canvas finds its plan in the new project.
    Plan home = *w->project().plans.find(w->home_plan_id());
    next->plans.insert(home);
    w->set_project(std::move(next));
    QCOMPARE(&w->project(), raw);
    QCOMPARE(&w->get_active_canvas()->project(), raw);
    QVERIFY(w->get_active_canvas()->plan());
    QVERIFY(w->windowTitle().endsWith(QString::fromUtf8(" — Villa")));
}

void TestMainWindow::help_window()
{
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("de")}) {
        auto w = make_window();
        w->_set_language(lang);
        const std::optional<QString> expected = load_help_text(lang);
        QTest::mouseClick(w->findChild<QAbstractButton*>("help"), Qt::LeftButton);
        if (!expected) {
            // No help text installed: one error box, no window.
            QCOMPARE(prompter_->log.size(), 1);
            QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
            QCOMPARE(prompter_->log[0].title, veltrac::tr(lang, "error"));
            QVERIFY(!w->help_window());
            continue;
        }
        HelpWindow* help = w->help_window();
        QVERIFY(help && help->isVisible());
        // A window of its own on the screen, yet a child of the main window, which therefore owns
        // it.
        QVERIFY(help->isWindow() && help->parentWidget() == w.get());
        QCOMPARE(help->windowTitle(), veltrac::tr(lang, "help"));
        QCOMPARE(help->size(), QSize(600, 500));
        // The file's paragraphs, each on a line of its own.
        QStringList paragraphs;
        for (const HelpBlock& b : help_blocks(*expected))
            paragraphs << b.text;
        QCOMPARE(help->text(), paragraphs.join('\n'));
        // A language without a help file of its own shows the French text.
        if (!QFile::exists(resource_path("i18n/help/help_" + lang + ".txt")))
            QCOMPARE(*expected, *load_help_text("fr"));
        auto* area = help->findChild<QTextEdit*>("help_text");
        // Typing must leave the text unchanged.
        QTest::keyClicks(area, "xyz");
        QCOMPARE(help->text(), paragraphs.join('\n'));
        // They wrap at the window's width: a wider window shows them in fewer lines.
        const qreal narrow = area->document()->size().height();
        help->resize(1200, 500);
        QTRY_VERIFY(area->document()->size().height() < narrow * 0.8);
        help->resize(600, 500);
        QCOMPARE(help->close_button()->text(), veltrac::tr(lang, "close"));
        QTest::mouseClick(help->close_button(), Qt::LeftButton);
        // The pointer may be cleared only once pending events have run, so the check is repeated.
        QTRY_VERIFY(!w->help_window());

        // Resizable; the next window opens at the size the last one had.
        QTest::mouseClick(w->findChild<QAbstractButton*>("help"), Qt::LeftButton);
        QVERIFY(w->help_window());
        // A window of fixed size has equal minimum and maximum sizes.
        QVERIFY(w->help_window()->minimumSize() != w->help_window()->maximumSize());
        w->help_window()->resize(720, 640);
        w->help_window()->close();
        QTRY_VERIFY(!w->help_window());
        QTest::mouseClick(w->findChild<QAbstractButton*>("help"), Qt::LeftButton);
        QCOMPARE(w->help_window()->size(), QSize(720, 640));
        w->help_window()->resize(600, 500); // as found, for the next language
        w->help_window()->close();
        QTRY_VERIFY(!w->help_window());
    }
}

// On an untouched project, none of these keys and clicks may open a tab, leave the home canvas or
// mark the project as modified.
void TestMainWindow::escape_and_later_commands_are_harmless()
{
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    for (const char* name : {"open_project", "save_project", "new_project", "export_xml",
                             "export_doc", "rotate", "mirror"})
        QTest::mouseClick(w->findChild<QAbstractButton*>(name), Qt::LeftButton);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->notebook()->count(), 1);
    QVERIFY(w->get_active_canvas()->is_home());
    QVERIFY(!w->project().modified);
    QVERIFY(!w->windowTitle().endsWith('*'));
}

// Ctrl+0 and the toolbar button fit the active sheet, here a blank sheet by its element.
void TestMainWindow::fit_key_and_button()
{
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->add_plan_blank(Plan("Feuille"));
    // Fetched after the sheet is added, because the new sheet becomes the active one; before that,
    // this would be the home canvas.
    CanvasView* canvas = w->get_active_canvas();
    Surface s;
    s.kind = SurfaceKind::Mur;
    s.code = "Mu-1";
    // The geometry is optional and needs a value before its fields can be set.
    s.geometry = Geometry{};
    // The plan's id ties the surface to this sheet.
    s.geometry->source = canvas->plan_id();
    s.geometry->type = "polygon";
    // A triangle 100 wide and 50 high, far from the origin and alone on the sheet, so fitting has
    // to change the zoom and bring (1000, 1000) into view.
    s.geometry->points = {Point{1000, 1000}, Point{1100, 1000}, Point{1100, 1050}};
    w->project().surfaces.push_back(s);
    const double before = canvas->plan()->zoom;
    w->project().modified = false; // the sheet added above was a change; what follows is none
    QTest::keyClick(w.get(), Qt::Key_0, Qt::ControlModifier);
    const double fitted = canvas->plan()->zoom;
    QVERIFY(fitted != before);
    const Point corner = canvas->view().world_to_screen(1000, 1000);
    QVERIFY(corner.x > 0 && corner.x < canvas->width() && corner.y > 0
            && corner.y < canvas->height());
    // Moves the zoom away from the fitted value, so that the button has to work it out again; with
    // the same canvas size and content it must reach the same result as the key.
    canvas->plan()->zoom = 0.5;
    QTest::mouseClick(w->findChild<QAbstractButton*>("fit_sheet"), Qt::LeftButton);
    QCOMPARE(canvas->plan()->zoom, fitted);
    QVERIFY(!w->project().modified); // a view change records nothing
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
