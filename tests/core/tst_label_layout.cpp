#include "label_layout.h"

#include <QtTest>

using namespace veltrac;

class TestLabelLayout : public QObject {
    Q_OBJECT
private slots:
    void centre_labels_data();
    void centre_labels();
    void segment_fits_data();
    void segment_fits();
    void segment_shift_data();
    void segment_shift();
};

void TestLabelLayout::centre_labels_data()
{
    // A code label 30 × 14 at the anchor and an area label 40 × 14 16 px below it: the block
    // spans x 80..120, y 93..123 around an anchor at (100, 100).
    QTest::addColumn<QRectF>("shape");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QPointF>("shift");
    QTest::newRow("large wall") << QRectF(0, 0, 300, 200) << true << QPointF();
    QTest::newRow("just fits") << QRectF(77, 90, 46, 36) << true << QPointF();
    QTest::newRow("one pixel too narrow") << QRectF(78, 90, 45, 36) << false
                                          << QPointF(123 + LABEL_MARGIN - 80, 108 - 108);
    QTest::newRow("small window") << QRectF(90, 90, 20, 20) << false
                                  << QPointF(110 + LABEL_MARGIN - 80, 100 - 108);
    QTest::newRow("thin strip") << QRectF(0, 95, 400, 10) << false
                                << QPointF(400 + LABEL_MARGIN - 80, 100 - 108);
}

void TestLabelLayout::centre_labels()
{
    QFETCH(QRectF, shape);
    QFETCH(bool, inside);
    QFETCH(QPointF, shift);
    const CentrePlacement p
        = place_centre_labels(shape, {100, 100}, QSizeF(30, 14), QSizeF(40, 14), 16);
    QCOMPARE(p.inside, inside);
    QCOMPARE(p.shift, shift);
    if (!inside) // beside the shape, clear of it
        QVERIFY(QRectF(80, 93, 40, 30).translated(p.shift).left() > shape.right());
}

void TestLabelLayout::segment_fits_data()
{
    // "1.50 m" is about 36 × 14 pixels.
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("fits");
    QTest::newRow("long horizontal") << QPointF(100, 0) << true;
    QTest::newRow("horizontal, text plus margins") << QPointF(42, 0) << true;
    QTest::newRow("horizontal, one pixel short") << QPointF(41, 0) << false;
    QTest::newRow("vertical, its height counts") << QPointF(0, 20) << true;
    QTest::newRow("vertical too short") << QPointF(0, 19) << false;
    QTest::newRow("diagonal") << QPointF(30, 30) << true;
    QTest::newRow("point") << QPointF(0, 0) << false;
}

void TestLabelLayout::segment_fits()
{
    QFETCH(QPointF, b);
    QFETCH(bool, fits);
    QCOMPARE(segment_label_fits({0, 0}, b, QSizeF(36, 14)), fits);
}

void TestLabelLayout::segment_shift_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("has_inside");
    QTest::addColumn<QPointF>("shift");
    // Square 0..100, inside point (50, 50); text 36 × 14.
    QTest::newRow("top edge: up") << QPointF(0, 0) << QPointF(100, 0) << true << QPointF(0, -8);
    QTest::newRow("bottom edge: down") << QPointF(100, 100) << QPointF(0, 100) << true
                                       << QPointF(0, 8);
    QTest::newRow("right edge: right") << QPointF(100, 0) << QPointF(100, 100) << true
                                       << QPointF(19, 0);
    QTest::newRow("left edge, either way round: left")
        << QPointF(0, 0) << QPointF(0, 100) << true << QPointF(-19, 0);
    QTest::newRow("line: its left side") << QPointF(0, 50) << QPointF(100, 50) << false
                                         << QPointF(0, -8);
    QTest::newRow("line reversed: the other side") << QPointF(100, 50) << QPointF(0, 50) << false
                                                   << QPointF(0, 8);
}

void TestLabelLayout::segment_shift()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(bool, has_inside);
    QFETCH(QPointF, shift);
    const auto inside = has_inside ? std::optional<QPointF>(QPointF(50, 50)) : std::nullopt;
    const QPointF s = segment_label_shift(a, b, QSizeF(36, 14), inside);
    QVERIFY2(qFuzzyCompare(s.x() + 1, shift.x() + 1) && qFuzzyCompare(s.y() + 1, shift.y() + 1),
             qPrintable(QStringLiteral("%1,%2").arg(s.x()).arg(s.y())));
}

QTEST_APPLESS_MAIN(TestLabelLayout)
#include "tst_label_layout.moc"
