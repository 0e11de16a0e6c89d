/*
 * Checks where place_beside puts a form next to a shape on a fixed screen, comparing the exact
 * top-left corner and then testing that a form that fits stays on screen and clear of the shape.
 */
#include "window_placement.h"

#include <QtTest>

using namespace veltrac;

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void sides_data();
    void sides();
};

void TestWindowPlacement::sides_data()
{
    QTest::addColumn<QRect>("shape");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    const QSize form(400, 500);
    // Screen 0,0 1366x768; gap 16.
    QTest::newRow("room on the right") << QRect(100, 200, 50, 40) << form << QPoint(166, 0);
    // On the right the form would end at 1200 + 100 + 16 + 400 = 1716, past 1366, so x is 1200 -
    // 16 - 400 = 784. QRect's integer centre of 300..399 is 349, hence y = 349 - 250 = 99.
    QTest::newRow("right edge: left side") << QRect(1200, 300, 100, 100) << form
                                           << QPoint(784, 99);
    QTest::newRow("wide shape: below") << QRect(100, 50, 1200, 100) << form << QPoint(499, 166);
    QTest::newRow("wide low shape: above") << QRect(100, 600, 1200, 100) << form
                                           << QPoint(499, 84);
    // Covering the whole screen: the most room is still used, the form stays on screen.
    QTest::newRow("no free side") << QRect(10, 10, 1340, 740) << form << QPoint(966, 129);
    QTest::newRow("form larger than the screen") << QRect(100, 100, 10, 10) << QSize(2000, 900)
                                                 << QPoint(0, 0);
}

void TestWindowPlacement::sides()
{
    QFETCH(QRect, shape);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    const QRect screen(0, 0, 1366, 768);
    const QPoint at = place_beside(shape, size, screen);
    QCOMPARE(at, expected);
    const QRect placed(at, size);
    if (size.width() <= screen.width() && size.height() <= screen.height()) {
        QVERIFY(screen.contains(placed));
        // Overlap is unavoidable in this row, which is recognised by its tag, so renaming the row
        // means changing this string too.
        if (QTest::currentDataTag() != QByteArray("no free side"))
            QVERIFY(!placed.intersects(shape));
    }
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
