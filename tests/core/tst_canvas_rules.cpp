// Canvas rules without widgets: zoom steps, fit, scale bar, shoelace area, label texts and
// element colours.

#include "canvas_rules.h"
#include "cecb_config.h"

#include <QTest>

#include <cmath>

using namespace veltrac;

class TestCanvasRules : public QObject {
    Q_OBJECT
private slots:
    void transform_round_trip();
    void zoom_limits();
    void zoom_keeps_anchor();
    void fit();
    void scale_bar();
    void scale_bar_length_data();
    void scale_bar_length();
    void scale_bar_labels_data();
    void scale_bar_labels();
    void area_data();
    void area();
    void segment_labels();
    void label_formats_data();
    void label_formats();
    void colours();
};

void TestCanvasRules::transform_round_trip()
{
    // Three unrelated values, so that a mixed-up zoom or offset does not cancel out by chance.
    const ViewTransform v{0.37, -12.5, 803.25};
    for (const Point p : {Point{0, 0}, Point{1234.5, -77.25}, Point{-3, 9e4}}) {
        const Point s = v.world_to_screen(p.x, p.y);
        const Point w = v.screen_to_world(s.x, s.y);
        // The tolerance grows with the coordinate, as 9e4 loses more absolute precision than 3,
        // but never drops below 1e-9 near zero.
        QVERIFY(std::abs(w.x - p.x) < 1e-9 * std::max(1.0, std::abs(p.x)));
        QVERIFY(std::abs(w.y - p.y) < 1e-9 * std::max(1.0, std::abs(p.y)));
    }
    // A round trip also passes for two wrong functions that undo each other, so this pins the
    // formula itself: world times zoom plus offset, here -8.8.
    QCOMPARE(v.world_to_screen(10, 20).x, 10 * 0.37 - 12.5);
}

void TestCanvasRules::zoom_limits()
{
    ViewTransform v;
    int accepted = 0;
    while (auto next = wheel_zoom_step(v, true, {0, 0})) {
        v = *next;
        ++accepted;
    }
    // Sixteen steps of 1.1 reach 4.59; a seventeenth would give 5.05 and is refused.
    QCOMPARE(accepted, 16);
    QVERIFY(std::abs(v.zoom - std::pow(1.1, 16)) < 1e-9);
    QVERIFY(!wheel_zoom_step(v, true, {0, 0})); // refused, not clamped

    v = ViewTransform{};
    accepted = 0;
    while (auto next = wheel_zoom_step(v, false, {0, 0})) {
        v = *next;
        ++accepted;
    }
    // 0.9 to the power 43 is about 0.0108, and one more step would fall to 0.0097. The tolerance
    // below is tighter than for zooming in because the value is so small.
    QCOMPARE(accepted, 43);
    QVERIFY(std::abs(v.zoom - std::pow(0.9, 43)) < 1e-12);
}

void TestCanvasRules::zoom_keeps_anchor()
{
    ViewTransform v{1.3, 40, -25};
    const Point pointer{321, 187};
    // Taken once before the loop, so drift that adds up over the four steps would show.
    const Point before = v.screen_to_world(pointer.x, pointer.y);
    for (bool up : {true, true, false, true}) {
        // The zoom stays between 1.3 and 1.58 here, well within the limits, so the returned
        // optional holds a value and may be dereferenced.
        v = *wheel_zoom_step(v, up, pointer);
        const Point after = v.screen_to_world(pointer.x, pointer.y);
        QVERIFY(std::abs(after.x - before.x) < 1e-9);
        QVERIFY(std::abs(after.y - before.y) < 1e-9);
    }
}

void TestCanvasRules::fit()
{
    const auto v = fit_view(1000, 800, 2000, 1000);
    QVERIFY(v);
    // The width is the tighter side: 1000 / 2000 = 0.5, of which 95 % is used. The content then
    // measures 950 x 475 pixels, and half of the space left over gives the offsets 25 and 162.5.
    QCOMPARE(v->zoom, 0.475);
    QCOMPARE(v->offset_x, 25.0);
    QCOMPARE(v->offset_y, 162.5);
    // A view of 49 pixels in either direction gives no transform at all.
    QVERIFY(!fit_view(49, 800, 2000, 1000));
    QVERIFY(!fit_view(800, 49, 2000, 1000));
}

void TestCanvasRules::scale_bar()
{
    // 0.01 m per unit at zoom 1: 100 pixels per metre, so the bar is 2 m in four divisions.
    const auto g = scale_bar_geometry(0.01, 1.0, 600);
    QVERIFY(g);
    QCOMPARE(g->length_m, 2.0);
    QCOMPARE(g->division_m, 0.5);
    QCOMPARE(g->bar.x1, 20.0);
    QCOMPARE(g->bar.x2, 220.0);
    QCOMPARE(g->bar.y1, 570.0);
    // Four divisions need five ticks, 200 / 4 = 50 pixels apart. The two end ticks reach 14 pixels
    // above and below the bar, the inner ones 10.
    QCOMPARE(g->ticks.size(), std::size_t(5));
    for (int i = 0; i <= 4; ++i) {
        QCOMPARE(g->ticks[i].x1, 20.0 + 50 * i);
        const double h = (i == 0 || i == 4) ? 14 : 10;
        QCOMPARE(g->ticks[i].y1, 570 - h);
        QCOMPARE(g->ticks[i].y2, 570 + h);
    }
    // The division text sits at the end of the first division (20 + 50), and the length text 10
    // pixels past the end of the bar.
    QCOMPARE(g->division_text.x, 70.0);
    QCOMPARE(g->division_text.y, 585.0);
    QCOMPARE(g->length_text.x, 230.0);
    // Without a positive scale or zoom there is no pixel size to work from, so no bar is returned.
    QVERIFY(!scale_bar_geometry(0.0, 1.0, 600));
    QVERIFY(!scale_bar_geometry(0.01, 0.0, 600));
}

// The expected length is the largest of the series 1, 2, 5, 10 and so on that spans at most 200
// pixels. At 201 pixels per metre 1 m no longer fits, so the bar drops to 0.5 m. Lengths starting
// with 2 get four divisions, the others five, which keeps the divisions round as well.
void TestCanvasRules::scale_bar_length_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("divisions");
    QTest::newRow("100 px/m") << 0.01 << 1.0 << 2.0 << 4;
    QTest::newRow("exactly 200 px") << 0.01 << 2.0 << 1.0 << 5;
    QTest::newRow("just over 200 px") << 0.01 << 2.01 << 0.5 << 5;
    QTest::newRow("zoomed out") << 0.01 << 0.1 << 20.0 << 4;
    QTest::newRow("far out") << 0.02 << 0.01 << 200.0 << 4;
    QTest::newRow("fine scale, close in") << 0.001 << 5.0 << 0.02 << 4;
    QTest::newRow("40 px/m") << 0.025 << 1.0 << 5.0 << 5;
    QTest::newRow("12.7 px/m") << 0.0254 / 0.3226 << 1.0 << 10.0 << 5;
}

void TestCanvasRules::scale_bar_length()
{
    QFETCH(double, scale);
    QFETCH(double, zoom);
    QFETCH(double, length);
    QFETCH(int, divisions);
    // Qualified because the test slot of the same name hides the free function.
    const ScaleBarLength l = veltrac::scale_bar_length(scale, zoom);
    QCOMPARE(l.length_m, length);
    QCOMPARE(l.divisions, divisions);
    const double px = l.length_m / scale * zoom;
    // Neighbouring lengths differ by a factor of 2.5 at most. As the next one up would exceed 200
    // pixels, the chosen one cannot be shorter than 80.
    QVERIFY2(px >= 80 && px <= 200, qPrintable(QString::number(px)));
}

// Bars of drawings in small units read as plain decimals in a unit that suits the bar: at
// 0.0001 m per drawing unit a few pixels span fractions of a millimetre.
void TestCanvasRules::scale_bar_labels_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("division");
    QTest::addColumn<QString>("length");
    QTest::newRow("metres") << 0.01 << 1.0 << "0.5 m" << "2 m";
    QTest::newRow("one metre") << 0.01 << 2.0 << "0.2 m" << "1 m";
    // Both labels share the unit chosen for the whole bar, so the division reads 0.5 km and not
    // 500 m.
    QTest::newRow("kilometres") << 10.0 << 1.0 << "0.5 km" << "2 km";
    QTest::newRow("hundreds of metres") << 2.0 << 1.0 << "50 m" << "200 m";
    QTest::newRow("centimetres") << 0.001 << 5.0 << "0.5 cm" << "2 cm";
    QTest::newRow("millimetres") << 0.0001 << 5.0 << "0.5 mm" << "2 mm";
    QTest::newRow("half a millimetre") << 0.0001 << 40.0 << "0.1 mm" << "0.5 mm";
    QTest::newRow("microns") << 1e-7 << 4.0 << "0.001 mm" << "0.005 mm";
    QTest::newRow("tiny units, zoomed in") << 1e-9 << 2.0 << "0.00002 mm" << "0.0001 mm";
}

void TestCanvasRules::scale_bar_labels()
{
    QFETCH(double, scale);
    QFETCH(double, zoom);
    QFETCH(QString, division);
    QFETCH(QString, length);
    const auto g = scale_bar_geometry(scale, zoom, 600);
    QVERIFY(g);
    QCOMPARE(g->division_label, division);
    QCOMPARE(g->length_label, length);
    // An "e" would betray exponent notation such as 2e-05, which the smallest rows would otherwise
    // invite.
    for (const QString& text : {g->division_label, g->length_label})
        QVERIFY2(!text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char(',')), qPrintable(text));
}

void TestCanvasRules::area_data()
{
    QTest::addColumn<PointList>("points");
    QTest::addColumn<double>("area");
    // The gap is passed over and its neighbours are joined, so the square still closes. Going
    // round the other way, as in the clockwise row, must not make the area negative.
    QTest::newRow("unit square with gap")
        << PointList{Point{0, 0}, Point{1, 0}, std::nullopt, Point{1, 1}, Point{0, 1}} << 1.0;
    QTest::newRow("two points") << PointList{Point{0, 0}, Point{5, 5}} << 0.0;
    QTest::newRow("clockwise") << PointList{Point{0, 0}, Point{0, 2}, Point{3, 2}, Point{3, 0}}
                               << 6.0;
    QTest::newRow("triangle") << PointList{Point{0, 0}, Point{4, 0}, Point{0, 3}} << 6.0;
}

void TestCanvasRules::area()
{
    QFETCH(PointList, points);
    QFETCH(double, area);
    QCOMPARE(polygon_area(points), area);
}

void TestCanvasRules::segment_labels()
{
    Geometry g;
    g.type = QStringLiteral("polygon");
    g.points = {Point{0, 0}, Point{325, 0}, Point{325, 100}};
    auto labels = segment_length_labels(g, 0.01);
    QCOMPARE(labels.size(), std::size_t(3)); // closing segment included
    QCOMPARE(labels[0].text, QStringLiteral("3.25 m"));
    QCOMPARE(labels[0].mid, (Point{162.5, 0}));

    g.type = QStringLiteral("polyline");
    g.points = {Point{0, 0}, Point{100, 0}, std::nullopt, Point{0, 50}, Point{0, 150}};
    labels = segment_length_labels(g, 0.01);
    // Five entries make four neighbouring pairs, two of which touch the gap. A polyline gets no
    // closing segment, and no area label either.
    QCOMPARE(labels.size(), std::size_t(2)); // the segments touching the gap are skipped
    QCOMPARE(labels[1].text, QStringLiteral("1.00 m"));
    QVERIFY(!area_label_text(g, 0.01));

    g.type = QStringLiteral("polygon");
    g.points = {Point{0, 0}, Point{100, 0}, Point{100, 125}, Point{0, 125}};
    // Areas take the scale squared: 12,500 square units times 0.1 x 0.1.
    QCOMPARE(*area_label_text(g, 0.1), QStringLiteral("125.0 m²"));
}

void TestCanvasRules::label_formats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("area");
    QTest::newRow("plain") << 12.5 << "12.50 m" << "12.5 m²";
    // 0.125 is exact in binary, so it is a true tie at two decimals and goes to the even digit 2.
    QTest::newRow("tie to even") << 0.125 << "0.12 m" << "0.1 m²";
    QTest::newRow("binary above") << 2.675 << "2.67 m" << "2.7 m²"; // 2.675 is 2.67499...
    QTest::newRow("zero") << 0.0 << "0.00 m" << "0.0 m²";
}

void TestCanvasRules::label_formats()
{
    QFETCH(double, value);
    QFETCH(QString, length);
    QFETCH(QString, area);
    QCOMPARE(format_length_m(value), length);
    QCOMPARE(format_area_m2(value), area);
}

void TestCanvasRules::colours()
{
    Surface s;
    s.kind = SurfaceKind::PontThermique;
    s.xml_type = QStringLiteral("NoSuchType");
    QCOMPARE(surface_color(s), QStringLiteral("#999999"));
    // The type is still unknown, so the new colour comes from the code and class set here.
    s.code = QStringLiteral("PCl-0");
    s.cecb_class = QStringLiteral("ThermalBridgeLinear");
    QCOMPARE(surface_color(s), QStringLiteral("#49B3DA"));
    s = Surface{};
    s.kind = SurfaceKind::SRE;
    s.xml_type.reset();
    QCOMPARE(surface_color(s), QStringLiteral("#7A00CC"));
    // With the catalogue, a pair it holds takes the catalogue's colour.
    for (const CecbRow& row : CECB_MAP_XML()) {
        Surface c;
        c.kind = *kind_from_value(row.kind);
        c.xml_type = row.xml_type;
        if (!row.color.isEmpty())
            QCOMPARE(surface_color(c), row.color);
    }
}

QTEST_GUILESS_MAIN(TestCanvasRules)
#include "tst_canvas_rules.moc"
