/*
 * Checks the plan geometry: measures and comparisons on bare point lists first, then the
 * operations that apply them to a project's surfaces and dimensions. Point lists are in pixels and
 * may hold gaps; a plan's scale turns pixel results into metres, once for lengths and squared for
 * areas. The project tests insert plans, attach surfaces by plan id, call an operation and read
 * the result back from the project, not from the local variables. Several also keep an element on
 * another plan or without points, to show that it is left alone.
 */
#include "geometry.h"

#include <QtTest>

using namespace veltrac;

namespace {

// An empty optional in a point list breaks the drawn line into separate runs.
constexpr std::nullopt_t GAP = std::nullopt;

PointList pts(std::initializer_list<std::optional<Point>> list)
{
    return PointList(list);
}

// Builds a surface tied to a plan by id. Walls are the default kind; a thermal bridge must be
// asked for, since it is measured by length and not by area.
Surface element(const QString& plan, const QString& type, PointList points,
                SurfaceKind kind = SurfaceKind::Mur)
{
    Surface s;
    s.kind = kind;
    s.geometry = Geometry{plan, type, std::move(points)};
    return s;
}

// Corners run from (x, y) along the side of constant y first, so edge 3 is the closing one, from
// (x, y + h) back to the start. Expected indices and signatures below depend on this order.
PointList rect(double x, double y, double w, double h)
{
    return {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
}

} // namespace

// Qt Test stores column values in QVariant, which needs the list type declared as a metatype. The
// macro has to stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(veltrac::PointList)

class TestGeometry : public QObject {
    Q_OBJECT
private slots:
    // Whether a child's outline lies in its parent's: the boundary counts as inside, a
    // crossing edge does not, even when every vertex lies inside a concave parent.
    void outline_within_data()
    {
        QTest::addColumn<PointList>("inner");
        QTest::addColumn<PointList>("outer");
        QTest::addColumn<bool>("within");
        const PointList wall = rect(0, 0, 100, 50);
        const PointList u_shape = {Point{0, 0}, Point{30, 0}, Point{30, 40}, Point{70, 40},
                                   Point{70, 0}, Point{100, 0}, Point{100, 50}, Point{0, 50}};
        QTest::newRow("inside") << rect(10, 10, 20, 20) << wall << true;
        QTest::newRow("the whole parent") << wall << wall << true;
        QTest::newRow("on an edge") << rect(0, 10, 20, 20) << wall << true;
        QTest::newRow("partly out") << rect(90, 10, 20, 20) << wall << false;
        QTest::newRow("wholly out") << rect(200, 10, 20, 20) << wall << false;
        QTest::newRow("around the parent") << rect(-10, -10, 120, 70) << wall << false;
        // All four corners lie inside the parent, but the edge at y = 45 crosses the notch between
        // x = 60 and 70. A test of the vertices alone would accept it.
        QTest::newRow("vertices in, edge across the notch")
            << PointList{Point{10, 45}, Point{90, 45}, Point{90, 20}, Point{10, 20}}
            << PointList{Point{0, 0}, Point{100, 0}, Point{100, 50}, Point{70, 50},
                         Point{70, 30}, Point{60, 30}, Point{60, 50}, Point{0, 50}}
            << false;
        QTest::newRow("in a leg of a U") << rect(5, 5, 20, 40) << u_shape << true;
        // The corners fall in the two legs, at x = 20 and x = 80, while the edges between them
        // cross the open part from 30 to 70.
        QTest::newRow("across the U's opening") << rect(20, 10, 60, 10) << u_shape << false;
        QTest::newRow("too few points") << PointList{Point{1, 1}, Point{2, 2}} << wall << false;
    }
    void outline_within()
    {
        QFETCH(PointList, inner);
        QFETCH(PointList, outer);
        QFETCH(bool, within);
        // The qualified name is needed: inside the class, the slot of the same name hides the
        // library function.
        QCOMPARE(veltrac::outline_within(inner, outer, 1e-9), within);
    }

    void measures_data()
    {
        QTest::addColumn<PointList>("points");
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("length");
        // The area ignores the gap and closes the outline, giving 1. The length adds up the runs
        // only, 1 + 1, without the jump over the gap or the closing edge.
        QTest::newRow("unit square with gap") << pts({Point{0, 0}, Point{1, 0}, GAP, Point{1, 1},
                                                      Point{0, 1}})
                                              << 1.0 << 2.0;
        QTest::newRow("two points") << pts({Point{0, 0}, Point{3, 4}}) << 0.0 << 5.0;
        QTest::newRow("single point") << pts({Point{2, 2}}) << 0.0 << 0.0;
        QTest::newRow("empty") << PointList{} << 0.0 << 0.0;
        // Length is 5 + 2. The area joins all four points into one outline despite the gap: the
        // cross products 0 - 40 + 20 + 0 give -20, and half its absolute value is 10.
        QTest::newRow("runs apart") << pts({Point{0, 0}, Point{3, 4}, GAP, Point{10, 0},
                                            Point{10, 2}})
                                    << 10.0 << 7.0;
        QTest::newRow("clockwise") << pts({Point{0, 0}, Point{0, 5}, Point{10, 5}, Point{10, 0}})
                                   << 50.0 << 20.0;
        // The runs are 50 and 60 long, so 110. This shape returns as the thermal bridge in the
        // recalibration test.
        QTest::newRow("bridge 30-40") << pts({Point{0, 0}, Point{30, 40}, Point{30, 100}})
                                      << 900.0 << 110.0;
    }
    void measures()
    {
        QFETCH(PointList, points);
        QFETCH(double, area);
        QFETCH(double, length);
        QCOMPARE(polygon_area(points), area);
        QCOMPARE(polyline_length(points), length);
    }

    // The signature is the list of edge vectors, closing edge included. Moving a shape therefore
    // keeps it, while starting from another corner shifts the list and changes it. A single point
    // has no signature.
    void shape_signature_rules()
    {
        const PointList a = rect(0, 0, 10, 5);
        PointList moved = rect(123.25, -7.5, 10, 5);
        QCOMPARE(shape_signature(a), shape_signature(moved));
        // Same square, other start corner: another signature.
        const PointList b = {Point{10, 0}, Point{10, 5}, Point{0, 5}, Point{0, 0}};
        QVERIFY(shape_signature(a) != shape_signature(b));
        QVERIFY(!shape_signature(pts({Point{1, 1}})));
        // Rounding to 6 decimals hides float noise.
        PointList noisy = a;
        noisy[2]->x += 1e-9;
        QCOMPARE(shape_signature(noisy), shape_signature(a));
        const auto sig = *shape_signature(a);
        QCOMPARE(sig.size(), std::size_t(4));
        QCOMPARE(sig[3], std::make_pair(0.0, -5.0)); // the closing edge
    }

    void segment_distance_data()
    {
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("t");
        QTest::newRow("above middle") << QPointF(5, 3) << QPointF(0, 0) << QPointF(10, 0) << 3.0
                                      << 0.5;
        // The foot of the perpendicular would lie past the segment, so t is held at 1 and the
        // distance runs to the end point: 3 across and 4 up give 5.
        QTest::newRow("beyond end") << QPointF(13, 4) << QPointF(0, 0) << QPointF(10, 0) << 5.0
                                    << 1.0;
        QTest::newRow("before start") << QPointF(-3, -4) << QPointF(0, 0) << QPointF(10, 0) << 5.0
                                      << 0.0;
        // Both ends coincide, so there is no direction to project on; t is 0 and the distance goes
        // to that point.
        QTest::newRow("degenerate") << QPointF(3, 4) << QPointF(0, 0) << QPointF(0, 0) << 5.0
                                    << 0.0;
    }
    void segment_distance()
    {
        QFETCH(QPointF, p);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(double, distance);
        QFETCH(double, t);
        const auto r = point_to_segment_distance(p.x(), p.y(), a.x(), a.y(), b.x(), b.y());
        QCOMPARE(r.distance, distance);
        QCOMPARE(r.t, t);
        QCOMPARE(r.x, a.x() + t * (b.x() - a.x()));
    }

    void closest_segment_and_point()
    {
        const PointList square = rect(0, 0, 10, 10);
        // Near the left (closing) edge, nearest vertex the top-left corner.
        auto r = get_closest_segment_and_point(1, 2, square);
        QCOMPARE(r.segment_index, std::optional<std::size_t>(3));
        QCOMPARE(r.segment_distance, 1.0);
        QCOMPARE(r.point_index, std::optional<std::size_t>(0));
        // Equidistant from two edges: the first wins.
        r = get_closest_segment_and_point(5, 5, square);
        QCOMPARE(r.segment_index, std::optional<std::size_t>(0));
        // Pairs touching a gap are skipped.
        r = get_closest_segment_and_point(5, -1, pts({Point{0, 0}, GAP, Point{10, 0}}));
        QCOMPARE(r.segment_index, std::optional<std::size_t>(2)); // 10,0 -> 0,0 (cyclic)
        r = get_closest_segment_and_point(0, 0, {});
        QVERIFY(!r.segment_index && !r.point_index);
    }

    void recalibration_changes_only_its_plan()
    {
        Project p("t");
        Plan a("a");
        a.scale_m_per_pixel = 0.05;
        Plan b("b");
        b.scale_m_per_pixel = 0.05;
        p.plans.insert(a);
        p.plans.insert(b);
        Surface wall = element(a.id, "polygon", rect(0, 0, 10, 5));
        Surface other = element(b.id, "polygon", rect(0, 0, 10, 5));
        Surface bridge = element(a.id, "polyline", pts({Point{0, 0}, Point{30, 40},
                                                        Point{30, 100}}),
                                 SurfaceKind::PontThermique);
        bridge.cecb_class = QStringLiteral("ThermalBridgeLinear");
        Surface empty = element(a.id, "polygon", {});
        empty.area_gross = 7.0;
        p.surfaces = {wall, other, bridge, empty};

        // Pixel area 50 times the scale squared, 0.0025.
        QVERIFY(update_element_area(p, wall.id, a.id));
        QCOMPARE(p.surfaces[0].area_gross, 50 * 0.05 * 0.05); // 0.125 m²
        // Without points the update reports false and keeps the area already entered, here 7.
        QVERIFY(!update_element_area(p, empty.id, a.id));
        QCOMPARE(p.surfaces[3].area_gross, 7.0);

        // Changing the scale updates no measure by itself; the two recompute calls do. Doubling it
        // from 0.05 to 0.1 multiplies the wall's area by four, while a bridge grows in proportion
        // to the scale.
        p.plans.find(a.id)->scale_m_per_pixel = 0.1;
        recompute_plan_areas(p, a.id);
        recompute_thermal_bridges(p, a.id);
        QCOMPARE(p.surfaces[0].area_gross, 50 * 0.1 * 0.1); // 0.5 m²
        QCOMPARE(p.surfaces[1].area_gross, 0.0);           // other plan untouched
        QCOMPARE(p.surfaces[2].area_gross, 110 * 0.1);     // 11 m
        QCOMPARE(p.surfaces[3].area_gross, 7.0);           // no points: skipped

        p.plans.find(a.id)->scale_m_per_pixel = 0.01;
        // The single-element update also handles a linear bridge: 110 × 0.01 = 1.1 m.
        QVERIFY(update_element_area(p, bridge.id, a.id));
        QCOMPARE(p.surfaces[2].area_gross, 1.1);
    }

    void dimension_labels_data()
    {
        QTest::addColumn<PointList>("points");
        QTest::addColumn<QString>("label");
        // A plan starts at 0.01 m per pixel, so 325 pixels read 3.25 m.
        QTest::newRow("straight down") << pts({Point{0, 0}, Point{0, 325}}) << "3.25 m\n90.0°";
        QTest::newRow("right to left") << pts({Point{100, 0}, Point{0, 0}}) << "1.00 m\n180.0°";
        // The length is 141.42 pixels. The angle drops its sign: up to the right reads 45 just as
        // a line down reads 90, both positive.
        QTest::newRow("upwards") << pts({Point{0, 0}, Point{100, -100}}) << "1.41 m\n45.0°";
    }
    void dimension_labels()
    {
        QFETCH(PointList, points);
        QFETCH(QString, label);
        Project p("t");
        Plan plan("a");
        p.plans.insert(plan);
        QVERIFY(add_dimension(p, plan.id, points));
        // Measured once: a later calibration leaves the label as it was.
        p.plans.find(plan.id)->scale_m_per_pixel = 0.5;
        recompute_plan_areas(p, plan.id);
        recompute_thermal_bridges(p, plan.id);
        const Dimension& d = p.dimensions.back();
        QCOMPARE(dimension_label_text(d.length, dimension_angle_deg(d.geometry.points)), label);
    }

    void dimension_needs_two_points()
    {
        Project p("t");
        Plan plan("a");
        p.plans.insert(plan);
        // A gap does not count as a point, so this list holds one and is refused. The next call
        // has enough points but names an unknown plan; neither may leave a dimension behind.
        QVERIFY(!add_dimension(p, plan.id, {Point{0, 0}, std::nullopt}));
        QVERIFY(!add_dimension(p, "missing", {Point{0, 0}, Point{1, 1}}));
        QVERIFY(p.dimensions.empty());
    }

    void rotate_and_mirror_keep_gaps()
    {
        Project p("t");
        Plan a("a");
        p.plans.insert(a);
        p.surfaces = {element(a.id, "polygon", pts({Point{10, 0}, GAP, Point{30, 20}})),
                      element("elsewhere", "polygon", pts({Point{5, 5}}))};
        // The two points are the centres before and after the turn. (10, 0) lies 40 left of and 20
        // above the old centre, and lands 20 left of and 40 below the new one, at (0, 90).
        rotate_plan_surfaces_90_ccw(p, a.id, Point{50, 20}, Point{20, 50});
        QCOMPARE(p.surfaces[0].geometry->points,
                 pts({Point{0, 90}, GAP, Point{20, 70}}));
        // Only x changes: it is reflected about 10, midway between 0 and 20, so the two points
        // swap their x and keep their y. False means that no surface belongs to the plan.
        QVERIFY(mirror_plan_surfaces_vertical(p, a.id));
        QCOMPARE(p.surfaces[0].geometry->points,
                 pts({Point{20, 90}, GAP, Point{0, 70}}));
        QCOMPARE(p.surfaces[1].geometry->points, pts({Point{5, 5}}));
        QVERIFY(!mirror_plan_surfaces_vertical(p, "nothing here"));
    }
};

// These tests need no event loop, so the runner creates no application object. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
