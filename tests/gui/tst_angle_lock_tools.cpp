// Shift while drawing a polygon or a line: the next point and the preview follow multiples of
// 15° from the previous point; a snap point that is shown still wins.

#include "canvas/canvas_items.h"
#include "canvas_view.h"
#include "fake_host.h"
#include "models.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace veltrac;

namespace {

// One plan shown in a real canvas, driven by synthetic mouse events. The canvas is built on host
// and project and is declared last, so it is destroyed before them.
struct Sheet {
    FakeHost host;
    Project project;
    QString plan_id;
    std::unique_ptr<CanvasView> canvas;

    Sheet()
    {
        Plan plan(QStringLiteral("Plan"));
        plan_id = plan.id;
        project.plans.insert(plan);
        canvas = std::make_unique<CanvasView>(host, project, plan_id);
        // An empty handler drops the request, so finishing an element cannot open a dialog and
        // stall the test.
        canvas->actions().element_dialog = [](ElementDialogRequest) {};
        canvas->resize(800, 600);
        canvas->show();
        QVERIFY(QTest::qWaitForWindowExposed(canvas.get()));
    }
    void send(QEvent::Type type, QPoint pos, Qt::KeyboardModifiers mods)
    {
        const bool press = type == QEvent::MouseButtonPress;
        const bool release = type == QEvent::MouseButtonRelease;
        // Qt separates the button that caused the event from the buttons still held: a release
        // names the left button but holds none, and a move has neither.
        QMouseEvent e(type, QPointF(pos), canvas->viewport()->mapToGlobal(QPointF(pos)),
                      press || release ? Qt::LeftButton : Qt::NoButton,
                      press ? Qt::LeftButton : Qt::NoButton, mods);
        // sendEvent delivers before it returns, so a test can check the canvas state straight
        // after.
        QApplication::sendEvent(canvas->viewport(), &e);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseMove, p, mods);
        send(QEvent::MouseButtonPress, p, mods);
        send(QEvent::MouseButtonRelease, p, mods);
    }
    const std::vector<Point>& points() { return canvas->state().temp_points; }
    // The free end of the preview segment that follows the pointer.
    QPointF preview_end()
    {
        const auto ids = canvas->find_withtag(QStringLiteral("preview"));
        const std::optional<CanvasItemId> line = canvas->state().preview_line_id;
        for (CanvasItemId id : ids) {
            // The recorded id decides when there is one; otherwise the cursor tag tells this
            // segment from the other preview items.
            const bool cursor_line = line ? id == *line
                                          : canvas->gettags(id).contains("preview_line_cursor");
            if (auto* item = dynamic_cast<PreviewShapeItem*>(canvas->item(id)); item && cursor_line)
                return item->points().last();
        }
        // With no matching item this is (0, 0), which no test expects, so a missing preview fails
        // the comparison.
        return {};
    }
};

} // namespace

class TestAngleLockTools : public QObject {
    Q_OBJECT
private slots:
    void shift_constrains_the_next_point_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("polygon") << "polygon";
        QTest::newRow("thermal bridge") << "thermal_bridge";
    }
    void shift_constrains_the_next_point()
    {
        QFETCH(QString, mode);
        Sheet s;
        // At this view, viewport pixels and sheet coordinates coincide, so clicks compare directly
        // with stored points.
        s.canvas->set_view(ViewTransform{1.0, 0.0, 0.0});
        s.canvas->tools().set_draw_mode(mode);
        s.click({100, 100});
        s.send(QEvent::MouseMove, {300, 112}, Qt::ShiftModifier); // 3.4° off the horizontal
        QCOMPARE(s.preview_end(), QPointF(300, 100));              // the preview follows
        s.send(QEvent::MouseMove, {300, 112}, {});
        QCOMPARE(s.preview_end(), QPointF(300, 112));
        s.click({300, 112}, Qt::ShiftModifier);
        QCOMPARE(s.points().size(), std::size_t(2));
        QCOMPARE(s.points()[1].y, 100.0);
        // Keeping the pointer's distance instead would give 100 + sqrt(200² + 12²), about 300.36.
        QCOMPARE(s.points()[1].x, 300.0); // the pointer projected onto the ray
        // From (300, 100) this is about 85°, so a lock still active would pull x back to 300.
        s.click({310, 215}); // no Shift: where the pointer is
        QCOMPARE(s.points()[2], (Point{310, 215}));
    }

    void a_shown_snap_point_wins()
    {
        Sheet s;
        s.canvas->set_view(ViewTransform{1.0, 0.0, 0.0});
        Surface wall;
        Geometry g;
        g.source = s.plan_id;
        g.type = QStringLiteral("polygon");
        g.points = {Point{400, 130}, Point{500, 130}, Point{500, 300}};
        wall.geometry = g;
        s.project.surfaces.push_back(wall);
        // The wall was added after the canvas was built, so it has to be drawn before the clicks.
        s.canvas->redraw_all();
        s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
        s.click({100, 100});
        // The angle from (100, 100) is about 5.9°, so the lock alone would give y = 100; getting
        // (400, 130) shows that the snap won.
        s.click({402, 131}, Qt::ShiftModifier); // beside the wall's vertex
        QCOMPARE(s.points()[1], (Point{400, 130}));
    }
};

QTEST_MAIN(TestAngleLockTools)
#include "tst_angle_lock_tools.moc"
