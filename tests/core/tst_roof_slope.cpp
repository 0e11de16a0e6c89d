/*
 * Checks how a drawn dimension line gives a roof slope and how that slope is applied to a family
 * of pitched roofs. dimension_slope_deg turns the points into an angle from 0 to 90 degrees or
 * into no value, and set_family_roof_slope gives that angle to the pitched roofs with one code.
 * The effective area of those roofs then follows from their slope, while the gross area stays.
 */
#include "export_test_util.h"
#include "geometry.h"
#include "roof_slope.h"

#include <QtTest>

using namespace veltrac;
using namespace veltrac::test;

namespace {

// Points are optional because an empty one marks a gap in the line.
Dimension dimension(std::initializer_list<std::optional<Point>> points)
{
    Dimension d;
    d.geometry.source = "p1";
    d.geometry.type = "polyline";
    d.geometry.points = points;
    return d;
}

} // namespace

class TestRoofSlope : public QObject {
    Q_OBJECT
private slots:
    void slope_of_a_dimension_data()
    {
        QTest::addColumn<Dimension>("dim");
        QTest::addColumn<std::optional<double>>("slope");
        const double s3 = std::sqrt(3.0);
        // y points down: a line rising to the right has a negative dy.
        QTest::newRow("rising right 30°") << dimension({Point{0, 0}, Point{s3 * 10, -10}})
                                          << std::optional(30.0);
        // The direction is 150°, which folds to 180 - 150 = 30: a slope does not depend on the
        // side from which the line was drawn.
        QTest::newRow("rising left reads 150° on its label")
            << dimension({Point{0, 0}, Point{-s3 * 10, -10}}) << std::optional(30.0);
        QTest::newRow("falling right") << dimension({Point{0, 0}, Point{10, 10}})
                                       << std::optional(45.0);
        QTest::newRow("label's one decimal") << dimension({Point{0, 0}, Point{100, -36.4}})
                                             << std::optional(20.0);
        // atan(36.5 / 100) is about 20.052°, which becomes 20.1 with one decimal.
        QTest::newRow("folded then rounded") << dimension({Point{0, 0}, Point{-100, -36.5}})
                                             << std::optional(20.1);
        QTest::newRow("flat") << dimension({Point{0, 0}, Point{10, 0}}) << std::optional(0.0);
        QTest::newRow("vertical") << dimension({Point{0, 0}, Point{0, 10}})
                                  << std::optional(90.0);
        QTest::newRow("one point") << dimension({Point{1, 1}}) << std::optional<double>();
        // The gap leaves a single real point, which has no direction, so there is no slope.
        QTest::newRow("gap only") << dimension({std::nullopt, Point{1, 1}})
                                  << std::optional<double>();
    }
    void slope_of_a_dimension()
    {
        QFETCH(Dimension, dim);
        QFETCH(std::optional<double>, slope);
        QCOMPARE(dimension_slope_deg(dim), slope);
    }

    void family_takes_the_slope_and_its_area_follows()
    {
        Project p("P");
        add_surface(p, roof("To-1", 50.0, "PitchedRoof", 10.0));
        add_surface(p, roof("To-1", 50.0, "PitchedRoof", 10.0));
        add_surface(p, roof("To-2", 40.0, "PitchedRoof"));
        add_surface(p, roof("To-3", 20.0, "FlatRoof")); // not pitched
        SurfaceFields wall_to1 = wall("To-1", 12.0, Orientation::South); // same code, a wall
        add_surface(p, wall_to1);

        const std::vector<PitchedRoofFamily> families = pitched_roof_families(p);
        QCOMPARE(families.size(), std::size_t(2));
        QCOMPARE(families[0].code, QString("To-1"));
        // The wall "To-1" is not counted: a family goes by roof type as well as by code.
        QCOMPARE(families[0].members, 2);
        QCOMPARE(families[0].slope_deg, std::optional(10.0));
        QCOMPARE(families[1].code, QString("To-2"));
        QCOMPARE(families[1].slope_deg, std::optional<double>());

        // A section line along a 30° pitch, drawn right to left.
        const std::optional<double> slope =
            dimension_slope_deg(dimension({Point{100, 0}, Point{100 - std::sqrt(3.0) * 50, -50}}));
        // The line runs 50 * sqrt(3) to the left and 50 up, and atan(1 / sqrt(3)) is 30°.
        QCOMPARE(slope, std::optional(30.0));
        QCOMPARE(set_family_roof_slope(p, "To-1", *slope), 2);
        for (int i : {0, 1}) {
            QCOMPARE(p.surfaces[i].roof_slope_deg, std::optional(30.0));
            QCOMPARE(p.surfaces[i].area_gross, 50.0); // the projected area stays
            // 50 / cos(30°) is about 57.74, the area along the pitch above a projected area of 50.
            QVERIFY(std::abs(p.surfaces[i].area_effective() - 50.0 / std::cos(M_PI / 6)) < 1e-9);
        }
        QCOMPARE(p.surfaces[2].roof_slope_deg, std::optional<double>());
        QCOMPARE(p.surfaces[4].roof_slope_deg, std::optional<double>());
        // "To-3" is a flat roof, so no surface matches: the count is 0 and its slope stays empty.
        QCOMPARE(set_family_roof_slope(p, "To-3", 30.0), 0);
        QCOMPARE(p.surfaces[3].roof_slope_deg, std::optional<double>());
    }
};

QTEST_GUILESS_MAIN(TestRoofSlope)
#include "tst_roof_slope.moc"
