/*
 * Checks the geometry that places dimension text on a plan: a block of two stacked labels centred
 * on a shape, and a length text set beside a segment. A slot with a _data partner runs once per
 * row, in pixels with y growing downwards and with label sizes given by hand, so no font is
 * measured. The placement call returns a shift from the anchor, and centre_labels_box turns that
 * shift into the rectangle which the assertions compare with walls and windows. The expected
 * numbers rest on a LABEL_MARGIN of 3.
 */
#include "label_layout.h"

#include <QtTest>

#include <cmath>

using namespace veltrac;

class TestLabelLayout : public QObject {
    Q_OBJECT
private slots:
    void centre_labels_data();
    void centre_labels();
    void centre_labels_keep_clear_data();
    void centre_labels_keep_clear();
    void wall_label_clear_of_its_window();
    void segment_fits_data();
    void segment_fits();
    void segment_shift_data();
    void segment_shift();
    void segment_shift_keep_clear_data();
    void segment_shift_keep_clear();
};

void TestLabelLayout::centre_labels_data()
{
    // A code label 30 × 14 at the anchor and an area label 40 × 14 16 px below it: the block
    // spans x 80..120, y 93..123 around an anchor at (100, 100).
    QTest::addColumn<QRectF>("shape");
    QTest::addColumn<bool>("inside");
    // A block that fits stays put, so its shift is zero. The other rows write the shift as target
    // minus present position, where 80 is the block's left edge and 108 its middle height.
    QTest::addColumn<QPointF>("shift");
    QTest::newRow("large wall") << QRectF(0, 0, 300, 200) << true << QPointF();
    // With 3 px of margin the block needs x 77..123 and y 90..126, exactly this shape, so touching
    // the limit still counts as fitting.
    QTest::newRow("just fits") << QRectF(77, 90, 46, 36) << true << QPointF();
    // The left margin drops to 2, so the whole block leaves: its left edge goes to 123 + 3 = 126,
    // a shift of 46. Both middles are at y 108, hence no vertical move.
    QTest::newRow("one pixel too narrow") << QRectF(78, 90, 45, 36) << false
                                          << QPointF(123 + LABEL_MARGIN - 80, 108 - 108);
    // The window's middle is y 100 and the block's 108, so the block rises by 8 besides moving 110
    // + 3 - 80 = 33 to the right.
    QTest::newRow("small window") << QRectF(90, 90, 20, 20) << false
                                  << QPointF(110 + LABEL_MARGIN - 80, 100 - 108);
    // Ample width does not help: the strip is 10 high and the block 30.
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

void TestLabelLayout::centre_labels_keep_clear_data()
{
    // A wall 0..300 × 0..100 with its code 30 × 14 and area 40 × 14 at (150, 50): the block
    // spans x 130..170, y 43..73.
    QTest::addColumn<QRectF>("shape");
    QTest::addColumn<QList<QRectF>>("keep_clear");
    QTest::addColumn<bool>("inside");
    // Read only for rows that stay inside; the 1000 of the other rows is never compared.
    QTest::addColumn<double>("max_shift"); // how far the block may have moved
    QTest::newRow("nothing in the way: at the anchor")
        << QRectF(0, 0, 300, 100) << QList<QRectF>{QRectF(10, 10, 20, 20)} << true << 0.0;
    // The window covers x 120..180. Starting the block at 183 takes a shift of 53, and so does
    // ending it at 117. Above and below the window there is no room for 30 px plus margins.
    QTest::newRow("window over the anchor: beside it, within the wall")
        << QRectF(0, 0, 300, 100) << QList<QRectF>{QRectF(120, 30, 60, 50)} << true << 60.0;
    // The second box takes the place right of the window. Passing it on that side needs at least
    // 223 - 130 = 93, over the limit of 60, while 53 to the left still works.
    QTest::newRow("window and its label: past both")
        << QRectF(0, 0, 300, 100)
        << QList<QRectF>{QRectF(120, 30, 60, 50), QRectF(183, 40, 40, 30)} << true << 60.0;
    // The window leaves a rim of 5 px, too thin for the block, so the labels have to leave the
    // wall.
    QTest::newRow("windows everywhere: beside the wall")
        << QRectF(0, 0, 300, 100) << QList<QRectF>{QRectF(5, 5, 290, 90)} << false << 1000.0;
    QTest::newRow("beside the wall, right taken: left")
        << QRectF(0, 0, 300, 100)
        << QList<QRectF>{QRectF(5, 5, 290, 90), QRectF(300, 0, 100, 100)} << false << 1000.0;
}

void TestLabelLayout::centre_labels_keep_clear()
{
    QFETCH(QRectF, shape);
    QFETCH(QList<QRectF>, keep_clear);
    QFETCH(bool, inside);
    QFETCH(double, max_shift);
    const std::vector<QRectF> clear(keep_clear.begin(), keep_clear.end());
    const CentrePlacement p
        = place_centre_labels(shape, {150, 50}, QSizeF(30, 14), QSizeF(40, 14), 16, clear);
    QCOMPARE(p.inside, inside);
    // The anchor, sizes and gap must be those given to the placement, or the box checked would not
    // be the one placed.
    const QRectF box = centre_labels_box({150, 50}, QSizeF(30, 14), QSizeF(40, 14), 16, p);
    // 40 is the wider label; 30 is half a label above the anchor, the gap of 16, and half a label
    // below: 7 + 16 + 7.
    QCOMPARE(box.size(), QSizeF(40, 30));
    // QRectF::intersects is false for rectangles that merely share an edge, so touching a
    // kept-clear box passes.
    for (const QRectF& k : keep_clear)
        QVERIFY2(!box.intersects(k), qPrintable(QStringLiteral("%1,%2").arg(box.x()).arg(box.y())));
    const QRectF room = shape.adjusted(LABEL_MARGIN, LABEL_MARGIN, -LABEL_MARGIN, -LABEL_MARGIN);
    // Being inside means keeping the margin from every edge of the shape, not just lying within
    // it.
    QCOMPARE(room.contains(box), inside);
    if (inside)
        QVERIFY(std::hypot(p.shift.x(), p.shift.y()) <= max_shift);
    else
        QVERIFY(!box.intersects(shape));
}

// A small window at the middle of its wall places its labels beside it, over the wall; the
// wall, told of the window and of where its labels went, keeps its own clear of both.
void TestLabelLayout::wall_label_clear_of_its_window()
{
    const QRectF wall(0, 0, 400, 120), window(185, 40, 30, 40);
    const QPointF wall_anchor = wall.center(), window_anchor = window.center();
    const QSizeF code(30, 14), area(44, 14);
    // The window goes first because the wall needs its result. A block 44 wide cannot fit in 30,
    // so it moves to x 218..262, y 45..75.
    const CentrePlacement w = place_centre_labels(window, window_anchor, code, area, 16);
    QVERIFY(!w.inside);
    const QRectF window_labels = centre_labels_box(window_anchor, code, area, 16, w);
    QVERIFY(wall.contains(window_labels)); // over the wall: what the wall must keep clear of
    // Both anchors are (200, 60). Unshifted, the wall's block would span x 178..222, y 53..83 and
    // cover the window and part of its labels.
    const CentrePlacement m
        = place_centre_labels(wall, wall_anchor, code, area, 16, {window, window_labels});
    QVERIFY(m.inside);
    const QRectF wall_labels = centre_labels_box(wall_anchor, code, area, 16, m);
    QVERIFY(!wall_labels.intersects(window));
    QVERIFY(!wall_labels.intersects(window_labels));
}

void TestLabelLayout::segment_fits_data()
{
    // "1.50 m" is about 36 × 14 pixels.
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("fits");
    QTest::newRow("long horizontal") << QPointF(100, 0) << true;
    // The text needs its extent along the segment plus a margin at both ends: 36 + 3 + 3 = 42.
    QTest::newRow("horizontal, text plus margins") << QPointF(42, 0) << true;
    QTest::newRow("horizontal, one pixel short") << QPointF(41, 0) << false;
    QTest::newRow("vertical, its height counts") << QPointF(0, 20) << true;
    QTest::newRow("vertical too short") << QPointF(0, 19) << false;
    // The length is 42.4. Even the summed projections of width and height, (36 + 14) × 0.707 =
    // 35.4, leave room for the 6 px of margins.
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
    // The shift runs from the segment's midpoint to the text's centre: half the height, 7, plus 1
    // to stay off the line.
    QTest::newRow("bottom edge: down") << QPointF(100, 100) << QPointF(0, 100) << true
                                       << QPointF(0, 8);
    // Across a vertical edge the text's width counts: 36 / 2 + 1 = 19.
    QTest::newRow("right edge: right") << QPointF(100, 0) << QPointF(100, 100) << true
                                       << QPointF(19, 0);
    // This edge runs against the order of the other three, yet the text still goes outwards,
    // because the inside point decides the side and not the direction.
    QTest::newRow("left edge, either way round: left")
        << QPointF(0, 0) << QPointF(0, 100) << true << QPointF(-19, 0);
    // With no inside point the side follows the direction from a to b; as y grows downwards, the
    // left of a rightward line is negative y.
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
    // qFuzzyCompare is relative and fails for tiny differences from zero, so 1 is added to both
    // sides.
    QVERIFY2(qFuzzyCompare(s.x() + 1, shift.x() + 1) && qFuzzyCompare(s.y() + 1, shift.y() + 1),
             qPrintable(QStringLiteral("%1,%2").arg(s.x()).arg(s.y())));
}

void TestLabelLayout::segment_shift_keep_clear_data()
{
    // The top edge of a wall 0..100 (inside point (50, 50)), its length 36 × 14 first at
    // (50, -8), stepped up by 14 + margin while it covers a box.
    QTest::addColumn<QList<QRectF>>("keep_clear");
    QTest::addColumn<QPointF>("shift");
    QTest::newRow("nothing in the way") << QList<QRectF>{QRectF(0, 20, 10, 10)} << QPointF(0, -8);
    // At (50, -8) the text spans x 32..68, y -15..-1 and meets the box; 17 px further out it spans
    // y -32..-18 and is free.
    QTest::newRow("an opening's length in the way: one step out")
        << QList<QRectF>{QRectF(40, -14, 36, 14)} << QPointF(0, -8 - 17);
    // The second box spans y -30..-20 and catches the first step as well; the next one reaches y
    // -49..-35.
    QTest::newRow("two in the way: two steps out")
        << QList<QRectF>{QRectF(40, -14, 36, 14), QRectF(40, -30, 36, 10)}
        << QPointF(0, -8 - 34);
    // The search ends after two steps, and that position is returned even though it still covers a
    // box.
    QTest::newRow("no room anywhere: the last step")
        << QList<QRectF>{QRectF(0, -200, 100, 200)} << QPointF(0, -8 - 34);
}

void TestLabelLayout::segment_shift_keep_clear()
{
    QFETCH(QList<QRectF>, keep_clear);
    QFETCH(QPointF, shift);
    const std::vector<QRectF> clear(keep_clear.begin(), keep_clear.end());
    const QPointF s = segment_label_shift({0, 0}, {100, 0}, QSizeF(36, 14), QPointF(50, 50), clear);
    QVERIFY2(qFuzzyCompare(s.x() + 1, shift.x() + 1) && qFuzzyCompare(s.y() + 1, shift.y() + 1),
             qPrintable(QStringLiteral("%1,%2").arg(s.x()).arg(s.y())));
}

// Supplies a main() without an application object. The .moc include has to follow because the
// Q_OBJECT class is declared in this .cpp.
QTEST_APPLESS_MAIN(TestLabelLayout)
#include "tst_label_layout.moc"
