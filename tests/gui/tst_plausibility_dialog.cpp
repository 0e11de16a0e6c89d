/*
 * Tests the question put to the user when a project about to be exported has problems. One test
 * drives the dialog alone with real clicks and key presses and checks the single answer it
 * reports. The others run a whole main window, where a scripted prompter stands in for the
 * dialogs, gives preset answers and logs each prompt. They then compare that log with what the
 * window did: exported, stopped or jumped to an element. Settings are reset before each run, so
 * the language one test picks does not reach the next.
 */
#include "../core/export_test_util.h"

#include "canvas_view.h"
#include "config.h"
#include "i18n.h"
#include "export_actions.h"
#include "main_window.h"
#include "plausibility.h"
#include "plausibility_dialog.h"
#include "prompter.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace veltrac;
using namespace veltrac::test;

namespace {

// The double-click row uses index 2, so this list needs at least three entries.
const QStringList LINES = {"Mu-1 : orientation manquante", "Fe-2 : valeur U invalide",
                           "To-1 : classe CECB manquante"};

// Answers list questions by double-clicking a line, as a user looking for the element would.
class LinePrompter : public ScriptedPrompter {
public:
    // Index into the listed problems; -1 means that no line was chosen.
    int line = -1;
    ListAnswer ask_list(QWidget*, const QString&, const QString&, const QStringList&,
                        const QStringList&) override
    {
        // A double-click ends the question without a button, hence -1 in the first field.
        return {-1, line};
    }
};

// A sheet with one wall; `calibrated` gives the sheet a measured scale and the wall all it needs.
QString add_sheet_with_wall(MainWindow& w, const QString& name, const QString& code, bool clean)
{
    // The next line relies on the new sheet having become the active one.
    w.add_plan_blank(Plan(name));
    const QString plan_id = *w.project().active_plan_id;
    if (clean)
        w.project().plans.find(plan_id)->scale_m_per_pixel = 0.02;
    // Without an orientation the wall itself is a problem, on top of its sheet having no measured
    // scale.
    SurfaceFields f = wall(code, 20.0, clean ? std::optional(Orientation::South) : std::nullopt);
    f.b = 1.0;
    return add_surface(w.project(), f, {}, plan_id);
}

} // namespace

// QObject must stay the first base, as moc requires. Qt Test runs each private slot as a test,
// except initTestCase, init and the slots ending in _data, which supply the rows for the test they
// are named after.
class TestPlausibilityDialog : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void dialog_answers_data();
    void dialog_answers();
    void window_lists_problems_in_its_language();
    void window_choice_data();
    void window_choice();
    void calibration_in_this_run_counts();
    void double_click_shows_the_element();

private:
    std::unique_ptr<MainWindow> make_window(std::unique_ptr<ScriptedPrompter> prompter = {});

};

void TestPlausibilityDialog::initTestCase()
{
    QString error;
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

void TestPlausibilityDialog::init()
{
    // Each window starts in French, whatever language the one before chose.
    reset_settings();
}

std::unique_ptr<MainWindow>
TestPlausibilityDialog::make_window(std::unique_ptr<ScriptedPrompter> prompter)
{
    // The qualified name is needed: this method hides the fixture's, so a plain call would
    // recurse.
    auto w = WindowFixture::make_window(std::move(prompter));
    QCoreApplication::processEvents(); // the start-up question, if any
    // Must come after the events are processed, so that a start-up question is not counted among a
    // test's own prompts.
    prompter_->log.clear();
    return w;
}

void TestPlausibilityDialog::dialog_answers_data()
{
    QTest::addColumn<QString>("action");
    // In both number columns -1 means "not chosen"; no row expects a button and a line together.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("line");
    QTest::newRow("go back") << "button 0" << 0 << -1;
    QTest::newRow("export anyway") << "button 1" << 1 << -1;
    QTest::newRow("double-click on a line") << "double-click 2" << -1 << 2;
    QTest::newRow("Escape") << "escape" << -1 << -1;
    QTest::newRow("Return picks the first button") << "return" << 0 << -1;
}

void TestPlausibilityDialog::dialog_answers()
{
    QFETCH(QString, action);
    QFETCH(int, button);
    QFETCH(int, line);
    auto* d = new PlausibilityDialog("Contrôle", "Problèmes :", LINES, {"Retour", "Exporter"});
    // Becomes null if the dialog is destroyed by itself, which makes the delete at the end
    // harmless.
    QPointer<PlausibilityDialog> guard(d);
    // Counted because closing the dialog could report a second answer after the button or line
    // already gave one.
    int calls = 0;
    Prompter::ListAnswer got;
    d->open_with([&](const Prompter::ListAnswer& a) {
        got = a;
        ++calls;
    });
    QVERIFY(QTest::qWaitForWindowExposed(d)); // open_with returned with the dialog up
    QCOMPARE(d->windowTitle(), QStringLiteral("Contrôle"));
    QCOMPARE(d->intro()->text(), QStringLiteral("Problèmes :"));
    QCOMPARE(d->list()->count(), int(LINES.size()));
    for (int i = 0; i < LINES.size(); ++i)
        QCOMPARE(d->list()->item(i)->text(), LINES[i]);
    QCOMPARE(d->buttons().size(), 2);
    QCOMPARE(d->buttons()[1]->accessibleName(), QStringLiteral("Exporter"));
    QCOMPARE(d->findChild<QPushButton*>("plausibility_button_1"), d->buttons()[1]);

    if (action.startsWith("button")) {
        // The last character of the action is the index: "button 1" clicks buttons()[1].
        d->buttons()[action.back().digitValue()]->click();
    } else if (action.startsWith("double-click")) {
        QListWidget* list = d->list();
        // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not
        // to the list.
        const QRect r = list->visualItemRect(list->item(action.back().digitValue()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    } else {
        QTest::keyClick(d, action == "escape" ? Qt::Key_Escape : Qt::Key_Return);
    }
    QCOMPARE(calls, 1);
    QCOMPARE(got.button, button);
    QCOMPARE(got.line, line);
    QVERIFY(!d->isVisible());
    delete guard;
}

void TestPlausibilityDialog::window_lists_problems_in_its_language()
{
    auto w = make_window();
    w->_set_language("de");
    add_sheet_with_wall(*w, "Rez", "Mu-1", false);
    // Answer 0 is the go-back button, so the check must return false.
    prompter_->ask_answers = {0};
    QVERIFY(!w->exports().confirm_after_check());
    QCOMPARE(prompter_->log.size(), 1);
    const auto& asked = prompter_->log[0];
    QCOMPARE(asked.kind, QStringLiteral("ask"));
    QCOMPARE(asked.title, veltrac::tr("de", "plausibility_title"));
    QVERIFY(asked.text.startsWith(veltrac::tr("de", "plausibility_intro") + "\n\n"));
    // German puts no space before the colon, unlike the French lines above.
    QVERIFY(asked.text.contains("Mu-1: Orientierung fehlt"));
    QVERIFY(asked.text.contains("Rez: Plan nicht kalibriert, 1 Element(e) im Standardmassstab"));
    QCOMPARE(asked.buttons, (QStringList{veltrac::tr("de", "plausibility_go_back"),
                                         veltrac::tr("de", "plausibility_export_anyway")}));
    // Adding the wall changed the project; the flag is cleared before the window is destroyed at
    // the end of the scope.
    w->project().modified = false;
}

void TestPlausibilityDialog::window_choice_data()
{
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("asked"); // kinds of the prompts, in order
    QTest::addColumn<bool>("written");
    const QStringList exported = {"ask", "save_file", "inform"};
    QTest::newRow("go back") << false << QList<int>{0} << QStringList{"ask"} << false;
    // With no scripted answer the question is still asked, and must count as a refusal.
    QTest::newRow("closed without a choice") << false << QList<int>{} << QStringList{"ask"} << false;
    QTest::newRow("export anyway") << false << QList<int>{1} << exported << true;
    // The 0 should stay unused: if a question were asked after all, it would stop the export and
    // the row would fail.
    QTest::newRow("no problems, no question")
        << true << QList<int>{0} << QStringList{"save_file", "inform"} << true;
}

void TestPlausibilityDialog::window_choice()
{
    QFETCH(bool, clean);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    QTemporaryDir files;
    const QString target = files.filePath("cecb.xml");
    auto w = make_window();
    add_sheet_with_wall(*w, "Rez", "Mu-1", clean);
    prompter_->ask_answers = answers;
    prompter_->file_answers = {target};
    w->export_xml();
    QStringList kinds;
    for (const auto& r : prompter_->log)
        kinds << r.kind;
    QCOMPARE(kinds, asked);
    QCOMPARE(QFile::exists(target), written);
    // The last prompt is the "inform" one, in French because init reset the language.
    if (written)
        QCOMPARE(prompter_->log.last().text, veltrac::tr("fr", "export_xml_success"));
    w->project().modified = false;
}

void TestPlausibilityDialog::calibration_in_this_run_counts()
{
    auto w = make_window();
    add_sheet_with_wall(*w, "Rez", "Mu-1", true);
    Plan& plan = *w->project().plans.find(*w->project().active_plan_id);
    // The wall is complete, so the scale is the only problem left.
    plan.scale_m_per_pixel = DEFAULT_SCALE_BLANK;
    QVERIFY(!w->exports().confirm_after_check()); // still at its first scale
    QCOMPARE(prompter_->log.size(), 1);
    // Calibrated to what happens to be the other default: the file rule alone would miss it.
    plan.scale_m_per_pixel = DEFAULT_SCALE_WITH_FILE;
    // Judged by its value alone the scale still looks like a default, yet the next check passes
    // because it changed during this run.
    QVERIFY(!scale_looks_calibrated(plan));
    QVERIFY(w->exports().confirm_after_check());
    // Still one entry: the second check asked nothing.
    QCOMPARE(prompter_->log.size(), 1);
    w->project().modified = false;
}

void TestPlausibilityDialog::double_click_shows_the_element()
{
    auto owned = std::make_unique<LinePrompter>();
    // Kept because ownership moves into make_window, while the line to pick is set later.
    LinePrompter* prompter = owned.get();
    auto w = make_window(std::move(owned));
    add_sheet_with_wall(*w, "Rez", "Mu-1", true);
    const QString wall_id = add_sheet_with_wall(*w, "Etage", "Mu-2", true);
    // Removed only now, so that this wall is the single problem, at index 0.
    w->project().get_surface_by_id(wall_id)->orientation.reset();
    // Starts on the other sheet, so that ending on tab 1 proves the jump.
    w->notebook()->setCurrentIndex(0);

    prompter->line = 0; // the only problem: Mu-2 without orientation
    // Picking a line also holds back the export.
    QVERIFY(!w->exports().confirm_after_check());
    CanvasView* canvas = w->get_active_canvas();
    QCOMPARE(w->notebook()->currentIndex(), 1);
    QCOMPARE(canvas->selection().selected_element(), std::optional<QString>(wall_id));
    w->project().modified = false;
}

// Supplies main() with an application object; the .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlausibilityDialog)
#include "tst_plausibility_dialog.moc"
