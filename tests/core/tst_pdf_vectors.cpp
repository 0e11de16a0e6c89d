// Line work of PDF pages: segments where the page picture draws its lines (page rotation and
// box included), curves flattened onto the curve, no segments for a picture-only page, clutter
// left out, the stored form read back exactly.

#include "pdf_test_file.h"
#include "pdf_vectors.h"
#include "poppler.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace veltrac;
using veltrac::test::make_test_pdf;
using veltrac::test::PdfTestPage;

namespace {

// A side of 200 points makes 333.3 pixels, given as 334, and one of 100 makes 166.7, given as 167:
// a part pixel at the page's edge counts whole.
constexpr double K = 120.0 / 72.0; // pixels per point at the import's dpi

// 2-point lines: a rectangle, a line on a page turned by /Rotate 90, a Bézier curve on a page
// with a crop box, a picture alone, and clutter (hatch strokes, a filled glyph) beside one line.
QByteArray sample_pdf()
{
    // The tests name these pages by number, 1 to 5 in the order added, so a new page goes at the
    // end. Page contents use PDF user space: points, with y counted upwards.
    QList<PdfTestPage> pages;
    pages << PdfTestPage{"0 0 200 100", "",
                         "2 w 10 10 100 50 re S\nBT /F1 10 Tf 20 80 Td (Echelle 1:100) Tj ET"};
    pages << PdfTestPage{"0 0 200 100", "/Rotate 90",
                         "2 w 20 20 m 150 20 l S\nBT /F1 8 Tf 30 60 Td (1) Tj ( : ) Tj (50) Tj ET"};
    pages << PdfTestPage{"0 0 200 100", "/CropBox [50 0 200 100]",
                         "1 w 10 10 m 10 90 190 90 190 10 c S"};
    pages << PdfTestPage{"0 0 200 100", "",
                         "q 100 0 0 50 20 20 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x00\x80\xff\x40 EI Q"};
    QByteArray clutter = "0.5 w ";
    for (int i = 0; i < 10; ++i)
        clutter += QByteArray::number(20 + 5 * i) + " 20 m " + QByteArray::number(30 + 5 * i)
                   + " 40 l ";
    clutter += "S\n150 50 m 150 55 155 58 158 54 c 160 50 155 46 150 50 c f\n"
               "2 w 20 80 m 180 80 l S";
    pages << PdfTestPage{"0 0 200 100", "", clutter};
    return make_test_pdf(pages);
}

// Distance to the segment, not to its endless line: `t` is the foot of the perpendicular, held to
// 0..1 so that a point past an end is measured to that end. For 0,0 - 10,0 and the point 13,4, t =
// 1.3 becomes 1 and the distance is 5. A segment of no length has t = 0, which also avoids a
// division by zero.
double dist_point_segment(double px, double py, const LineSegment& s)
{
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

// Direction does not matter: a segment matches in either order of its ends. `tol` bounds each
// coordinate on its own.
bool same_segment(const LineSegment& s, double x1, double y1, double x2, double y2, double tol)
{
    auto near = [tol](double a, double b) { return std::abs(a - b) <= tol; };
    return (near(s.x1, x1) && near(s.y1, y1) && near(s.x2, x2) && near(s.y2, y2))
           || (near(s.x1, x2) && near(s.y1, y2) && near(s.x2, x1) && near(s.y2, y1));
}

// Centre of the dark ink across an axis-aligned line of the picture at (x, y), measured along
// the other axis: where the picture draws it.
double ink_centre(const QImage& img, double x, double y, bool horizontal)
{
    double sum = 0, weight = 0;
    for (int d = -8; d <= 8; ++d) {
        const int px = horizontal ? int(x) : int(std::floor(x)) + d;
        const int py = horizontal ? int(std::floor(y)) + d : int(y);
        if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
            continue;
        const double ink = 255 - qGray(img.pixel(px, py));
        sum += ink * ((horizontal ? py : px) + 0.5);
        weight += ink;
    }
    // Without ink the result is NAN, which fails the caller's `<= 0.5` test, so a line the picture
    // lacks is noticed.
    return weight > 0 ? sum / weight : NAN;
}

} // namespace

class TestPdfVectors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void matches_rendered_picture();
    void curve_flattened_onto_curve();
    void page_limit();
    void refused_pdf();
    void stored_form_round_trip();
    void stored_form_refuses_damage_data();
    void stored_form_refuses_damage();
    void rotation_follows_picture();

private:
    QTemporaryDir dir_;
    // One file, written by initTestCase() and only read after that, so the tests do not depend on
    // each other's order.
    QString path_;
};

void TestPdfVectors::initTestCase()
{
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("sample.pdf"));
    QFile f(path_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(sample_pdf());
}

void TestPdfVectors::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<QList<double>>>("expected"); // x1 y1 x2 y2 in pixels
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("text");
    // PDF counts y from the bottom, pictures from the top, so y is taken from the page height:
    // user y 10 shows at (100 - 10) × K = 150 pixels.
    const double h = 100;
    QTest::newRow("rectangle")
        << 1
        << QList<QList<double>>{{10 * K, (h - 10) * K, 110 * K, (h - 10) * K},
                                {110 * K, (h - 10) * K, 110 * K, (h - 60) * K},
                                {110 * K, (h - 60) * K, 10 * K, (h - 60) * K},
                                {10 * K, (h - 60) * K, 10 * K, (h - 10) * K}}
        << 334 << 167 << "Echelle 1:100";
    // Turned a quarter clockwise: a user point (x, y) shows at (y, x).
    QTest::newRow("rotated page") << 2 << QList<QList<double>>{{20 * K, 20 * K, 20 * K, 150 * K}}
                                  << 167 << 334 << "1 : 50";
    QTest::newRow("picture only") << 4 << QList<QList<double>>{} << 334 << 167 << "";
    // Only the 2-point line remains: the hatch and the filled outline yield no segment. User y 80
    // shows at 20 × K = 33.3.
    QTest::newRow("clutter left out")
        << 5 << QList<QList<double>>{{20 * K, 20 * K, 180 * K, 20 * K}} << 334 << 167 << "";
}

void TestPdfVectors::pages()
{
    QFETCH(int, page);
    QFETCH(QList<QList<double>>, expected);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, text);
    QString error;
    const auto v = extract_pdf_page_vectors(path_, page, {}, &error);
    QVERIFY2(v, qPrintable(error));
    QCOMPARE(v->width_px, width);
    QCOMPARE(v->height_px, height);
    QCOMPARE(v->over_limit, false);
    // Equal counts together with a match for each expected line leave no room for a stray segment,
    // as the expected lines lie far more than the tolerance apart.
    QCOMPARE(int(v->segments.size()), int(expected.size()));
    for (const auto& e : expected) {
        bool found = false;
        for (const LineSegment& s : v->segments)
            found = found || same_segment(s, e[0], e[1], e[2], e[3], 0.5);
        QVERIFY2(found, qPrintable(QStringLiteral("no segment %1,%2 - %3,%4")
                                       .arg(e[0]).arg(e[1]).arg(e[2]).arg(e[3])));
    }
    QVERIFY2(v->text.contains(text), qPrintable(v->text));
}

void TestPdfVectors::matches_rendered_picture()
{
    QString error;
    if (poppler_tool(QStringLiteral("pdftocairo"), &error).isEmpty())
        QSKIP("pdftocairo not installed");
    // Pages 1, 2 and 5 give straight lines along the axes, which ink_centre() needs; page 3 is a
    // curve and page 4 has no line.
    for (int page : {1, 2, 5}) {
        const auto png = render_pdf_page_png(path_, page, 120, &error);
        QVERIFY2(png, qPrintable(error));
        const QImage img = QImage::fromData(*png);
        const auto v = extract_pdf_page_vectors(path_, page, {}, &error);
        QVERIFY2(v, qPrintable(error));
        QCOMPARE(img.size(), QSize(v->width_px, v->height_px));
        for (const LineSegment& s : v->segments) {
            const bool horizontal = std::abs(s.y2 - s.y1) < 0.01;
            QVERIFY(horizontal || std::abs(s.x2 - s.x1) < 0.01);
            // Measured at the middle, where the crossing sides of the rectangle are too far off to
            // add ink: its shorter side is 83 pixels and the window reaches 8 each way.
            const double mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
            const double c = ink_centre(img, mx, my, horizontal);
            QVERIFY2(std::abs(c - (horizontal ? my : mx)) <= 0.5,
                     qPrintable(QStringLiteral("page %1: line at %2, ink at %3")
                                    .arg(page).arg(horizontal ? my : mx).arg(c)));
        }
    }
}

void TestPdfVectors::curve_flattened_onto_curve()
{
    QString error;
    const auto v = extract_pdf_page_vectors(path_, 3, {}, &error);
    QVERIFY2(v, qPrintable(error));
    // The media box is drawn whole, the crop box notwithstanding, as the pictures are.
    QCOMPARE(v->width_px, 334);
    QVERIFY(v->segments.size() >= 8);
    auto curve = [](double t) {
        // The cubic Bézier formula with the four control points of page 3 in sample_pdf(): the two
        // have to change together. At t = 0.5 it gives x = 100, y = 70, shown at 166.7, 50.
        const double u = 1 - t;
        const double x = u * u * u * 10 + 3 * u * u * t * 10 + 3 * u * t * t * 190 + t * t * t * 190;
        const double y = u * u * u * 10 + 3 * u * u * t * 90 + 3 * u * t * t * 90 + t * t * t * 10;
        return std::pair{x * K, (100 - y) * K};
    };
    // Every point of the curve lies within half a pixel of the flattened line, and back.
    for (int i = 0; i <= 400; ++i) {
        const auto [x, y] = curve(i / 400.0);
        double best = INFINITY;
        for (const LineSegment& s : v->segments)
            best = std::min(best, dist_point_segment(x, y, s));
        QVERIFY2(best <= 0.5, qPrintable(QString::number(best)));
    }
    // The way back catches segments that stray from the curve, which the first loop lets pass as
    // it looks only for the nearest one.
    for (const LineSegment& s : v->segments)
        for (double f : {0.0, 0.5, 1.0}) {
            const double px = s.x1 + f * (s.x2 - s.x1), py = s.y1 + f * (s.y2 - s.y1);
            double best = INFINITY;
            // Sampled finer than before, since here the distance is to the nearest sample and not
            // to a line: neighbours are at most 0.23 pixels apart, well within the half pixel
            // allowed.
            for (int i = 0; i <= 2000; ++i) {
                const auto [x, y] = curve(i / 2000.0);
                best = std::min(best, std::hypot(px - x, py - y));
            }
            QVERIFY2(best <= 0.5, qPrintable(QString::number(best)));
        }
}

void TestPdfVectors::page_limit()
{
    PdfVectorOptions options;
    // Page 1 has four segments. A limit of 3 gives an empty list with `over_limit` set, not the
    // first three, and is no error; a limit equal to the count still passes.
    options.max_segments = 3;
    QString error;
    const auto v = extract_pdf_page_vectors(path_, 1, options, &error);
    QVERIFY2(v, qPrintable(error));
    QVERIFY(v->over_limit);
    QVERIFY(v->segments.empty());
    options.max_segments = 4;
    const auto w = extract_pdf_page_vectors(path_, 1, options, &error);
    QVERIFY(!w->over_limit);
    QCOMPARE(int(w->segments.size()), 4);
}

void TestPdfVectors::refused_pdf()
{
    QString error;
    QVERIFY(!extract_pdf_page_vectors(QByteArray("%PDF-1.4\nnot really"), 1, {}, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!extract_pdf_page_vectors(sample_pdf(), 9, {}, &error));
    QVERIFY(error.contains(QLatin1String("no page 9")));
    error.clear();
    QVERIFY(!extract_pdf_page_vectors(dir_.filePath(QStringLiteral("missing.pdf")), 1, {}, &error));
    QVERIFY(!error.isEmpty());
    // From bytes the same as from the file.
    const auto a = extract_pdf_page_vectors(sample_pdf(), 1, {}, &error);
    const auto b = extract_pdf_page_vectors(path_, 1, {}, &error);
    QVERIFY(a && b);
    QVERIFY(a->segments == b->segments);
}

void TestPdfVectors::stored_form_round_trip()
{
    const LineSegments segments = {{0.f, -0.f, 1e-30f, 3.5f},
                                   {1234.5678f, 9.87654e6f, -1.f, 0.1f},
                                   {2.f, 2.f, 2.f, 2.f}};
    const QByteArray text = encode_line_segments(segments);
    QVERIFY(!text.isEmpty());
    const auto back = decode_line_segments(text);
    QVERIFY(back);
    QCOMPARE(back->size(), segments.size());
    // Compared by bytes since == takes -0 and 0 as equal; the sizes are compared first so that
    // memcmp stays within both lists.
    QCOMPARE(std::memcmp(back->data(), segments.data(), segments.size() * sizeof(LineSegment)), 0);
    QVERIFY(encode_line_segments({}).isEmpty());
    QVERIFY(decode_line_segments({}) && decode_line_segments({})->empty());
}

void TestPdfVectors::stored_form_refuses_damage_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray good = encode_line_segments({{1, 2, 3, 4}});
    QByteArray raw12(12, '\0');
    QByteArray nan(16, '\0');
    const float q = NAN;
    std::memcpy(nan.data(), &q, 4);
    // Each row gets one step further through decoding: the Base64 text, the compressed data, its
    // completeness, a length in whole segments of 16 bytes (12 are three floats), then finite
    // numbers.
    QTest::newRow("not base64") << QByteArray("@@@@");
    QTest::newRow("not compressed") << QByteArray("AAAAEAAAAAAAAAAA").toBase64();
    QTest::newRow("truncated") << good.left(good.size() - 8);
    QTest::newRow("not quadruples") << qCompress(raw12).toBase64();
    QTest::newRow("not finite") << qCompress(nan).toBase64();
}

void TestPdfVectors::stored_form_refuses_damage()
{
    QFETCH(QByteArray, text);
    QVERIFY(!decode_line_segments(text));
}

void TestPdfVectors::rotation_follows_picture()
{
    // A picture 40 × 20 turned counter-clockwise, as the sheet shows it: its top-right corner
    // comes to the top-left.
    const LineSegments s = {{40, 0, 0, 20}};
    // The size given is that of the picture before the turn. By 90 a point x,y goes to y,40 - x,
    // so 40,0 comes to 0,0 and 0,20 to 20,40; by 180 it goes to 40 - x,20 - y and by 270 to 20 -
    // y,x. The two ends keep their order.
    QVERIFY(rotate_line_segments(s, 40, 20, 0) == s);
    // The inner parentheses keep the macro from splitting its argument at the commas within the
    // braces.
    QVERIFY((rotate_line_segments(s, 40, 20, 90) == LineSegments{{0, 0, 20, 40}}));
    QVERIFY((rotate_line_segments(s, 40, 20, 180) == LineSegments{{0, 20, 40, 0}}));
    QVERIFY((rotate_line_segments(s, 40, 20, 270) == LineSegments{{20, 40, 0, 0}}));
}

QTEST_GUILESS_MAIN(TestPdfVectors)
#include "tst_pdf_vectors.moc"
