/*
 * Checks that a pointer position is moved onto the nearest direction that is a multiple of 15
 * degrees from an anchor. The table test works from the origin, and the last test checks which
 * placed point serves as anchor and when the lock applies.
 */
#include "angle_lock.h"

#include <QtTest>

#include <cmath>

using namespace veltrac;

class TestAngleLock : public QObject {
    Q_OBJECT
private slots:
    void locked_point_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("ex");
        QTest::addColumn<double>("ey");
        const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
        // From (0, 0); y points down the sheet, so negative angles point up.
        QTest::newRow("near horizontal") << 100.0 << 6.0 << 100.0 << 0.0;
        QTest::newRow("near vertical") << -4.0 << -80.0 << 0.0 << -80.0;
        QTest::newRow("near 45") << 100.0 << 90.0 << 95.0 << 95.0;
        // The pointer lies at 28.8 degrees. The bracket is its distance along the 30 degree ray,
        // about 114.1, so the result is a perpendicular projection and not a rotation.
        QTest::newRow("near 30")
            << 100.0 << 55.0 << (100 * c30 + 55 * s30) * c30 << (100 * c30 + 55 * s30) * s30;
        QTest::newRow("backwards") << -100.0 << 3.0 << -100.0 << 0.0;
        QTest::newRow("on the anchor") << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void locked_point()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, ex);
        QFETCH(double, ey);
        const Point p = lock_to_angle_step({0, 0}, {x, y});
        QVERIFY2(std::abs(p.x - ex) < 1e-9 && std::abs(p.y - ey) < 1e-9,
                 qPrintable(QString("%1, %2").arg(p.x).arg(p.y)));
        // Always a whole multiple of the step.
        if (x != 0 || y != 0) {
            const double deg = std::atan2(p.y, p.x) * 180 / M_PI;
            QVERIFY(std::abs(deg / 15 - std::round(deg / 15)) < 1e-9);
        }
    }

    void from_the_last_point_only_when_locked()
    {
        const std::vector<Point> placed{{10, 10}, {50, 20}};
        QCOMPARE(angle_locked_point({150, 27}, placed, false), (Point{150, 27}));
        QCOMPARE(angle_locked_point({150, 27}, {}, true), (Point{150, 27}));
        // From (50, 20) the angle is 4 degrees and locks to 0, giving y 20; the first point would
        // give y 10.
        QCOMPARE(angle_locked_point({150, 27}, placed, true), (Point{150, 20})); // exact y
    }
};

QTEST_GUILESS_MAIN(TestAngleLock)
#include "tst_angle_lock.moc"
