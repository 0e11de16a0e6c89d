// The plan canvas off-screen: view transform and wheel zoom, home screen, scale bar,
// backgrounds from every source (and their error boxes), rotation and mirror, element drawing
// and the image export.

#include "canvas/canvas_items.h"
#include "canvas/canvas_picture.h"
#include "canvas_view.h"
#include "canvas_rules.h"
#include "cecb_config.h"
#include "dxf_sheet.h"
#include "dxf_read_util.h"
#include "fake_host.h"
#include "models.h"
#include "pdf_vectors.h"
#include "../picture_test_util.h"

#include <QFile>
#include <QGraphicsLineItem>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace veltrac;
using veltrac::test::png_base64;

namespace {

// The tests build small projects in memory, load a background into an off-screen canvas and check
// the view, the canvas items and rendered pixels. Most go through a fixture that owns a fake host,
// a project with one plan and the canvas on it. Input goes in as plan data, as files or as wheel
// events. What comes out is read from the plan, from the elements' canvas ids and from the fake
// host's log of message boxes. Where work is deferred or runs on a worker, the test lets the event
// loop run before it checks the result.
QString fixture(const QString& rel)
{
    return QStringLiteral(VELTRAC_SHARED_FIXTURES "/") + rel;
}

// The corners run from (x0, y0) along the first side and round, so a 100 by 50 rectangle has its
// segment lengths in the order 100, 50, 100, 50. The geometry's source names the plan the element
// is drawn on. The code stays "Mu-1" whatever kind is asked for.
Surface rect_surface(const QString& plan_id, double x0, double y0, double x1, double y1,
                     SurfaceKind kind = SurfaceKind::Mur)
{
    Surface s;
    s.kind = kind;
    s.code = QStringLiteral("Mu-1");
    Geometry g;
    g.source = plan_id;
    g.type = QStringLiteral("polygon");
    g.is_rectangle = true;
    g.label = s.code;
    g.points = {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
    s.geometry = g;
    return s;
}

// One canvas on one plan, shown off-screen at a given size.
struct Fixture {
    // The canvas is built on the host and the project, so it is declared after them: members are
    // destroyed in reverse order, and the canvas must go first.
    FakeHost host;
    Project project;
    QString plan_id;
    std::unique_ptr<CanvasView> canvas;

    // The plan is taken by value and moved into the project, so changes a test makes after
    // construction must go through plan(), not through the plan it passed in.
    explicit Fixture(QSize size = {800, 600}, Plan plan = Plan(QStringLiteral("Plan 1")))
    {
        // The id is copied before the move below, which may leave the local plan without it.
        plan_id = plan.id;
        project.plans.insert(std::move(plan));
        project.plan_order << plan_id;
        canvas = std::make_unique<CanvasView>(host, project, plan_id);
        canvas->resize(size);
        canvas->show();
        QTest::qWaitForWindowExposed(canvas.get());
    }
    // The plan is looked up at each call, so it is still found after a test assigns another
    // project holding the same id. The result is dereferenced unchecked: the plan must be in the
    // project.
    Plan& plan() { return *project.plans.find(plan_id); }
    // Finds the drawn item through the element's first canvas id. It gives null when the element
    // has no geometry or no shape on the canvas, or when the item is of another type. A redraw may
    // change the ids, so callers ask again afterwards.
    ElementItem* element_item(const Surface& s)
    {
        if (!s.geometry || s.geometry->canvas_id.empty())
            return nullptr;
        return dynamic_cast<ElementItem*>(canvas->item(s.geometry->canvas_id.front()));
    }
};

} // namespace

// The class holds no state, so nothing carries over from one test to the next: each builds what it
// needs.
class TestCanvasView : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared here. A slot ending in _data is not a
    // test: it fills the table for the slot of the same name, which then runs once per row.
    void wheel_steps_and_refusals();
    void wheel_anchor_and_one_redraw();
    void home_canvas();
    void scale_bar();
    void fit_of_embedded_raster();
    void fit_to_sheet_data();
    void fit_to_sheet();
    void rotation_and_mirror();
    void dxf_line_from_top_left();
    void dxf_wins_over_image();
    void embedded_dxf_keeps_name();
    void large_dxf_read_with_busy_box();
    void drawing_never_shown_is_fitted_data();
    void drawing_never_shown_is_fitted();
    void worker_dxf_result_checked_data();
    void worker_dxf_result_checked();
    void bad_embedded_image_data();
    void bad_embedded_image();
    void extensions_data();
    void extensions();
    void fixtures_data();
    void fixtures();
    void damaged_files_data();
    void damaged_files();
    void element_drawing();
    void overlays_follow_flags();
    void line_carries_its_code();
    void dialog_preview();
    void export_hidden_canvas();
    void set_project_keeps_view();
    void rebound_plan_reloads_background();
    void pdf_lines_sharp_when_enlarged();
    void pdf_lines_handed_over_only_for_their_own_text();
};

// Counts the steps up to both zoom limits. Sixteen steps in give 1.1^16, about 4.59; a seventeenth
// would give about 5.05 and is refused. Going out, 43 steps give 0.9^43, about 0.0108; the 44th
// would fall to about 0.0097 and is refused too.
void TestCanvasView::wheel_steps_and_refusals()
{
    Fixture f;
    for (int i = 0; i < 16; ++i)
        f.canvas->navigation().wheel_step(true, {100, 100});
    QVERIFY(std::abs(f.plan().zoom - std::pow(1.1, 16)) < 1e-9);
    // A refused step leaves the zoom where it was; it is not clamped to the limit, so the value
    // must still be the sixteenth power.
    f.canvas->navigation().wheel_step(true, {100, 100});
    QVERIFY(std::abs(f.plan().zoom - std::pow(1.1, 16)) < 1e-9);

    // Starts again from 1, so that the expected value is a plain power of 0.9.
    f.plan().zoom = 1.0;
    for (int i = 0; i < 44; ++i)
        f.canvas->navigation().wheel_step(false, {10, 10});
    QVERIFY(std::abs(f.plan().zoom - std::pow(0.9, 43)) < 1e-12);
}

// The plan point under the pointer must stay there while the zoom changes. With screen = world *
// zoom + offset, the pointer (300, 220) starts over x = (300 - 13) / 0.8 = 358.75 and y = (220 +
// 40) / 0.8 = 325, and must be over the same point after ten steps.
void TestCanvasView::wheel_anchor_and_one_redraw()
{
    Fixture f;
    f.plan().zoom = 0.8;
    f.plan().offset_x = 13;
    f.plan().offset_y = -40;
    const QPointF pointer(300, 220);
    const Point before = f.canvas->view().screen_to_world(pointer.x(), pointer.y());
    // Lets a redraw still pending from showing the canvas finish first; otherwise it would be
    // counted with those of the wheel.
    QTRY_VERIFY(!f.canvas->navigation().zoom_pending());
    const int redraws = f.canvas->redraw_count();
    for (int i = 0; i < 10; ++i) {
        // An angle delta of 120 is one notch of an ordinary wheel, so each event is one zoom step.
        QWheelEvent e(pointer, f.canvas->mapToGlobal(pointer.toPoint()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers at once without running the event loop, so the ten steps pass before
        // a deferred redraw has a chance to run.
        QApplication::sendEvent(f.canvas->viewport(), &e);
    }
    // Ten steps from 0.8 reach about 2.07, well inside the limits, so none of them is refused.
    QVERIFY(std::abs(f.plan().zoom - 0.8 * std::pow(1.1, 10)) < 1e-9);
    const Point after = f.canvas->view().screen_to_world(pointer.x(), pointer.y());
    QVERIFY(std::abs(after.x - before.x) < 1e-9 && std::abs(after.y - before.y) < 1e-9);
    QCOMPARE(f.canvas->redraw_count(), redraws); // deferred
    QTRY_VERIFY(!f.canvas->navigation().zoom_pending());
    // The ten steps are gathered into a single full redraw, made once the pending zoom settles.
    QCOMPARE(f.canvas->redraw_count(), redraws + 1);
}

// The home sheet shows its own items over a blank background, has no scale bar and ignores the
// wheel.
void TestCanvasView::home_canvas()
{
    Fixture f;
    f.canvas->set_is_home(true);
    f.canvas->redraw_all();
    QVERIFY(!f.canvas->find_withtag(QStringLiteral("home")).isEmpty());
    QVERIFY(f.canvas->find_withtag(QStringLiteral("scale")).isEmpty());
    QVERIFY(f.canvas->background().blank_item());
    // The zoom is only compared with itself, so the test does not depend on what the home sheet
    // starts with.
    const double zoom = f.plan().zoom;
    f.canvas->navigation().wheel_step(true, {10, 10});
    QCOMPARE(f.plan().zoom, zoom);
    // The background takes the theme's home colour.
    const QImage img = render_image(*f.canvas);
    QCOMPARE(img.pixelColor(5, 5), QColor(QStringLiteral("#FDF6E3")));

    // At 90 pixels wide the home items are left out, but the blank background must still be there.
    f.canvas->resize(90, 400);
    f.canvas->redraw_all();
    QVERIFY(f.canvas->find_withtag(QStringLiteral("home")).isEmpty());
    QVERIFY(f.canvas->background().blank_item());
}

// Checks the bar's geometry in screen pixels and the order of its ids: the bar at 0, ticks at 1 to
// 5, texts at 6 and 7, the plate at 8. Code that changes the order of drawing changes what these
// indexes mean.
void TestCanvasView::scale_bar()
{
    Fixture f({800, 600});
    // At 0.01 m per pixel one metre takes 100 pixels, so a 2 m bar is 200 pixels long and runs
    // from x = 20 to x = 220.
    f.plan().scale_m_per_pixel = 0.01;
    f.canvas->redraw_all();
    const auto ids = f.canvas->labels().scale_bar_ids();
    QCOMPARE(ids.size(), std::size_t(9)); // bar, five ticks, two texts, the plate under them
    auto* bar = dynamic_cast<QGraphicsLineItem*>(f.canvas->item(ids[0]));
    QVERIFY(bar);
    QCOMPARE(bar->line(), QLineF(20, 570, 220, 570)); // 2 m at 100 pixels per metre
    auto* tick1 = dynamic_cast<QGraphicsLineItem*>(f.canvas->item(ids[2]));
    // The second of five ticks stands a quarter of the way along: 20 + 200 / 4 = 70, which is the
    // 0.5 m mark. It reaches 10 pixels above and below the bar at y = 570.
    QCOMPARE(tick1->line(), QLineF(70, 560, 70, 580));
    QCOMPARE(dynamic_cast<ScreenTextItem*>(f.canvas->item(ids[6]))->text(), QString("0.5 m"));
    QCOMPARE(dynamic_cast<ScreenTextItem*>(f.canvas->item(ids[7]))->text(), QString("2 m"));
    // The bar is drawn as the drawing's lines are, over a plate of the sheet's colour.
    QCOMPARE(bar->pen().color(), f.host.get_dxf_color());
    auto* plate = dynamic_cast<QGraphicsRectItem*>(f.canvas->item(ids[8]));
    QVERIFY(plate && plate->rect().contains(bar->line().p1()) && plate->rect().contains(bar->line().p2()));
    // The plate comes last in the id list but must lie below the bar, so its z value decides, not
    // the order of creation.
    QVERIFY(plate->zValue() < bar->zValue());
    QVERIFY(f.canvas->gettags(ids[0]).contains(QStringLiteral("scale")));

    // Without a scale no length can be given, so drawing the bar again must also take away the one
    // already there.
    f.plan().scale_m_per_pixel = 0.0;
    f.canvas->labels().draw_scale_bar();
    QVERIFY(f.canvas->labels().scale_bar_ids().empty());
}

// A 2000 x 1000 raster in a 1000 x 800 widget: the zoom is 0.95 * min(1000 / 2000, 800 / 1000) =
// 0.475. The picture then covers 950 x 475 pixels, which leaves (1000 - 950) / 2 = 25 at the sides
// and (800 - 475) / 2 = 162.5 above and below.
void TestCanvasView::fit_of_embedded_raster()
{
    QImage img(2000, 1000, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    Plan plan(QStringLiteral("raster"));
    plan.image_data = png_base64(img);
    Fixture f({1000, 800}, plan);
    f.canvas->background().load_image();
    // The comparison is retried while events run, so a fit that comes only after load_image has
    // returned is accepted as well.
    QTRY_COMPARE(f.plan().zoom, 0.475);
    QCOMPARE(f.plan().offset_x, 25.0);
    QCOMPARE(f.plan().offset_y, 162.5);
    QVERIFY(f.canvas->background().raster_item());
    // The blank sheet may keep its old id, but the id must no longer lead to an item.
    QVERIFY(!f.canvas->background().blank_item() || !f.canvas->item(*f.canvas->background().blank_item()));
    QVERIFY(f.host.prompts.log.isEmpty());
    // The screen shows the raster inside its frame and the white canvas outside it.
    const QImage shot = render_image(*f.canvas);
    QCOMPARE(shot.pixelColor(500, 400), QColor(Qt::darkGreen));
    // At y = 100 the point is above the raster's top edge at 162.5, so it shows the bare canvas.
    QCOMPARE(shot.pixelColor(500, 100), QColor(Qt::white));
    // Panning reuses the scaled copy.
    const int rebuilds = f.canvas->background().raster_cache().rebuilds;
    // A pan changes only the offset. The scaled copy depends on the zoom, so rendering again must
    // leave the rebuild count unchanged.
    f.canvas->navigation().pan_by(7, 3);
    render_image(*f.canvas);
    QCOMPARE(f.canvas->background().raster_cache().rebuilds, rebuilds);
}

// A quarter turn to the left takes a point (x, y) on a raster of width W to (y, W - x). With W =
// 200 the corner (0, 0) goes to (0, 200). The elements must turn with the picture, or they would
// no longer lie on what they outline.
void TestCanvasView::rotation_and_mirror()
{
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    // One red corner pixel on white shows which way the picture turned; its size alone would be
    // the same for a turn to the right.
    img.setPixelColor(0, 0, Qt::red);
    Plan plan(QStringLiteral("rot"));
    plan.image_data = png_base64(img);
    Fixture f({600, 600}, plan);
    f.canvas->background().load_image();
    Surface s = rect_surface(f.plan_id, 0, 0, 20, 10);
    // An empty entry in the point list marks a gap between runs. It has no coordinates to turn and
    // must stay at its index.
    s.geometry->points.insert(s.geometry->points.begin() + 2, std::nullopt);
    f.project.surfaces.push_back(s);
    const PointList start = s.geometry->points;

    f.canvas->background().rotate_90_ccw();
    QCOMPARE(f.plan().rotation_deg, 90);
    QCOMPARE(f.canvas->background().display_image().size(), QSize(100, 200));
    // The raster's top-left pixel is now at the bottom-left, and so is the element's point.
    QCOMPARE(f.canvas->background().display_image().pixelColor(0, 199), QColor(Qt::red));
    const PointList& pts = f.project.surfaces[0].geometry->points;
    QCOMPARE(*pts[0], (Point{0, 200}));
    QVERIFY(!pts[2]);
    // After the turn the picture is 100 wide, and it is centred anew for that width. The expected
    // offset is worked out from the zoom the plan now has.
    QCOMPARE(f.plan().offset_x, (600 - 100 * f.plan().zoom) / 2);
    // Three more turns complete the circle: the angle wraps from 360 to 0, and the points must
    // equal the starting ones exactly, gap included.
    for (int i = 0; i < 3; ++i)
        f.canvas->background().rotate_90_ccw();
    QCOMPARE(f.plan().rotation_deg, 0);
    QCOMPARE(f.project.surfaces[0].geometry->points, start);

    // The points span x = 100 to 300, so the mirror sends x to 100 + 300 - x: 100 becomes 300 and
    // 120 becomes 280. The fourth point lies off the edge on purpose, to tell a mirror from a mere
    // swap of ends.
    f.project.surfaces[0].geometry->points = {Point{100, 0}, Point{300, 0}, Point{300, 50},
                                              Point{120, 50}};
    f.canvas->background().mirror_surfaces_vertical();
    const PointList& m = f.project.surfaces[0].geometry->points;
    QCOMPARE(m[0]->x, 300.0);
    QCOMPARE(m[3]->x, 280.0);

    // A sheet without raster is not rotated.
    Fixture blank;
    // With no picture to turn, the command must leave the elements alone too, not only the angle.
    blank.project.surfaces.push_back(rect_surface(blank.plan_id, 0, 0, 10, 10));
    blank.canvas->background().rotate_90_ccw();
    QCOMPARE(blank.plan().rotation_deg, 0);
    QCOMPARE(*blank.project.surfaces[0].geometry->points[1], (Point{10, 0}));
}

void TestCanvasView::fit_to_sheet_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("offset_x");
    QTest::addColumn<double>("offset_y");
    // 300 x 200 widget. A 600 x 200 raster: 0.95 * 0.5, centred.
    QTest::newRow("raster") << "raster" << 0.475 << 7.5 << 52.5;
    // Drawn extents (10, 20)-(110, 70): 0.95 * min(300 / 100, 200 / 50) = 2.85, centred.
    QTest::newRow("dxf") << "dxf" << 2.85 << -21.0 << -28.25;
    // Gives the same box as the drawing above, so the same view. The box is 285 wide on screen,
    // which leaves 7.5 at each side, and 7.5 - 10 * 2.85 = -21. It is 142.5 high, which leaves
    // 28.75, and 28.75 - 20 * 2.85 = -28.25.
    QTest::newRow("blank with an element") << "elements" << 2.85 << -21.0 << -28.25;
    // With neither a background nor an element there is no box to fit, so the view must come
    // through unchanged.
    QTest::newRow("empty blank sheet keeps its view") << "empty" << 1.5 << 4.0 << 5.0;
}

// The fit command on every kind of sheet.
void TestCanvasView::fit_to_sheet()
{
    QFETCH(QString, kind);
    QFETCH(double, zoom);
    QFETCH(double, offset_x);
    QFETCH(double, offset_y);
    Plan plan(QStringLiteral("sheet"));
    // A starting view unlike any of the fitted ones, so that the row for the empty sheet can tell
    // a kept view from a reset one.
    plan.zoom = 1.5;
    plan.offset_x = 4;
    plan.offset_y = 5;
    if (kind == "raster") {
        QImage img(600, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        plan.image_data = png_base64(img);
    } else if (kind == "dxf") {
        // DXF text is pairs of lines, a group code and then its value. Codes 10 and 20 give the
        // line's start (10, 20), codes 11 and 21 its end (110, 70).
        plan.dxf_data = QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n10\n20\n20\n"
                                   "11\n110\n21\n70\n0\nENDSEC\n0\nEOF\n")
                            .toBase64();
    }
    Fixture f({300, 200}, plan);
    // The element can be added only now, because it needs the id of the plan the fixture holds.
    if (kind == "elements")
        f.project.surfaces.push_back(rect_surface(f.plan_id, 10, 20, 110, 70));
    f.canvas->background().load_image();
    f.canvas->navigation().fit_to_sheet();
    QVERIFY(std::abs(f.plan().zoom - zoom) < 1e-9);
    QVERIFY(std::abs(f.plan().offset_x - offset_x) < 1e-9);
    QVERIFY(std::abs(f.plan().offset_y - offset_y) < 1e-9);
}

// With no fit asked for, drawing units fall on pixels one to one from the top left, y downwards.
// The line from (0, 0) to (100, 50) must therefore pass through (50, 25).
void TestCanvasView::dxf_line_from_top_left()
{
    Plan plan(QStringLiteral("dxf"));
    plan.dxf_data = QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n"
                               "21\n50\n0\nENDSEC\n0\nEOF\n")
                        .toBase64();
    Fixture f({300, 200}, plan);
    // Black lines stand out from the white sheet, which the grey threshold below relies on.
    f.host.dxf_color = Qt::black;
    f.canvas->background().load_image();
    QVERIFY(f.host.prompts.log.isEmpty());
    QCOMPARE(f.canvas->background().dxf_entities().size(), std::size_t(1));
    QCOMPARE(f.canvas->find_withtag(QStringLiteral("dxf")).size(), 1);
    const QImage shot = render_image(*f.canvas);
    // Neighbouring pixels are tried as well, since rounding and smoothing can shift a thin line by
    // a pixel.
    auto dark = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 128; };
    QVERIFY(dark(1, 0) || dark(1, 1) || dark(0, 0));
    QVERIFY(dark(50, 25) || dark(50, 24) || dark(50, 26));
    QVERIFY(!dark(50, 60));
}

void TestCanvasView::large_dxf_read_with_busy_box()
{
    // Past 8 MB the drawing is read on a worker under a busy box; the result must be the same,
    // and the window's own events (a timer here) run outside the command, not inside it.
    const int lines = 300000;
    const QByteArray dxf = test::grid_dxf(lines);
    // Guards the test's own premise: if the generated grid shrank below the threshold, the drawing
    // would be read at once and the worker path would not be tested.
    QVERIFY(dxf.size() > 8 * 1024 * 1024);
    Plan plan(QStringLiteral("big"));
    plan.dxf_data = dxf.toBase64();
    Fixture f({300, 200}, plan);
    // The threshold must be set before load_image, which decides by it whether to hand the drawing
    // to a worker.
    f.host.dxf_worker_bytes = 8 * 1024 * 1024;
    const auto installs = test::count_dxf_installs(f.canvas->background());
    bool timer_ran = false;
    // A zero timer fires as soon as an event loop runs. If its flag is still false after
    // load_image, the command ran no loop of its own.
    QTimer::singleShot(0, this, [&] { timer_ran = true; });
    f.canvas->background().load_image();
    QVERIFY(!timer_ran);
    QVERIFY(f.canvas->background().reading_dxf());
    // Until the worker's result is installed the sheet has no entities at all, not a part of them.
    QVERIFY(f.canvas->background().dxf_entities().empty());
    // The box is looked for while the reading goes on, but the answer is checked only after the
    // worker is done.
    const bool box_seen = test::dxf_busy_box_shown();
    // The long timeout allows for a slow machine reading 300,000 lines.
    QTRY_VERIFY_WITH_TIMEOUT(!f.canvas->background().reading_dxf(), 60000);
    QVERIFY(timer_ran);
    QVERIFY(f.host.prompts.log.isEmpty());
    QCOMPARE(f.canvas->background().dxf_entities().size(), std::size_t(lines));
    QCOMPARE(*installs, 1);
    QVERIFY(box_seen);
    // The box may close a little after the result is installed, so this check is retried.
    QTRY_VERIFY(!test::dxf_busy_box_shown());
}

// A sheet made outside any window (the companion's import) has the first view of a new drawing,
// made for no window: shown, it is fitted to the canvas, whether its drawing is read at once or
// arrives from a worker after the first layout. A view the user left is kept.
void TestCanvasView::drawing_never_shown_is_fitted_data()
{
    QTest::addColumn<bool>("on_worker");
    QTest::addColumn<bool>("view_saved");
    QTest::newRow("read at once") << false << false;
    QTest::newRow("read on a worker") << true << false;
    QTest::newRow("read at once, view saved") << false << true;
    QTest::newRow("read on a worker, view saved") << true << true;
}

// Prepares a plan as an import does, with the drawing read and a first view set but no canvas, and
// then shows it in a 300 x 200 canvas. An untouched first view is replaced by a fit; a changed one
// must survive loading.
void TestCanvasView::drawing_never_shown_is_fitted()
{
    QFETCH(bool, on_worker);
    QFETCH(bool, view_saved);
    const QByteArray dxf = test::grid_dxf(2000); // 500 x 4 units
    QString error;
    const auto drawing = read_dxf_drawing(dxf, &error);
    QVERIFY2(drawing, qPrintable(error));
    Plan plan(QStringLiteral("import"));
    set_up_new_dxf_sheet(plan, *drawing);
    plan.dxf_data = dxf.toBase64();
    // Changing the zoom is enough to make the view differ from the one set up for a new sheet, and
    // so to mark it as one to keep.
    if (view_saved)
        plan.zoom *= 1.5;
    // Taken after the change, so it holds the view that must come back when one was saved.
    const ViewTransform before{plan.zoom, plan.offset_x, plan.offset_y};
    Fixture f({300, 200}, plan);
    // With a threshold of one byte even this small drawing goes to a worker.
    if (on_worker)
        f.host.dxf_worker_bytes = 1;
    f.canvas->background().load_image();
    QTRY_VERIFY(!f.canvas->background().dxf_entities().empty());
    QVERIFY(f.host.prompts.log.isEmpty());
    // The expected fit starts from the extents the canvas itself reports, so the test does not
    // repeat how they are measured.
    const QRectF box = f.canvas->background().extents();
    if (view_saved) {
        QCOMPARE(f.plan().zoom, before.zoom);
        QCOMPARE(f.plan().offset_x, before.offset_x);
        QCOMPARE(f.plan().offset_y, before.offset_y);
        return;
    }
    const auto fitted = fit_view_to_box(300, 200, box.left(), box.top(), box.right(), box.bottom());
    QVERIFY(fitted);
    QCOMPARE(f.plan().zoom, fitted->zoom);
    QCOMPARE(f.plan().offset_x, fitted->offset_x);
    QCOMPARE(f.plan().offset_y, fitted->offset_y);
}

// While a drawing is read on a worker the sheet may change or go; the result is installed only
// into the sheet that still holds the drawing it was read from, a failure told only there.
void TestCanvasView::worker_dxf_result_checked_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("entities"); // what the sheet shows in the end
    QTest::addColumn<int>("installs");
    QTest::addColumn<int>("boxes");
    QTest::newRow("nothing") << "nothing" << 2000 << 1 << 0;
    // The sheet ends with the new drawing's single line. One install in all means the 2000 lines
    // read from the first drawing were dropped, not shown and then replaced.
    QTest::newRow("another drawing embedded") << "other drawing" << 1 << 1 << 0;
    QTest::newRow("a picture instead") << "picture" << 0 << 0 << 0;
    QTest::newRow("sheet removed from the project") << "plan removed" << 0 << 0 << 0;
    QTest::newRow("project replaced") << "project replaced" << 0 << 0 << 0;
    // The restored plan still holds the same drawing, so the result on its way is used, and used
    // only once.
    QTest::newRow("same drawing rebound (undo)") << "same data copied" << 2000 << 1 << 0;
    QTest::newRow("broken drawing") << "broken" << 0 << 0 << 1;
    QTest::newRow("canvas closed") << "canvas closed" << 0 << 0 << 0;
}

// Starts a read on a worker, changes the sheet, the project or the canvas before the result can be
// delivered, then waits for the worker and counts what was installed and reported. No event loop
// runs in between, so the change always comes before the delivery.
void TestCanvasView::worker_dxf_result_checked()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, entities);
    QFETCH(int, installs);
    QFETCH(int, boxes);
    Plan plan(QStringLiteral("dxf"));
    // The broken drawing stops after group code 10, without the value that should follow it.
    plan.dxf_data = (meanwhile == QLatin1String("broken") ? QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n")
                                                          : test::grid_dxf(2000))
                        .toBase64();
    Fixture f({300, 200}, plan);
    f.host.dxf_worker_bytes = 1; // every drawing on a worker
    const auto installed = test::count_dxf_installs(f.canvas->background());
    f.canvas->background().load_image();
    QVERIFY(f.canvas->background().reading_dxf());
    // Even for the broken drawing no box is shown yet: the failure is known only once the worker
    // reports back.
    QVERIFY(f.host.prompts.log.isEmpty());
    if (meanwhile == QLatin1String("other drawing")) {
        f.plan().dxf_data = QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n5\n21\n5\n"
                                       "0\nENDSEC\n0\nEOF\n")
                                .toBase64();
        f.canvas->background().sync_with(f.plan());
    } else if (meanwhile == QLatin1String("picture")) {
        QImage img(20, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        // The drawing has to be removed as well, because a sheet holding both a drawing and a
        // picture shows the drawing.
        f.plan().dxf_data.reset();
        f.plan().image_data = png_base64(img);
        f.canvas->background().sync_with(f.plan());
    } else if (meanwhile == QLatin1String("plan removed")) {
        // From here on plan() must not be called, since the id no longer leads to a plan.
        f.project.plans.erase(f.plan_id);
    } else if (meanwhile == QLatin1String("project replaced")) {
        Project other;
        Plan again(QStringLiteral("dxf"));
        // A copied QByteArray shares its buffer with the original, so the text alone cannot tell
        // the two projects apart. It must be copied before the old project is replaced below.
        again.dxf_data = QByteArray(*f.plan().dxf_data); // same text, another project
        other.plans.insert(std::move(again));
        f.project = std::move(other);
    } else if (meanwhile == QLatin1String("same data copied")) {
        // The assignment puts new plan objects in place while the ids and the text stay. The
        // pending result must therefore find its plan again and not rely on a kept pointer.
        Project copy = f.project; // an undo step restores a copy of the same snapshot
        f.project = copy;
        f.canvas->background().sync_with(f.plan());
    } else if (meanwhile == QLatin1String("canvas closed")) {
        // Destroys the canvas while the worker may still be running. The checks below must then
        // leave the canvas alone, and the install count has to outlive it.
        f.canvas.reset();
    }
    // Waits until the workers have finished, so that a report they leave behind is already queued
    // when events are processed below.
    QThreadPool::globalInstance()->waitForDone();
    if (f.canvas)
        QTRY_VERIFY(!f.canvas->background().reading_dxf());
    QCoreApplication::processEvents(); // a dropped worker's report, had it been kept
    if (f.canvas)
        QCOMPARE(int(f.canvas->background().dxf_entities().size()), entities);
    QCOMPARE(*installed, installs);
    QCOMPARE(int(f.host.prompts.log.size()), boxes);
    if (boxes)
        QCOMPARE(f.host.prompts.log[0].title, veltrac::tr(QStringLiteral("fr"), QStringLiteral("error_dxf")));
    QTRY_VERIFY(!test::dxf_busy_box_shown());
}

// A plan can carry both kinds of background at once; the drawing is then shown and the picture is
// not even loaded.
void TestCanvasView::dxf_wins_over_image()
{
    QImage img(50, 50, QImage::Format_RGB32);
    img.fill(Qt::blue);
    Plan plan(QStringLiteral("both"));
    plan.image_data = png_base64(img);
    plan.dxf_data = QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n5\n21\n5\n"
                               "0\nENDSEC\n0\nEOF\n")
                        .toBase64();
    Fixture f({300, 200}, plan);
    f.canvas->background().load_image();
    QVERIFY(f.canvas->background().base_image().isNull());
    QCOMPARE(f.canvas->background().dxf_entities().size(), std::size_t(1));
}

// The same drawing is loaded twice. From embedded data it leaves the plan's name and path
// untouched; from a path it sets both, the name being the file's name without its extension.
void TestCanvasView::embedded_dxf_keeps_name()
{
    const QString path = fixture(QStringLiteral("dxf/room_grundriss_R2007_lwpolyline.dxf"));
    if (!QFile::exists(path))
        QSKIP("shared fixtures not available");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Plan plan(QStringLiteral("Rez"));
    plan.dxf_data = file.readAll().toBase64();
    Fixture f({300, 200}, plan);
    f.canvas->background().load_image();
    QCOMPARE(f.plan().name, QStringLiteral("Rez"));
    QVERIFY(!f.plan().filepath);
    QCOMPARE(f.canvas->background().dxf_entities().size(), std::size_t(35));

    // Loaded from its own path, the sheet takes the file's name.
    f.canvas->background().load_image(path);
    QCOMPARE(f.plan().name, QStringLiteral("room_grundriss_R2007_lwpolyline"));
    QCOMPARE(*f.plan().filepath, path);
}

// The box tells the damage in the user's language, the reason included.
void TestCanvasView::bad_embedded_image_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason_key");
    for (const char* lang : {"fr", "de", "it"}) {
        QTest::addRow("%s, not an image", lang)
            << lang << QByteArray("this is not an image").toBase64() << "image_format_unknown";
        // The asterisk is outside the base64 alphabet, so this fails while decoding, before there
        // are bytes whose image format could be examined.
        QTest::addRow("%s, not base64", lang) << lang << QByteArray("iVBOR*w0K") << "base64_invalid";
    }
}

// Loads damaged picture data and expects exactly one box, worded in the host's language. The
// reason is translated on its own and put in place of the message's "error" placeholder, so both
// texts must exist in each language.
void TestCanvasView::bad_embedded_image()
{
    QFETCH(QString, lang);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason_key);
    Plan plan(QStringLiteral("bad"));
    plan.image_data = data;
    Fixture f({300, 200}, plan);
    f.host.lang = lang;
    f.project.surfaces.push_back(rect_surface(f.plan_id, 0, 0, 10, 10));
    f.canvas->background().load_image();
    QCOMPARE(f.host.prompts.log.size(), 1);
    const auto& box = f.host.prompts.log.first();
    QCOMPARE(box.title, veltrac::tr(lang, QStringLiteral("error_image")));
    QCOMPARE(box.text, veltrac::tr(lang, QStringLiteral("cannot_open_image_embedded"),
                                   {{QStringLiteral("error"), veltrac::tr(lang, reason_key)}}));
    QVERIFY(f.canvas->background().base_image().isNull());
    // The damaged data stays in the plan as it was: a failed load must not destroy what the user's
    // project holds.
    QCOMPARE(*f.plan().image_data, data);
    QCOMPARE(f.project.surfaces.size(), std::size_t(1));
    f.canvas->redraw_all(); // still usable
    QVERIFY(f.canvas->background().blank_item());
    // One canvas id shows that the element is drawn on the blank sheet although its background
    // failed.
    QCOMPARE(f.project.surfaces[0].geometry->canvas_id.size(), std::size_t(1));
}

// The name decides, in either letter case: .tif is refused and .tiff accepted.
void TestCanvasView::extensions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("tif refused") << "plan.tif" << false;
    QTest::newRow("TIF refused") << "plan.TIF" << false;
    QTest::newRow("TIFF accepted") << "plan.TIFF" << true;
    QTest::newRow("PNG accepted") << "plan.PNG" << true;
}

void TestCanvasView::extensions()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    // The format is given explicitly, so a file named .tif holds a proper TIFF and its refusal can
    // come only from the name. Writing TIFF needs Qt's plugin for it; without that the test stops
    // here.
    QVERIFY(img.save(path, name.endsWith(QStringLiteral("PNG")) ? "PNG" : "TIFF"));
    Plan plan(QStringLiteral("p"), path);
    Fixture f({300, 200}, plan);
    f.canvas->background().load_image(path);
    if (accepted) {
        QVERIFY(f.host.prompts.log.isEmpty());
        QCOMPARE(f.canvas->background().base_image().size(), QSize(40, 30));
    } else {
        QCOMPARE(f.host.prompts.log.size(), 1);
        // The box names the extension in small letters, for plan.TIF as well.
        QCOMPARE(f.host.prompts.log[0].text,
                 veltrac::tr(QStringLiteral("fr"), QStringLiteral("unsupported_format_ext"),
                    {{QStringLiteral("ext"), QStringLiteral("tif")}}));
        QVERIFY(f.canvas->background().base_image().isNull());
    }
}

void TestCanvasView::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("draws");
    const char* dxfs[] = {"barcelona_pavilion_plans_R2000.dxf", "room_grundriss_R2007_lwpolyline.dxf",
                          "electrical_floorplan_R2013_chinese_layers.dxf",
                          "doors_windows_binary_R2018.dxf", "sample_R12_polyline_vertex.dxf",
                          "house_site_plan_R2007_polyline.dxf", "R12_cp1252_nonascii_layer.dxf"};
    for (const char* d : dxfs)
        QTest::newRow(d) << QStringLiteral("dxf/") + d << true << true;
    // Circles and arcs are drawn as the curves they are.
    QTest::newRow("circles only") << "dxf/circles_arcs_only_R2010.dxf" << true << true;
    // The .tif name is refused by extension, but its bytes are read by content when embedded.
    for (const char* r : {"barcelona_plan_view_40dpi.jpg", "house_floorplan_p1_120dpi.png",
                          "house_roof_plan_150dpi.tif"})
        QTest::newRow(r) << QStringLiteral("raster/") + r << true << true;
    // The PDF files are loaded by path, not embedded, and must give a picture and not lines alone.
    for (const char* p : {"house_floorplan_6pages_letter.pdf", "house_roof_plan.pdf",
                          "house_plan_tiny_page.pdf", "barcelona_plan_view_oversize_1page.pdf"})
        QTest::newRow(p) << QStringLiteral("pdf/") + p << false << true;
}

// Loads each shared sample and expects no message box and something on the sheet, a picture or
// drawn lines. Samples that are not there are skipped, not failed.
void TestCanvasView::fixtures()
{
    QFETCH(QString, file);
    QFETCH(bool, embedded);
    QFETCH(bool, draws);
    const QString path = fixture(file);
    if (!QFile::exists(path))
        QSKIP("shared fixtures not available");
    Plan plan(QStringLiteral("sheet"));
    // An embedded sample goes into the drawing data or the picture data by its extension, since
    // the plan keeps the two apart.
    if (embedded) {
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        (file.endsWith(QStringLiteral(".dxf")) ? plan.dxf_data : plan.image_data) =
            in.readAll().toBase64();
    }
    Fixture f({640, 480}, plan);
    // Without a path, load_image reads what is embedded in the plan; with one, it reads the file.
    f.canvas->background().load_image(embedded ? std::nullopt : std::optional<QString>(path));
    // value(0) gives a default entry for an empty log, so building the failure text does no harm
    // when there is nothing to report.
    QVERIFY2(f.host.prompts.log.isEmpty(),
             qPrintable(f.host.prompts.log.value(0).text));
    f.canvas->redraw_all();
    const bool raster = !f.canvas->background().base_image().isNull();
    const bool lines = !f.canvas->find_withtag(QStringLiteral("dxf")).isEmpty();
    QCOMPARE(raster || lines, draws);
    if (file.endsWith(QStringLiteral(".pdf")))
        QVERIFY(raster);
}

void TestCanvasView::damaged_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text_key");
    QTest::newRow("dxf") << "broken.dxf" << QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n")
                         << "cannot_load_file";
    // A proper PNG signature followed by four bytes of junk: the file starts like a PNG but holds
    // no image.
    QTest::newRow("png") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\nxxxx", 12)
                         << "cannot_open_image";
    QTest::newRow("pdf") << "broken.pdf" << QByteArray("%PDF-1.4\ngarbage\n") << "cannot_open_pdf";
}

// A file that cannot be read gives one box and changes nothing on the sheet: the name stays, no
// picture is set, and the elements are still drawn.
void TestCanvasView::damaged_files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text_key);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk, so that load_image finds the whole file.
    out.close();
    Fixture f({300, 200});
    f.project.surfaces.push_back(rect_surface(f.plan_id, 0, 0, 10, 10));
    const QString before_name = f.plan().name;
    f.canvas->background().load_image(path);
    QCOMPARE(f.host.prompts.log.size(), 1);
    // Only the fixed words before the first placeholder are compared, because the rest of the
    // message holds details such as the reason.
    const QString expected_prefix = veltrac::tr(QStringLiteral("fr"), text_key).section(QLatin1Char('{'), 0, 0);
    QVERIFY2(f.host.prompts.log[0].text.startsWith(expected_prefix),
             qPrintable(f.host.prompts.log[0].text));
    QCOMPARE(f.plan().name, before_name);
    QVERIFY(f.canvas->background().base_image().isNull());
    f.canvas->redraw_all();
    QCOMPARE(f.project.surfaces[0].geometry->canvas_id.size(), std::size_t(1));
}

// Puts five elements in one project and checks which get a shape, with what colours and labels;
// then selection, hit testing, a change of view and the adding of an element.
void TestCanvasView::element_drawing()
{
    Fixture f({400, 300});
    f.plan().scale_m_per_pixel = 0.01;
    Surface wall = rect_surface(f.plan_id, 10, 10, 110, 60);
    wall.xml_type = QStringLiteral("WallExterior");
    Surface sre = rect_surface(f.plan_id, 150, 10, 200, 60, SurfaceKind::SRE);
    Surface two = rect_surface(f.plan_id, 0, 0, 5, 5);
    two.geometry->points.resize(2);
    Surface bridge;
    bridge.kind = SurfaceKind::PontThermique;
    // The gap splits this polyline into two runs of one point each, and a single point has no
    // segment to draw.
    bridge.geometry = Geometry{f.plan_id, QStringLiteral("polyline"),
                               {Point{0, 0}, std::nullopt, Point{5, 5}}, {}, {}, false, {}};
    // This element belongs to another plan, so this canvas must leave it out.
    Surface other_sheet = rect_surface(QStringLiteral("elsewhere"), 0, 0, 10, 10);
    f.project.surfaces = {wall, sre, two, bridge, other_sheet};
    f.canvas->redraw_all();

    // A reference into the project's list of elements holds only until the list grows. Further
    // down the elements are added to, so from there on they are reached by index.
    Surface& w = f.project.surfaces[0];
    ElementItem* wi = f.element_item(w);
    QVERIFY(wi);
    if (const CecbRow* row = find_cecb_row(SurfaceKind::Mur, QStringLiteral("WallExterior")))
        QCOMPARE(wi->fill_color(), QColor(row->color));
    QCOMPARE(f.element_item(f.project.surfaces[1])->fill_color(), QColor(QStringLiteral("#7A00CC")));
    // Code label, four segment lengths and the area.
    QStringList texts;
    for (const auto& l : wi->labels())
        texts << l.text;
    // At 0.01 m per pixel the sides of 100 and 50 become 1.00 m and 0.50 m, and the area 1.00 *
    // 0.50 = 0.5 m². The order is fixed: the code first, then the segments in point order, then
    // the area.
    QCOMPARE(texts, (QStringList{"Mu-1", "1.00 m", "0.50 m", "1.00 m", "0.50 m", "0.5 m²"}));
    // The five overlay texts share one overlay id, since they are drawn by the element's own item.
    QCOMPARE(w._overlay_ids.size(), std::size_t(1));
    // A two-point polygon has no shape but its label and overlays.
    QVERIFY(f.project.surfaces[2].geometry->canvas_id.empty());
    QVERIFY(f.project.surfaces[2].geometry->label_id);
    // A polyline whose runs are single points draws nothing.
    QVERIFY(f.project.surfaces[3].geometry->canvas_id.empty());
    QVERIFY(f.project.surfaces[4].geometry->canvas_id.empty());

    // Selection paints the outline blue; hit tests in screen pixels find the element.
    f.canvas->selection().set_selected_element(w.id);
    QCOMPARE(f.element_item(f.project.surfaces[0])->outline_color(), QColor(Qt::blue));
    // (60, 35) is the middle of the wall, which spans 10 to 110 and 10 to 60. It is converted to
    // screen pixels because the hit test works in those.
    const Point centre = f.canvas->view().world_to_screen(60, 35);
    const auto hits = f.canvas->find_overlapping(QRectF(centre.x - 6, centre.y - 6, 12, 12));
    QVERIFY(!hits.isEmpty());
    // Compares addresses: the lookup must return the project's own element, not a copy of it.
    QCOMPARE(f.canvas->get_element_by_canvas_id(hits.last()), &f.project.surfaces[0]);

    // Zoom and pan move the drawing without rebuilding it.
    const auto id = f.project.surfaces[0].geometry->canvas_id.front();
    f.canvas->set_view({2.0, 30, 40});
    // The same id means the item was kept. Its transform alone moves it: the corner (10, 10) lands
    // at 10 * 2 + 30 = 50 and 10 * 2 + 40 = 60.
    QCOMPARE(f.project.surfaces[0].geometry->canvas_id.front(), id);
    const QPointF mapped = f.canvas->item(id)->sceneTransform().map(QPointF(10, 10));
    QCOMPARE(mapped, QPointF(50, 60));

    // The openings bridge is never drawn.
    Surface pcl;
    pcl.kind = SurfaceKind::PontThermique;
    pcl.code = QStringLiteral("PCl-0");
    pcl.cecb_class = QStringLiteral("ThermalBridgeLinear");
    // These two points would make an ordinary visible line, so a missing shape can come only from
    // what the element is, not from its geometry.
    pcl.geometry = Geometry{f.plan_id, QStringLiteral("polyline"), {Point{0, 0}, Point{50, 50}},
                            {}, {}, false, {}};
    f.project.surfaces.push_back(pcl);
    f.canvas->redraw_all();
    QVERIFY(f.project.surfaces.back().geometry->canvas_id.empty());

    // Adding an element records one undo step.
    f.canvas->add_element_to_project(rect_surface(f.plan_id, 300, 100, 350, 150));
    QCOMPARE(f.host.undo_pushes, 1);
    QCOMPARE(f.project.surfaces.back().geometry->canvas_id.size(), std::size_t(1));
}

// Lengths and area are shown unless switched off. With both flags cleared, redrawing that one
// element must remove its overlays and their ids, while the code label is not an overlay and
// remains.
void TestCanvasView::overlays_follow_flags()
{
    Fixture f({300, 200});
    f.project.surfaces.push_back(rect_surface(f.plan_id, 0, 0, 100, 100));
    f.canvas->redraw_all();
    Surface& s = f.project.surfaces[0];
    QVERIFY(f.element_item(s)->has_overlays());
    s.show_lengths = false;
    s.show_area = false;
    f.canvas->redraw_element(s);
    // The item is looked up again, because redrawing the element may have replaced it.
    QVERIFY(!f.element_item(s)->has_overlays());
    QVERIFY(s._overlay_ids.empty());
    QCOMPARE(f.element_item(s)->labels().size(), std::size_t(1)); // the code label stays
}

// The code of an open line goes beside its longest segment. Here the segments are 30 and 100 long,
// so it belongs to the second, from (30, 0) to (30, 100).
void TestCanvasView::line_carries_its_code()
{
    Fixture f({300, 200});
    Surface bridge;
    bridge.kind = SurfaceKind::PontThermique;
    bridge.code = QStringLiteral("PCl-1");
    bridge.geometry = Geometry{f.plan_id, QStringLiteral("polyline"),
                               {Point{0, 0}, Point{30, 0}, Point{30, 100}}, {},
                               QStringLiteral("PCl-1"), false, {}};
    f.project.surfaces.push_back(bridge);
    f.canvas->redraw_all();
    const ElementItem* e = f.element_item(f.project.surfaces[0]);
    QVERIFY(e);
    const auto& labels = e->labels();
    // The code is the label that is not an overlay; the lengths are overlays, so the search passes
    // over them.
    const auto code = std::find_if(labels.begin(), labels.end(),
                                   [](const ElementItem::Label& l) { return !l.overlay; });
    QVERIFY(code != labels.end());
    QCOMPARE(code->text, QStringLiteral("PCl-1"));
    QCOMPARE(code->segment, QLineF(30, 0, 30, 100)); // beside the longest segment
    // Its lengths are segment labels, placed beside their own segments.
    QCOMPARE(std::count_if(labels.begin(), labels.end(),
                           [](const ElementItem::Label& l) {
                               return l.role == ElementItem::Segment;
                           }),
             2);
}

// Previews are temporary items found by tag, not elements of the project. They go in two ways, by
// a full redraw or by clear_previews, and both are checked.
void TestCanvasView::dialog_preview()
{
    Fixture f({300, 200});
    Geometry g{f.plan_id, QStringLiteral("polygon"), {Point{0, 0}, Point{50, 0}, Point{50, 50}},
               {}, {}, false, {}};
    f.canvas->labels().preview_geometry(g, true, true);
    QCOMPARE(f.canvas->find_withtag(QStringLiteral("preview_polygon")).size(), 1);
    // With both flags on there are two overlay items beside the shape.
    QCOMPARE(f.canvas->find_withtag(QStringLiteral("preview_overlay")).size(), 2);
    f.canvas->redraw_all(); // a full redraw discards the preview
    QVERIFY(f.canvas->find_withtag(QStringLiteral("preview")).isEmpty());
    QVERIFY(f.canvas->find_withtag(QStringLiteral("preview_overlay")).isEmpty());
    // The same points drawn as an open line must carry the general preview tag but not the polygon
    // one.
    g.type = QStringLiteral("polyline");
    f.canvas->labels().preview_geometry(g, false, false);
    QCOMPARE(f.canvas->find_withtag(QStringLiteral("preview")).size(), 1);
    QVERIFY(f.canvas->find_withtag(QStringLiteral("preview_polygon")).isEmpty());
    f.canvas->labels().clear_previews();
    QVERIFY(f.canvas->find_withtag(QStringLiteral("preview")).isEmpty());
}

// Exports a canvas that was never shown, as when a sheet is printed without being opened, and
// reads the file back to check its size, its resolution and the element's colour.
void TestCanvasView::export_hidden_canvas()
{
    FakeHost host;
    Project project;
    Plan plan(QStringLiteral("hidden"));
    const QString id = plan.id;
    project.plans.insert(plan);
    project.surfaces.push_back(rect_surface(id, 10, 10, 200, 100));
    CanvasView canvas(host, project, id);
    canvas.resize(320, 240); // never shown
    // No show event has drawn anything, so the items have to be made by an explicit redraw.
    canvas.redraw_all();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.png"));
    QVERIFY(export_to_image(canvas, path));
    QImageReader reader(path);
    const QImage img = reader.read();
    QCOMPARE(img.size(), QSize(320, 240));
    QCOMPARE(img.dotsPerMeterX(), 11811); // 300 dpi
    // The element's stipple shows in its colour.
    bool grey = false;
    // A stipple leaves gaps between its coloured pixels, so a short stretch of one row is searched
    // and a single match is enough. The stretch lies well inside the rectangle, which spans x = 10
    // to 200 and y = 10 to 100.
    for (int x = 40; x < 60 && !grey; ++x)
        grey = img.pixelColor(x, 50) == QColor(QStringLiteral("#A0A0A0"));
    QVERIFY(grey);
    // A folder that does not exist must make the export return false.
    QVERIFY(!export_to_image(canvas, dir.filePath(QStringLiteral("missing/dir/sheet.png"))));
}

// Binding another project keeps what the user is looking at: the canvas writes its current view
// into the new project's plan and draws that project's elements.
void TestCanvasView::set_project_keeps_view()
{
    Fixture f;
    f.canvas->set_view({2.5, 10, 20});
    Project restored;
    Plan copy = f.plan();
    // The restored plan gets a view of its own, so the check below can tell whether it was
    // overwritten.
    copy.zoom = 1.0;
    copy.offset_x = copy.offset_y = 0;
    restored.plans.insert(copy);
    restored.surfaces.push_back(rect_surface(f.plan_id, 0, 0, 10, 10));
    f.canvas->set_project(restored);
    QCOMPARE(restored.plans.find(f.plan_id)->zoom, 2.5);
    QCOMPARE(restored.surfaces[0].geometry->canvas_id.size(), std::size_t(1));
    f.project = Project(); // the replaced project is gone; the canvas does not touch it
    f.canvas->redraw_all();
}

void TestCanvasView::rebound_plan_reloads_background()
{
    // A snapshot restored by undo carries the rotation and the embedded picture of its time:
    // the background follows it, and an unchanged one is not read again.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::white);
    Plan plan(QStringLiteral("rot"));
    plan.image_data = png_base64(wide);
    Fixture f({600, 600}, plan);
    f.canvas->background().load_image();
    // A copy made before the turn stands for the undo snapshot.
    const Project before = f.project;
    f.canvas->background().rotate_90_ccw();
    QCOMPARE(f.canvas->background().display_image().size(), QSize(100, 200));

    // Every step binds a new project object, and the canvas keeps working on the one it was given.
    // Each must therefore stay alive at least until the next is bound.
    Project restored = before;
    f.canvas->set_project(restored);
    QCOMPARE(f.canvas->background().display_image().size(), QSize(200, 100));
    QVERIFY(f.host.prompts.log.isEmpty());

    Project again = restored;
    // The copy shares its pixels with the canvas's image, and both have the same cache key. A
    // picture read again would have a new key even if it looked the same.
    const QImage kept = f.canvas->background().base_image();
    f.canvas->set_project(again);
    QCOMPARE(f.canvas->background().base_image().cacheKey(), kept.cacheKey());

    QImage tall(30, 60, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    Project other = again;
    other.plans.find(f.plan_id)->image_data = png_base64(tall);
    f.canvas->set_project(other);
    QCOMPARE(f.canvas->background().base_image().size(), QSize(30, 60));

    Project emptied = other;
    // Taking the picture away must bring back the blank sheet, not leave the last picture
    // standing.
    emptied.plans.find(f.plan_id)->image_data.reset();
    f.canvas->set_project(emptied);
    QVERIFY(f.canvas->background().base_image().isNull());
    QVERIFY(f.canvas->background().blank_item());
}


// The picture of a PDF page blurs once enlarged; the lines it was rendered from are drawn over
// it then, between the picture and the elements, and follow line work that arrives later.
void TestCanvasView::pdf_lines_sharp_when_enlarged()
{
    // The picture is plain white, so a dark pixel found later can come only from the line work or
    // an element.
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    Plan plan(QStringLiteral("pdf"));
    plan.image_data = png_base64(img);
    plan.pdf_dpi = 120;
    Fixture f({600, 400}, plan);
    f.canvas->background().load_image();
    f.canvas->redraw_all();
    QVERIFY(!f.canvas->background().pdf_lines_item()); // none stored yet

    // A line at y = 50 from x = 20 to 180, not in the picture; it arrives after the sheet.
    f.plan().pdf_segments = encode_line_segments({{20, 50, 180, 50}});
    // A change to the plan's data reaches the canvas only through sync_with.
    f.canvas->background().sync_with(f.plan());
    const auto lines = f.canvas->background().pdf_lines_item();
    QVERIFY(lines);
    const auto raster = f.canvas->background().raster_item();
    QVERIFY(raster);
    // The wall lies across the line, so the order in which the two are painted matters here.
    Surface wall = rect_surface(f.plan_id, 90, 40, 110, 60);
    f.project.surfaces.push_back(wall);
    f.canvas->redraw_all();
    // The id is fetched again, because a full redraw may have replaced the item.
    const auto drawn = f.canvas->background().pdf_lines_item();
    QVERIFY(drawn);
    ElementItem* element = f.element_item(f.project.surfaces.back());
    QVERIFY(element);
    const double z_lines = f.canvas->item(*drawn)->zValue();
    QVERIFY(f.canvas->item(*f.canvas->background().raster_item())->zValue() < z_lines);
    QVERIFY(z_lines < element->zValue());

    // Sets the view, renders the canvas and looks at the pixel where the given plan point falls.
    auto dark_at = [&](ViewTransform v, Point world) {
        f.canvas->set_view(v);
        const QImage shot = render_image(*f.canvas);
        const Point at = f.canvas->view().world_to_screen(world.x, world.y);
        return shot.pixelColor(int(at.x), int(at.y)).lightness() < 100;
    };
    // At zoom 1 the picture shows alone; at zoom 4 the line is drawn, crisp: dark on it, white
    // two screen pixels beside it.
    QVERIFY(!dark_at({1.0, 0, 0}, {40, 50}));
    // With this view (40, 50) falls on pixel (40 * 4 - 20, 50 * 4 - 100) = (140, 100), and (40,
    // 50.5) on (140, 102). Both are clear of the wall, which starts at x = 90.
    QVERIFY(dark_at({4.0, -20, -100}, {40, 50}));
    QVERIFY(!dark_at({4.0, -20, -100}, {40, 50.5}));
    QVERIFY(!dark_at({0.5, 0, 0}, {40, 50}));
}

// Segments decoded on the import's worker are taken for the very text they were decoded from;
// for any other text (an equal copy included) the sheet decodes its own, once.
void TestCanvasView::pdf_lines_handed_over_only_for_their_own_text()
{
    Fixture f({600, 400}, Plan(QStringLiteral("pdf")));
    const LineSegments stored_lines = {{20, 50, 180, 50}};
    // Two lines against the stored one, so the result shows whether the handed lines were taken or
    // the text was decoded.
    const LineSegments handed_lines = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const QByteArray text = encode_line_segments(stored_lines);

    // Building from pointer and length makes a new buffer with equal bytes. The text is the same
    // but not the one that was handed over, so the sheet must decode it itself.
    f.plan().pdf_segments = QByteArray(text.constData(), text.size());
    f.canvas->background().hand_decoded_lines(text, handed_lines);
    f.canvas->background().sync_with(f.plan());
    QCOMPARE(f.canvas->background().pdf_lines(), stored_lines);

    const QByteArray other = encode_line_segments({{30, 60, 150, 60}});
    // Plain assignment shares the buffer, so this is the very text handed over below and its lines
    // are taken as they are, without a check against the text.
    f.plan().pdf_segments = other;
    // The hand-over must come before sync_with, which is where it is either used or dropped.
    f.canvas->background().hand_decoded_lines(other, handed_lines);
    f.canvas->background().sync_with(f.plan());
    QCOMPARE(f.canvas->background().pdf_lines(), handed_lines);

    // A hand-over not taken by its sync (the lines did not change) is dropped, not kept.
    f.canvas->background().hand_decoded_lines(other, {{9, 9, 9, 9}});
    // The plan's text has not changed, so this sync has nothing to decode and takes nothing, yet
    // it must also forget the lines on offer.
    f.canvas->background().sync_with(f.plan());
    QCOMPARE(f.canvas->background().pdf_lines(), handed_lines);
    f.plan().pdf_segments = encode_line_segments(stored_lines);
    f.canvas->background().sync_with(f.plan());
    // Had the dropped lines been kept, they could have turned up here in place of the ones decoded
    // from the new text.
    QCOMPARE(f.canvas->background().pdf_lines(), stored_lines);
}

// Supplies the main function, with the application object that widgets need. The moc file after it
// is included because the test class is declared in a source file and not in a header.
QTEST_MAIN(TestCanvasView)
#include "tst_canvas_view.moc"
