// Panning a shown sheet moves what is drawn and paints only the strips it uncovers and the
// items fixed on the screen; what the screen shows is then the same as a full repaint. Steps of
// whole pixels in x multiple of 4 and y multiple of 2 keep the fill stipple on its grid.

#include "canvas_rules.h"
#include "canvas/canvas_items.h"
#include "canvas/canvas_picture.h"
#include "canvas/canvas_tools.h"
#include "canvas_view.h"
#include "../element_fixtures.h"
#include "models.h"
#include "fake_host.h"

#include <QBuffer>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtTest>

using namespace veltrac;

namespace {

const QSize VIEW(800, 600);

QByteArray png_base64(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toBase64();
}

class PaintCounter : public QObject {
public:
    qint64 pixels = 0;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        ++paints;
        for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
            pixels += qint64(r.width()) * r.height();
        return false;
    }
};

} // namespace

class TestCanvasPan : public QObject {
    Q_OBJECT
private slots:
    void pan_paints_the_uncovered_strips_data()
    {
        QTest::addColumn<QList<QPoint>>("steps");
        QTest::addColumn<bool>("raster");
        QTest::addColumn<bool>("zoomed_just_before"); // a change not yet painted when the pan comes
        QTest::newRow("right") << QList<QPoint>{{48, 0}} << true << false;
        QTest::newRow("left and down") << QList<QPoint>{{-16, 10}, {-4, 2}} << true << false;
        QTest::newRow("up, no raster") << QList<QPoint>{{0, -30}, {8, 0}} << false << false;
        QTest::newRow("a drag of many steps") << QList<QPoint>{{4, 2}, {8, 4}, {12, 0}, {-20, -6}}
                                              << true << false;
        QTest::newRow("zoomed, then panned before the paint") << QList<QPoint>{{24, 6}} << true
                                                                << true;
    }
    void pan_paints_the_uncovered_strips()
    {
        QFETCH(QList<QPoint>, steps);
        QFETCH(bool, raster);
        QFETCH(bool, zoomed_just_before);
        FakeHost host;
        Project project;
        Plan plan(QStringLiteral("pan"));
        if (raster) {
            QImage img(1200, 900, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            for (int i = 0; i < 60; ++i)
                p.drawLine(i * 20, 0, 1200 - i * 15, 900);
            p.end();
            plan.image_data = png_base64(img);
        }
        const QString plan_id = plan.id;
        project.plans.insert(plan);
        for (int i = 0; i < 40; ++i) {
            const double x = (i % 8) * 130 + 10, y = (i / 8) * 160 + 10;
            project.surfaces.push_back(test::polygon_surface(
                plan_id, {Point{x, y}, Point{x + 100, y}, Point{x + 100, y + 90}, Point{x, y + 90}},
                false, QStringLiteral("Mu-%1").arg(i + 1)));
        }
        CanvasView canvas(host, project, plan_id);
        canvas.resize(VIEW);
        canvas.background().load_image();
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        // A new sheet is fitted to the view once it is shown; the pans start from a view set
        // after that.
        if (raster)
            QTRY_COMPARE(canvas.view().zoom, fit_view(VIEW.width(), VIEW.height(), 1200, 900)->zoom);
        PaintCounter counter;
        canvas.viewport()->installEventFilter(&counter);
        canvas.set_view({0.9, 20, 10});
        canvas.redraw_all();
        QTRY_VERIFY(counter.pixels >= qint64(VIEW.width()) * VIEW.height());
        counter.pixels = 0;
        QScreen* screen = canvas.windowHandle()->screen();
        if (zoomed_just_before)
            canvas.set_view({0.7, 36, 18});
        for (const QPoint& step : steps) {
            const int before = counter.paints;
            canvas.navigation().pan_by(step.x(), step.y());
            QTRY_VERIFY(counter.paints > before);
            // A change pending at the pan is painted inside it; the strips follow as posted
            // updates.
            QCoreApplication::sendPostedEvents();
        }
        const QImage panned = screen->grabWindow(canvas.winId()).toImage();
        const qint64 painted = counter.pixels;
        canvas.viewport()->repaint();
        const QImage full = screen->grabWindow(canvas.winId()).toImage();
        QCOMPARE(panned.size(), full.size());
        QVERIFY(panned == full);
        if (zoomed_just_before)
            return; // the zoom repaints the view
        // Each step paints about its strips, not the view.
        const qint64 view = qint64(VIEW.width()) * VIEW.height();
        QVERIFY2(painted < view * qint64(steps.size()) / 4,
                 qPrintable(QStringLiteral("%1 of %2 pixels").arg(painted).arg(view)));
    }

    // A long drag over a sheet larger than the view: walls with openings and segment lengths
    // come in from outside the view and leave it, the scale bar stays. What the screen shows
    // is a full repaint's; the elements that came in are hit, moved and zoomed as any other.
    void elements_coming_into_view_by_pans()
    {
        FakeHost host;
        Project project;
        Plan plan(QStringLiteral("walls"));
        plan.scale_m_per_pixel = 0.01;
        const QString plan_id = plan.id;
        project.plans.insert(plan);
        for (int i = 0; i < 60; ++i) {
            const double x = (i % 10) * 150 + 10, y = (i / 10) * 140 + 10;
            Surface wall = test::polygon_surface(
                plan_id, {Point{x, y}, Point{x + 130, y}, Point{x + 130, y + 110}, Point{x, y + 110}},
                true, QStringLiteral("Mu-%1").arg(i + 1));
            wall.kind = SurfaceKind::Mur;
            wall.show_lengths = true;
            Surface opening = test::polygon_surface(
                plan_id,
                {Point{x + 40, y + 30}, Point{x + 90, y + 30}, Point{x + 90, y + 80}, Point{x + 40, y + 80}},
                true, QStringLiteral("Fe-%1").arg(i + 1));
            opening.kind = SurfaceKind::Ouverture;
            opening.parent_id = wall.id;
            opening.show_lengths = true;
            project.surfaces.push_back(std::move(wall));
            project.surfaces.push_back(std::move(opening));
        }
        // Inside a window, away from its corner, as in the main window.
        QWidget window;
        window.resize(VIEW + QSize(40, 30));
        CanvasView canvas(host, project, plan_id, &window);
        canvas.setGeometry(QRect(QPoint(24, 16), VIEW));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PaintCounter counter;
        canvas.viewport()->installEventFilter(&counter);
        canvas.set_view({1.5, 0, 0});
        canvas.redraw_all();
        QTRY_VERIFY(counter.pixels >= qint64(VIEW.width()) * VIEW.height());
        QScreen* screen = window.windowHandle()->screen();
        const auto pan = [&](QPoint step, int times) {
            for (int i = 0; i < times; ++i) {
                const int before = counter.paints;
                canvas.navigation().pan_by(step.x(), step.y());
                QTRY_VERIFY(counter.paints > before);
                QCoreApplication::sendPostedEvents();
            }
        };
        const auto grab = [&] {
            return screen->grabWindow(window.winId(), 24, 16, VIEW.width(), VIEW.height()).toImage();
        };
        const auto same_as_full_repaint = [&] {
            const QImage shown = grab();
            canvas.viewport()->repaint();
            return shown == grab();
        };
        // A wall wholly outside the view at first ends up inside it.
        const Surface& wall = project.surfaces[70];
        const QRectF start_view(0, 0, VIEW.width() / 1.5, VIEW.height() / 1.5);
        QVERIFY(!start_view.intersects(QRectF(760, 430, 130, 110)));
        pan({-48, 0}, 12);
        pan({0, -40}, 10);
        pan({-40, -14}, 5);
        pan({28, 6}, 3);
        QVERIFY(same_as_full_repaint());
        const Point centre = canvas.view().world_to_screen(825, 485);
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(VIEW)).contains(QPointF(centre.x, centre.y)));
        const QList<CanvasItemId> hits = canvas.tools().hit_items(Point{825, 440}, 0, {});
        QVERIFY(hits.contains(wall.geometry->canvas_id.front()));
        // Left of the view, where elements were parked by the pans.
        const QRectF beyond(-400, 100, 300, 200);
        const QList<CanvasItemId> found_beyond = canvas.find_overlapping(beyond);
        QVERIFY(!found_beyond.isEmpty());

        // An element left outside the view, moved into it, is painted there.
        auto* first = dynamic_cast<ElementItem*>(canvas.item(project.surfaces[0].geometry->canvas_id.front()));
        QVERIFY(first);
        QVERIFY(first->parked());
        first->translate_world(600, 400);
        canvas.viewport()->update();
        QTRY_VERIFY(same_as_full_repaint());
        QVERIFY(!first->parked());
        first->translate_world(-600, -400);

        // Items found in a rectangle beyond the view are those of a canvas that never panned.
        CanvasView fresh(host, project, plan_id);
        fresh.resize(VIEW);
        fresh.set_view(canvas.view());
        fresh.redraw_all();
        const QRectF everywhere(-4000, -4000, 8000, 8000);
        QCOMPARE(found_beyond.size(), fresh.find_overlapping(beyond).size());
        QCOMPARE(canvas.find_overlapping(everywhere).size(), fresh.find_overlapping(everywhere).size());

        // A zoom after the pans shows the sheet as a canvas made afresh at that view.
        pan({-48, 0}, 2); // some elements are left outside again
        ViewTransform v = canvas.view();
        v.zoom *= 1.25;
        canvas.set_view(v);
        fresh.set_view(v);
        fresh.redraw_all();
        QVERIFY(render_image(canvas) == render_image(fresh));
        QTRY_VERIFY(same_as_full_repaint()); // once the zoom is painted
    }

    // The labels of a sheet panned by whole pixels (whose layout the items keep from the paint
    // before), by fractions and zoomed, sit where a canvas made afresh at that view puts them.
    void labels_after_pans_as_laid_out_afresh_data()
    {
        QTest::addColumn<QList<QPointF>>("steps"); // (0, 0): a zoom step instead
        QTest::newRow("whole pixels") << QList<QPointF>{{40, 0}, {-12, 6}, {4, -30}};
        QTest::newRow("a fraction between") << QList<QPointF>{{8, 2}, {0.5, 0.25}, {16, 4}};
        QTest::newRow("a zoom between") << QList<QPointF>{{8, 2}, {0, 0}, {-20, 10}};
    }
    void labels_after_pans_as_laid_out_afresh()
    {
        QFETCH(QList<QPointF>, steps);
        FakeHost host;
        Project project;
        Plan plan(QStringLiteral("labels"));
        const QString plan_id = plan.id;
        project.plans.insert(plan);
        for (int i = 0; i < 12; ++i) {
            const double x = (i % 4) * 190 + 20, y = (i / 4) * 170 + 20;
            Surface s = test::polygon_surface(
                plan_id, {Point{x, y}, Point{x + 150, y}, Point{x + 120, y + 130}, Point{x, y + 90}},
                false, QStringLiteral("Mu-%1").arg(i + 1));
            s.show_lengths = true;
            project.surfaces.push_back(std::move(s));
        }
        CanvasView panned(host, project, plan_id);
        panned.resize(VIEW);
        panned.set_view({1.0, 10, 10});
        panned.redraw_all();
        render_image(panned);
        for (const QPointF& step : steps) {
            if (step.isNull()) {
                ViewTransform v = panned.view();
                v.zoom *= 1.25;
                panned.set_view(v);
            } else {
                panned.navigation().pan_by(step.x(), step.y());
            }
            render_image(panned);
        }
        CanvasView fresh(host, project, plan_id);
        fresh.resize(VIEW);
        fresh.set_view(panned.view());
        fresh.redraw_all();
        QVERIFY(render_image(panned) == render_image(fresh));
    }
};

QTEST_MAIN(TestCanvasPan)
#include "tst_canvas_pan.moc"
