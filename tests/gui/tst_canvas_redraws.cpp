// Which canvases redraw after a change: a sheet's canvas follows the document's signals for its
// elements and its scale, once per change, and the other sheets' canvases stay as they are.

#include "canvas/canvas_labels.h"
#include "canvas/sheet_background.h"
#include "canvas_view.h"
#include "i18n.h"
#include "inventory_actions.h"
#include "../element_fixtures.h"
#include "fake_host.h"
#include "main_window.h"
#include "models.h"
#include "project_document.h"
#include "prompter.h"
#include "sidebar.h"
#include "window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

using namespace veltrac;

namespace {

// A window stand-in whose recorded changes reach a document, as the main window's do.
class DocumentHost : public FakeHost {
public:
    // The document is held by reference and outlives the host: the test below declares the
    // document first, then the host, then the canvases, so they are destroyed in the opposite
    // order.
    explicit DocumentHost(ProjectDocument& document) : document_(document) {}
    void record_change(ProjectDocument::Change change, const QString& plan_id) override
    {
        // This closes the loop the test measures: a canvas reports to its host, the host records
        // in the document, and the document's signals come back to the canvases that follow it.
        document_.record(change, plan_id);
    }
    // A calibration is recorded as a scale change of one sheet, so it adds an undo step here like
    // any other recorded change.
    void plan_calibrated(const QString& plan_id) override
    {
        document_.record(ProjectDocument::Change::Scale, plan_id);
    }

private:
    ProjectDocument& document_;
};

// A square of 50 by 50 world units whose top edge lies on y = 0; x = 300 gives the corners (300,
// 0) to (350, 50). Callers choose x far enough apart that elements on one sheet do not overlap.
Surface wall_on(const QString& plan_id, double x)
{
    return test::polygon_surface(plan_id, {Point{x, 0}, Point{x + 50, 0}, Point{x + 50, 50},
                                           Point{x, 50}},
                                 true);
}

// The code is written both on the surface and as the label of its geometry, so the two agree from
// the start. The geometry is optional, and this relies on wall_on having filled it.
Surface element_on(const QString& plan_id, double x, SurfaceKind kind, const QString& code)
{
    Surface s = wall_on(plan_id, x);
    s.kind = kind;
    s.code = code;
    s.geometry->label = code;
    return s;
}

// Redraws of two canvases since the last call.
struct Counter {
    // Both canvases are borrowed and must stay alive while the counter is used.
    CanvasView* a;
    CanvasView* b;
    int a0 = 0, b0 = 0;
    // The canvases' own counters keep running from their creation, setup redraws included. Storing
    // them here turns later readings into differences.
    void reset()
    {
        a0 = a->redraw_count();
        b0 = b->redraw_count();
    }
    // Both counts go into one string, so a single comparison checks the sheet that should redraw
    // and the one that should not, and a failure prints both.
    QString counts() const
    {
        return QStringLiteral("A=%1 B=%2").arg(a->redraw_count() - a0).arg(b->redraw_count() - b0);
    }
};

} // namespace

// QObject stands first among the bases because moc requires it; the fixture supplies the window
// setup and make_window.
class TestCanvasRedraws : public QObject, public test::WindowFixture {
    Q_OBJECT
private slots:
    // Qt Test calls this by its name once, before the first test function, so a failed window
    // setup stops the run before the other tests.
    void initTestCase();
    void document_changes_redraw_their_sheet_once_data();
    void document_changes_redraw_their_sheet_once();
    void window_commands_redraw_their_sheet_once();
};

void TestCanvasRedraws::initTestCase()
{
    QString error;
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

using Change = std::function<void(ProjectDocument&, CanvasView& a, CanvasView& b)>;
// Needed for QTest::addColumn and QFETCH to carry the function type through the data table.
Q_DECLARE_METATYPE(Change)

void TestCanvasRedraws::document_changes_redraw_their_sheet_once_data()
{
    using C = ProjectDocument::Change;
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("redraws");

    // Each row is a change and the redraws it must cause, as counted by Counter. The test also
    // expects exactly one undo step from each, so a row's function must record once, whatever it
    // does besides.
    QTest::newRow("elements of A") << Change([](ProjectDocument& d, CanvasView& a, CanvasView&) {
        d.record(C::Elements, a.plan_id());
    }) << "A=1 B=0";
    QTest::newRow("elements of B") << Change([](ProjectDocument& d, CanvasView&, CanvasView& b) {
        d.record(C::Elements, b.plan_id());
    }) << "A=0 B=1";
    QTest::newRow("scale of A") << Change([](ProjectDocument& d, CanvasView& a, CanvasView&) {
        d.record(C::Scale, a.plan_id());
    }) << "A=1 B=0";
    // No sheet named: several sheets changed their scale.
    QTest::newRow("scale of several sheets")
        << Change([](ProjectDocument& d, CanvasView&, CanvasView&) { d.record(C::Scale); })
        << "A=1 B=1";
    // The order of sheets shows on no canvas, so neither redraws although the change is recorded.
    QTest::newRow("sheets reordered")
        << Change([](ProjectDocument& d, CanvasView&, CanvasView&) { d.record(C::Plans); })
        << "A=0 B=0";
    QTest::newRow("other change")
        << Change([](ProjectDocument& d, CanvasView&, CanvasView&) { d.record(C::Other); })
        << "A=0 B=0";
    // Recorded through the canvas, the change goes to the host and the document and returns as a
    // signal, which redraws the canvas once.
    QTest::newRow("canvas records its change")
        << Change([](ProjectDocument&, CanvasView& a, CanvasView&) {
               a.document_link().record_change();
           })
        << "A=1 B=0";
    // The counterpart of the row above: the canvas already shows its change, so the returning
    // signal must not redraw it, while the undo step is still counted.
    QTest::newRow("canvas records what it drew")
        << Change([](ProjectDocument&, CanvasView& a, CanvasView&) {
               a.document_link().record_drawn_change();
           })
        << "A=0 B=0";
    // The canvas draws the added element itself, so a full redraw on top would show up here as
    // A=1.
    QTest::newRow("element drawn on A") << Change([](ProjectDocument&, CanvasView& a, CanvasView&) {
        a.add_element_to_project(wall_on(a.plan_id(), 0));
    }) << "A=0 B=0";
    // Started from the canvas, a calibration causes no counted redraw. The same change recorded
    // straight in the document, as in the row for the scale of A, redraws it once.
    QTest::newRow("calibration of A")
        << Change([](ProjectDocument&, CanvasView& a, CanvasView&) {
               a.document_link().plan_calibrated();
           })
        << "A=0 B=0";
    QTest::newRow("dimension deleted on A")
        << Change([](ProjectDocument& d, CanvasView& a, CanvasView&) {
               // A dimension is a line of two points, made here from the wall's first two corners,
               // (0, 0) and (50, 0). It is put in the project without being recorded, so the
               // deletion stays the one undo step of this row.
               Dimension dim;
               dim.geometry = wall_on(a.plan_id(), 0).geometry.value();
               dim.geometry.type = QStringLiteral("polyline");
               dim.geometry.points.resize(2);
               d.project().dimensions.push_back(dim);
               // The dimension gets its canvas ids when it is drawn, and the deletion below finds
               // it by the first of them, so this redraw has to come before it.
               a.redraw_all();
               const auto before = a.redraw_count();
               a.actions().delete_dimension(d.project().dimensions.back().canvas_ids.at(0));
               // A failing check inside a lambda returns from the lambda alone, but still marks
               // the test as failed.
               QCOMPARE(a.redraw_count(), before + 1);
           })
        << "A=2 B=0"; // the redraw that drew the dimension, then one for the deletion
}

void TestCanvasRedraws::document_changes_redraw_their_sheet_once()
{
    QFETCH(Change, change);
    QFETCH(QString, redraws);

    auto project = std::make_unique<Project>(QStringLiteral("Redraws"));
    Plan a_plan(QStringLiteral("A")), b_plan(QStringLiteral("B"));
    project->plans.insert(a_plan);
    project->plans.insert(b_plan);
    ProjectDocument document(std::move(project));
    DocumentHost host(document);
    CanvasView a(host, document.project(), a_plan.id), b(host, document.project(), b_plan.id);
    a.resize(400, 300);
    b.resize(400, 300);
    // Both canvases follow the document, so a signal handled by the wrong sheet shows in the other
    // count.
    a.document_link().follow(document);
    b.document_link().follow(document);
    Counter counter{&a, &b};
    counter.reset();

    // The setup may have left steps in the history, so the check below compares with this size
    // instead of with 1.
    const std::size_t steps = document.history().undo_size();
    change(document, a, b);
    QCOMPARE(counter.counts(), redraws);
    // Whatever redraws, every change is one undo step.
    QCOMPARE(document.history().undo_size(), steps + 1);
}

void TestCanvasRedraws::window_commands_redraw_their_sheet_once()
{
    auto prompter = std::make_unique<ScriptedPrompter>();
    // One answer is scripted because one step below asks a question.
    prompter->ask_answers = {0}; // "yes" to deleting everything
    auto w = make_window(std::move(prompter));
    // Each sheet becomes the active one when added, which is how its canvas is obtained; the check
    // after both proves that they are two different canvases.
    w->add_plan_blank(Plan(QStringLiteral("A")));
    CanvasView* a = w->get_active_canvas();
    w->add_plan_blank(Plan(QStringLiteral("B")));
    CanvasView* b = w->get_active_canvas();
    QVERIFY(a && b && a != b);
    // This copy stays in the test, so its id can still be looked up after the element is deleted
    // from the project.
    const Surface wall = wall_on(a->plan_id(), 0);
    a->add_element_to_project(wall);
    // A lone wall and a window on A to attach from the inventory, a wall on B to delete there.
    const Surface lone = element_on(a->plan_id(), 300, SurfaceKind::Mur, QStringLiteral("Mu-7"));
    const Surface opening = element_on(a->plan_id(), 400, SurfaceKind::Ouverture, QStringLiteral("Fe-1"));
    const Surface on_b = element_on(b->plan_id(), 300, SurfaceKind::Mur, QStringLiteral("Mu-8"));
    a->add_element_to_project(lone);
    a->add_element_to_project(opening);
    b->add_element_to_project(on_b);
    Sidebar& inventory = *w->sidebar();
    // Attaches or detaches the window through the inventory's menu, finding the entry by its
    // displayed text. It returns right after triggering, so the list of actions is not read
    // further once the project has changed.
    const auto include_in = [&](const QString& entry) {
        w->notebook()->setCurrentWidget(a);
        for (QAction* action : inventory.parent_menu({opening.id})->actions())
            if (action->text() == entry)
                return action->trigger();
        QFAIL(qPrintable("no entry " + entry));
    };

    // The steps run in order on one window and build on each other: the copy made in the first is
    // pasted again in the second, and the window attached in one is detached in the next.
    struct Step {
        const char* name;
        std::function<void()> run;
        const char* redraws;
    };
    const std::vector<Step> steps = {
        {"element pasted on A", [&] {
             w->copy_surface(wall.id);
             // No mouse event is sent here, so the right click position that a paste starts from
             // is set by hand.
             a->state().right_click_world_x = 200;
             a->state().right_click_world_y = 200;
             w->paste_surface(*a);
         }, "A=1 B=0"},
        {"element pasted on B", [&] { w->paste_surface(*b); }, "A=0 B=1"},
        {"sheet A calibrated", [&] { w->plan_calibrated(a->plan_id()); }, "A=1 B=0"},
        {"element deleted with the Delete key", [&] {
             // Sheet A is brought to the front before its key handler is called, as it would be
             // when the user presses the key.
             w->notebook()->setCurrentWidget(a);
             a->selection().set_selected_element(wall.id);
             a->tools().on_delete_key();
             QVERIFY(!w->project().get_surface_by_id(wall.id));
         }, "A=1 B=0"},
        {"window attached on the inventory", [&] {
             include_in(parent_entry_text(lone));
             QCOMPARE(w->project().get_surface_by_id(opening.id)->parent_id, lone.id);
         }, "A=1 B=0"},
        {"window detached on the inventory", [&] {
             include_in(veltrac::tr(w->language(), QStringLiteral("detach_parent")));
             QCOMPARE(w->project().get_surface_by_id(opening.id)->parent_id, std::nullopt);
         }, "A=1 B=0"},
        {"element of B deleted on the inventory while A is shown", [&] {
             // A is the sheet in front while the element belongs to B: the redraw must follow the
             // element's sheet, not the visible one.
             inventory.delete_element(on_b.id);
             QVERIFY(!w->project().get_surface_by_id(on_b.id));
         }, "A=0 B=1"},
        {"everything deleted on the inventory", [&] {
             // With neither an element nor a group selected, deleting the selection means deleting
             // everything; the scripted answer confirms it.
             inventory.set_selected_element(std::nullopt);
             inventory.set_selected_group({});
             inventory.delete_selected();
             QVERIFY(w->project().surfaces.empty());
         }, "A=1 B=1"},
        {"undo", [&] { w->undo(); }, "A=1 B=1"},
    };
    Counter counter{a, b};
    for (const Step& step : steps) {
        // Resetting before each step keeps redraws of the previous one out of its count. The first
        // mismatch ends the test and names the step, as the later ones would start from a wrong
        // state.
        counter.reset();
        step.run();
        QVERIFY2(counter.counts() == QLatin1String(step.redraws),
                 qPrintable(QString::fromLatin1(step.name) + ": " + counter.counts()));
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestCanvasRedraws)
#include "tst_canvas_redraws.moc"
