// DXF reading: every fixture drawing gives the entity counts of its model space (block content
// included), each kind of curve and block reference the expected points, units and layers come
// from the file, and damaged or hostile input gives a message instead of a crash.

#include "dxf_reader.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace veltrac;

class TestDxfReader : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void small_drawing();
    void entities_data();
    void entities();
    void blocks();
    void texts_data();
    void texts();
    void units_data();
    void units();
    void layers();
    void refusals_data();
    void refusals();
    void damaged_data();
    void damaged();
    void refusals_in_each_language_data();
    void refusals_in_each_language();
    void random_corruption();
    void missing_file();
    void point_storage_data();
    void point_storage();
};

void TestDxfReader::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("polylines");
    QTest::addColumn<int>("vertices"); // of the straight polylines
    QTest::addColumn<int>("curves");
    // Counts as ezdxf gives them with every block reference and dimension exploded: lines,
    // LWPOLYLINE + POLYLINE (the bulged ones become curves), ARC + CIRCLE + ELLIPSE + bulged.
    QTest::newRow("R2000 lines") << "barcelona_pavilion_plans_R2000.dxf" << 1808 << 0 << 0 << 271;
    QTest::newRow("lwpolyline") << "room_grundriss_R2007_lwpolyline.dxf" << 0 << 35 << 164 << 0;
    // 1489 + 54 polylines of which 817 bulged; 1256 + 3365 + 169 + 817 curves.
    QTest::newRow("utf8 layers") << "electrical_floorplan_R2013_chinese_layers.dxf" << 4652 << 726
                                 << 2773 << 5607;
    QTest::newRow("binary") << "doors_windows_binary_R2018.dxf" << 1521 << 956 << 2940 << 73;
    // Face records of a polyface mesh carry no location; 314 polylines, 4 of them bulged.
    QTest::newRow("R12 vertex") << "sample_R12_polyline_vertex.dxf" << 1295 << 310 << 1071 << 22;
    QTest::newRow("R2007 polyline") << "house_site_plan_R2007_polyline.dxf" << 0 << 8 << 44 << 0;
    QTest::newRow("cp1252 layer") << "R12_cp1252_nonascii_layer.dxf" << 2 << 0 << 0 << 0;
    QTest::newRow("circles only") << "circles_arcs_only_R2010.dxf" << 0 << 0 << 0 << 3;
}

void TestDxfReader::fixtures()
{
    QFETCH(QString, file);
    QFETCH(int, lines);
    QFETCH(int, polylines);
    QFETCH(int, vertices);
    QFETCH(int, curves);
    const QString path = QStringLiteral(VELTRAC_SHARED_FIXTURES "/dxf/") + file;
    if (!QFile::exists(path))
        QSKIP("shared fixtures not available");
    QString error;
    const auto records = read_dxf_file(path, &error);
    QVERIFY2(records, qPrintable(error));
    int l = 0, p = 0, v = 0, c = 0;
    for (const auto& r : *records) {
        if (r.type == DxfRecord::Type::Line) {
            ++l;
            QCOMPARE(r.points.size(), std::size_t(2));
        } else if (r.type == DxfRecord::Type::Polyline) {
            ++p;
            v += int(r.points.size());
        } else {
            ++c;
        }
    }
    QCOMPARE(l, lines);
    QCOMPARE(p, polylines);
    QCOMPARE(v, vertices);
    QCOMPARE(c, curves);
}

static QByteArray small_dxf()
{
    return QByteArray("0\nSECTION\n2\nENTITIES\n"
                      "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n0.0\n"
                      "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n1\n10\n1\n20\n2\n10\n3\n20\n4\n42\n0.5\n"
                      "10\n5\n20\n6\n"
                      "0\nLINE\n8\n0\n67\n1\n10\n9\n20\n9\n11\n8\n21\n8\n"
                      "0\nCIRCLE\n8\n0\n10\n1\n20\n1\n40\n3\n"
                      "0\nENDSEC\n0\nEOF\n");
}

void TestDxfReader::small_drawing()
{
    QString error;
    const auto records = read_dxf_bytes(small_dxf(), &error);
    QVERIFY2(records, qPrintable(error));
    // The paper-space line is not part of the sheet.
    QCOMPARE(records->size(), std::size_t(3));
    QCOMPARE(dxf_record_type_name((*records)[0]), QStringLiteral("line"));
    QCOMPARE((*records)[0].points[1], (Point{100, 50}));
    // The closed polyline with one bulged segment: its three vertices are its corners.
    const DxfRecord& poly = (*records)[1];
    QCOMPARE(dxf_record_type_name(poly), QStringLiteral("curve"));
    QVERIFY(poly.closed);
    QCOMPARE(poly.corners.size(), std::size_t(3));
    QCOMPARE(poly.points[poly.corners[2]], (Point{5, 6}));
    QVERIFY(poly.points.size() > 3);
    QCOMPARE(dxf_record_type_name((*records)[2]), QStringLiteral("curve"));
    QVERIFY((*records)[2].closed);
}

namespace {

const DxfDrawing& entities_drawing()
{
    static const DxfDrawing drawing = [] {
        QString error;
        auto d = read_dxf_drawing_file(QStringLiteral(VELTRAC_TEST_DATA "/dxf/entities.dxf"),
                                       &error);
        if (!d)
            qFatal("entities.dxf: %s", qPrintable(error));
        return std::move(*d);
    }();
    return drawing;
}

std::vector<const DxfRecord*> on_layer(const DxfDrawing& d, const QString& name)
{
    std::vector<const DxfRecord*> out;
    for (const DxfRecord& r : d.records)
        if (d.layers[std::size_t(r.layer)].name == name)
            out.push_back(&r);
    return out;
}

bool near(Point a, Point b, double tolerance = 1e-6)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

QString text_of(Point p)
{
    return QStringLiteral("(%1, %2)").arg(p.x, 0, 'g', 12).arg(p.y, 0, 'g', 12);
}

// Block transform of the "blocks" case: frame at (1000, 0), x scale -1, rotated 30 degrees.
Point through_frame(Point p)
{
    const double a = 30 * M_PI / 180;
    const double x = -p.x, y = p.y;
    return {1000 + x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
}

// The door inside the frame: at (5, 0), rotated 90 degrees.
Point through_door(Point p)
{
    return through_frame({5 - p.y, p.x});
}

} // namespace

void TestDxfReader::entities_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<int>("type"); // DxfRecord::Type
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QList<QPointF>>("ends");     // first and last point, when open
    QTest::addColumn<QList<QPointF>>("corners");  // points listed as corners
    QTest::addColumn<QList<QPointF>>("on_curve"); // points the flattening passes near
    QTest::addColumn<QPointF>("centre");          // of an arc, circle or ellipse
    QTest::addColumn<QPointF>("radii");           // x and y radius about it; 0: none
    using L = QList<QPointF>;
    const int curve = int(DxfRecord::Type::Curve);
    QTest::newRow("bulge") << "bulge" << curve << false << L{{0, 0}, {100, 50}}
                           << L{{0, 0}, {100, 0}, {100, 50}} << L{{50, -50}} << QPointF(50, 0)
                           << QPointF(0, 0);
    QTest::newRow("arc") << "arc" << curve << false << L{{230, 0}, {200, 30}}
                         << L{{230, 0}, {200, 30}} << L{} << QPointF(200, 0) << QPointF(30, 30);
    // Seen from below the drawing's x axis is reversed: centre (-200, 100), running clockwise.
    QTest::newRow("arc seen from below") << "arc_below" << curve << false
                                         << L{{-230, 100}, {-200, 130}}
                                         << L{{-230, 100}, {-200, 130}} << L{}
                                         << QPointF(-200, 100) << QPointF(30, 30);
    QTest::newRow("circle") << "circle" << curve << true << L{} << L{} << L{{320, 0}, {280, 0}}
                            << QPointF(300, 0) << QPointF(20, 20);
    QTest::newRow("ellipse") << "ellipse" << curve << true << L{} << L{}
                             << L{{440, 0}, {400, 20}, {360, 0}, {400, -20}} << QPointF(400, 0)
                             << QPointF(40, 20);
    // A clamped cubic through its end control points; its middle is the Bezier midpoint.
    QTest::newRow("spline") << "spline" << curve << false << L{{500, 0}, {560, 0}}
                            << L{{500, 0}, {560, 0}} << L{{530, 0}} << QPointF() << QPointF();
    QTest::newRow("closed polyline")
        << "closed" << int(DxfRecord::Type::Polyline) << true << L{{0, 200}, {0, 250}} << L{}
        << L{} << QPointF() << QPointF();
}

void TestDxfReader::entities()
{
    QFETCH(QString, layer);
    QFETCH(int, type);
    QFETCH(bool, closed);
    QFETCH(QList<QPointF>, ends);
    QFETCH(QList<QPointF>, corners);
    QFETCH(QList<QPointF>, on_curve);
    QFETCH(QPointF, centre);
    QFETCH(QPointF, radii);
    const auto records = on_layer(entities_drawing(), layer);
    QCOMPARE(records.size(), std::size_t(1));
    const DxfRecord& r = *records.front();
    QCOMPARE(int(r.type), type);
    QCOMPARE(r.closed, closed);
    auto pt = [](QPointF q) { return Point{q.x(), q.y()}; };
    if (!ends.isEmpty()) {
        QVERIFY2(near(r.points.front(), pt(ends[0])), qPrintable(text_of(r.points.front())));
        QVERIFY2(near(r.points.back(), pt(ends[1])), qPrintable(text_of(r.points.back())));
    }
    QCOMPARE(r.corners.size(), std::size_t(corners.size()));
    for (int i = 0; i < corners.size(); ++i)
        QVERIFY(near(r.points[r.corners[std::size_t(i)]], pt(corners[i])));
    // Flattened finely: every listed point lies within a 1/1000 of the size of a point made.
    for (const QPointF& q : on_curve) {
        double best = 1e300;
        for (const Point& p : r.points)
            best = std::min(best, std::hypot(p.x - q.x(), p.y - q.y()));
        QVERIFY2(best < 0.5, qPrintable(text_of(pt(q)) + QString::number(best)));
    }
    if (radii.x() > 0) {
        QVERIFY(r.points.size() >= 32);
        for (const Point& p : r.points) {
            const double u = (p.x - centre.x()) / radii.x(), v = (p.y - centre.y()) / radii.y();
            QVERIFY2(std::abs(u * u + v * v - 1) < 1e-9, qPrintable(text_of(p)));
        }
    }
}

// Block content is placed by every reference: nested, mirrored, rotated, and in arrays; the
// blocks of a dimension are drawn where they lie; layer 0 content takes the reference's layer.
void TestDxfReader::blocks()
{
    const DxfDrawing& d = entities_drawing();
    const auto frame = on_layer(d, QStringLiteral("blocks"));
    QCOMPARE(frame.size(), std::size_t(3));
    std::vector<std::pair<Point, Point>> want = {
        {through_frame({0, 0}), through_frame({0, 5})},
        {through_door({0, 0}), through_door({10, 0})},
        {through_door({10, 0}), through_door({0, 10})}}; // the door's arc, 0 to 90 degrees
    for (const auto& [a, b] : want) {
        bool found = false;
        for (const DxfRecord* r : frame)
            found = found || (near(r->points.front(), a) && near(r->points.back(), b));
        QVERIFY2(found, qPrintable(text_of(a) + " - " + text_of(b)));
    }
    const auto posts = on_layer(d, QStringLiteral("array"));
    QCOMPARE(posts.size(), std::size_t(6));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const Point a{50.0 * col, 1000.0 + 30 * row}, b{a.x + 2, a.y};
            bool found = false;
            for (const DxfRecord* r : posts)
                found = found || (near(r->points[0], a) && near(r->points[1], b));
            QVERIFY2(found, qPrintable(text_of(a)));
        }
    // The dimension line runs at y = -100 from x = 0 to 100.
    bool dimension_line = false;
    for (const DxfRecord* r : on_layer(d, QStringLiteral("dims")))
        if (r->type == DxfRecord::Type::Line && std::abs(r->points[0].y + 100) < 1e-6
            && std::abs(r->points[1].y + 100) < 1e-6)
            dimension_line = true;
    QVERIFY(dimension_line);
}

// Texts keep their characters (MTEXT formatting and "%%" codes turned into what they show),
// their alignment and their frame, through block references too.
void TestDxfReader::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPointF>("along");
    QTest::addColumn<QPointF>("up");
    QTest::addColumn<int>("halign");
    QTest::addColumn<int>("valign");
    QTest::newRow("centred TEXT") << "Nord" << "texts" << QPointF(0, 700) << QPointF(10, 0)
                                  << QPointF(0, 10) << 1 << 2;
    QTest::newRow("turned TEXT, degree sign")
        << QString::fromUtf8("\u00b0 20") << "texts" << QPointF(100, 700) << QPointF(0, 10)
        << QPointF(-10, 0) << 0 << 0;
    QTest::newRow("MTEXT") << "Salle\nde bain" << "texts" << QPointF(200, 700) << QPointF(5, 0)
                           << QPointF(0, 5) << 1 << 2;
    // Inserted at (0, 800), scaled 2, turned 90 degrees; layer 0 takes the reference's layer.
    QTest::newRow("in a block") << "A" << "texts_block" << QPointF(0, 802) << QPointF(0, 4)
                                << QPointF(-4, 0) << 0 << 0;
}

void TestDxfReader::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, layer);
    QFETCH(QPointF, at);
    QFETCH(QPointF, along);
    QFETCH(QPointF, up);
    QFETCH(int, halign);
    QFETCH(int, valign);
    const DxfDrawing& d = entities_drawing();
    const DxfText* found = nullptr;
    for (const DxfText& t : d.texts)
        if (t.text == text)
            found = &t;
    QVERIFY2(found, qPrintable(text));
    QCOMPARE(d.layers[std::size_t(found->layer)].name, layer);
    auto pt = [](QPointF q) { return Point{q.x(), q.y()}; };
    QVERIFY2(near(found->at, pt(at)), qPrintable(text_of(found->at)));
    QVERIFY2(near(found->along, pt(along)), qPrintable(text_of(found->along)));
    QVERIFY2(near(found->up, pt(up)), qPrintable(text_of(found->up)));
    QCOMPARE(found->halign, halign);
    QCOMPARE(found->valign, valign);
}

void TestDxfReader::units_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<double>("metres");
    auto header = [](int units) {
        return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n"
            + QByteArray::number(units) + "\n0\nENDSEC\n";
    };
    QTest::newRow("mm") << header(4) << 0.001;
    QTest::newRow("cm") << header(5) << 0.01;
    QTest::newRow("m") << header(6) << 1.0;
    QTest::newRow("inch") << header(1) << 0.0254;
    QTest::newRow("unitless") << header(0) << 0.0;
    QTest::newRow("no header") << QByteArray() << 0.0;
}

void TestDxfReader::units()
{
    QFETCH(QByteArray, header);
    QFETCH(double, metres);
    const QByteArray dxf = header
        + "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n0\nEOF\n";
    QString error;
    const auto d = read_dxf_drawing(dxf, &error);
    QVERIFY2(d, qPrintable(error));
    QCOMPARE(d->metres_per_unit.value_or(0.0), metres);
}

// Names, colours and counts of the layers; frozen and off ones start hidden; names of an older
// file in its code page.
void TestDxfReader::layers()
{
    const DxfDrawing& d = entities_drawing();
    QHash<QString, const DxfLayer*> by_name;
    for (const DxfLayer& l : d.layers)
        by_name.insert(l.name, &l);
    QCOMPARE(by_name.value("array")->entities, 6);
    QVERIFY(by_name.value("frozen")->hidden_in_file);
    QVERIFY(by_name.value("off")->hidden_in_file);
    QVERIFY(!by_name.value("arc")->hidden_in_file);

    QByteArray cp1252("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\n"
                      "ANSI_1252\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
                      "0\nLAYER\n2\nFa\xe7" "ade \x80 \\U+00C4\n70\n0\n62\n1\n0\nENDTAB\n0\nENDSEC\n"
                      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nFa\xe7" "ade \x80 \\U+00C4\n10\n0\n20\n0\n"
                      "11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n");
    QString error;
    const auto old = read_dxf_drawing(cp1252, &error);
    QVERIFY2(old, qPrintable(error));
    const DxfLayer& facade = old->layers[std::size_t(old->records.at(0).layer)];
    QCOMPARE(facade.name, QString::fromUtf8("Façade € Ä"));
    QCOMPARE(facade.color, QStringLiteral("#ff0000"));
    QCOMPARE(facade.entities, 1);
}

void TestDxfReader::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray start = "0\nSECTION\n2\nENTITIES\n";
    const QByteArray end = "0\nENDSEC\n0\nEOF\n";
    QFile loop(QStringLiteral(VELTRAC_TEST_DATA "/dxf/self_insert.dxf"));
    QVERIFY(loop.open(QIODevice::ReadOnly));
    QTest::newRow("self-inserting block") << loop.readAll() << "loop";
    QTest::newRow("absurd vertex count")
        << start + "0\nLWPOLYLINE\n8\n0\n90\n999999999\n10\n0\n20\n0\n10\n1\n20\n1\n" + end
        << "999999999";
    QTest::newRow("spline with too few knots")
        << start + "0\nSPLINE\n71\n3\n72\n2\n73\n4\n40\n0\n40\n1\n10\n0\n20\n0\n10\n1\n20\n1\n"
                   "10\n2\n20\n0\n10\n3\n20\n1\n" + end
        << "spline";
    QByteArray deep = "0\nSECTION\n2\nBLOCKS\n";
    for (int i = 0; i < 40; ++i)
        deep += "0\nBLOCK\n2\nB" + QByteArray::number(i) + "\n10\n0\n20\n0\n0\nINSERT\n2\nB"
            + QByteArray::number(i + 1) + "\n10\n1\n20\n0\n0\nENDBLK\n";
    deep += "0\nBLOCK\n2\nB40\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDBLK\n"
            "0\nENDSEC\n" + start + "0\nINSERT\n2\nB0\n10\n0\n20\n0\n" + end;
    QTest::newRow("blocks nested too deep") << deep << "32";
    QTest::newRow("array beyond the budget")
        << "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nP\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n"
           "21\n0\n0\nENDBLK\n0\nENDSEC\n" + start
            + "0\nINSERT\n2\nP\n10\n0\n20\n0\n70\n30000\n71\n30000\n44\n1\n45\n1\n" + end
        << "trop grand";
}

// A drawing that would make the reader trust an announced count, recurse for ever or exhaust
// memory is refused with a message.
void TestDxfReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!read_dxf_drawing(bytes, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestDxfReader::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = small_dxf();
    QTest::newRow("empty") << QByteArray() << "DXF";
    QTest::newRow("png bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "DXF";
    QTest::newRow("text") << QByteArray("hello world\n") << "DXF";
    QTest::newRow("truncated") << good.left(good.size() / 2) << "incomplet";
    QTest::newRow("binary truncated")
        << QByteArray("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENT", 36) << "binaire";
    QTest::newRow("binary bad code")
        << QByteArray("AutoCAD Binary DXF\r\n\x1a\0\x0f\x27xx", 26) << "binaire";
}

void TestDxfReader::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!read_dxf_bytes(bytes, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// The refusals read in the user's language and still name the reason's line, code or count.
void TestDxfReader::refusals_in_each_language_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detail"); // in the message in every language
    const QByteArray start = "0\nSECTION\n2\nENTITIES\n";
    const QByteArray end = "0\nENDSEC\n0\nEOF\n";
    QTest::newRow("not a drawing") << QByteArray("hello world\n") << "";
    QTest::newRow("cut short") << small_dxf().left(60) << "";
    QTest::newRow("group code at line 5")
        << start + "zz\nLINE\n" + end << "5";
    QTest::newRow("number") << start + "0\nLINE\n10\n1,5\n" + end << "1,5";
    QTest::newRow("vertex count")
        << start + "0\nLWPOLYLINE\n90\n77\n10\n0\n20\n0\n" + end << "77";
    QTest::newRow("spline") << start + "0\nSPLINE\n71\n0\n10\n0\n20\n0\n10\n1\n20\n1\n" + end
                            << "";
    QTest::newRow("binary group code")
        << QByteArray("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x0f\x27xx", 36) << "9999";
    QTest::newRow("missing file") << QByteArray() << "no_such.dxf";
}

void TestDxfReader::refusals_in_each_language()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    QString french;
    for (const QString lang : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")}) {
        QString error;
        if (bytes.isEmpty())
            QVERIFY(!read_dxf_drawing_file(QStringLiteral("/nonexistent/no_such.dxf"), &error, {}, lang));
        else
            QVERIFY(!read_dxf_drawing(bytes, &error, {}, lang));
        QVERIFY2(!error.isEmpty() && !error.contains(QLatin1String("dxf_")), qPrintable(error));
        QVERIFY2(error.contains(detail), qPrintable(error));
        if (lang == QLatin1String("fr"))
            french = error;
        else if (!bytes.isEmpty())
            QVERIFY2(error != french && !error.contains(QLatin1String("illisible"))
                         && !error.contains(QLatin1String("fichier")),
                     qPrintable(lang + QLatin1Char(' ') + error));
    }
}

// Flipped and dropped bytes anywhere in a real drawing: either records or a message, never a
// crash or a hang.
void TestDxfReader::random_corruption()
{
    QByteArray base = small_dxf();
    const QString fixture = QStringLiteral(VELTRAC_SHARED_FIXTURES
                                           "/dxf/house_site_plan_R2007_polyline.dxf");
    if (QFile f(fixture); f.open(QIODevice::ReadOnly))
        base = f.readAll();
    QRandomGenerator rng(1234);
    for (int round = 0; round < 200; ++round) {
        QByteArray b = base;
        const int edits = 1 + int(rng.bounded(20));
        for (int i = 0; i < edits; ++i) {
            const int at = int(rng.bounded(b.size()));
            if (rng.bounded(2))
                b[at] = char(rng.bounded(256));
            else
                b.remove(at, 1 + int(rng.bounded(8)));
        }
        QString error;
        const auto r = read_dxf_bytes(b, &error);
        QVERIFY(r || !error.isEmpty());
    }
}

void TestDxfReader::missing_file()
{
    QString error;
    QVERIFY(!read_dxf_file(QStringLiteral("/nonexistent/plan.dxf"), &error));
    QVERIFY(error.contains(QStringLiteral("plan.dxf")));
}


// The records' point storage: a line's two points in place, longer lists on the heap, arcs as
// their parameters. Each kind copies, moves, transforms and walks to the same points.
void TestDxfReader::point_storage_data()
{
    QTest::addColumn<int>("kind"); // 0 list, 1 open arc, 2 closed ellipse
    QTest::addColumn<int>("count");
    QTest::newRow("one point") << 0 << 1;
    QTest::newRow("line, in place") << 0 << 2;
    QTest::newRow("polyline, on the heap") << 0 << 7;
    QTest::newRow("open arc") << 1 << 33;
    QTest::newRow("closed ellipse") << 2 << 128;
}

void TestDxfReader::point_storage()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    // National-grid coordinates: a precision lost to them would show at 1e-6.
    const Point far{2'600'123.25, 1'200'456.5};
    DxfPoints points;
    if (kind == 0) {
        for (int i = 0; i < count; ++i)
            points.push_back({far.x + i * 1.5, far.y - i * i * 0.25});
    } else {
        const bool open = kind == 1;
        const DxfArc arc{far, {30, 0}, {0, open ? 30.0 : 12.0}, 0.5, open ? M_PI / 4 : 2 * M_PI,
                         std::uint32_t(open ? 32 : 128), open};
        points = DxfPoints(arc);
        QVERIFY(points.is_arc());
    }
    QCOMPARE(points.size(), std::size_t(count));
    std::vector<Point> walked(points.begin(), points.end());
    QCOMPARE(walked.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        QVERIFY2(near(walked[std::size_t(i)], points[std::size_t(i)], 1e-9),
                 qPrintable(text_of(walked[std::size_t(i)]) + text_of(points[std::size_t(i)])));
    QCOMPARE(points.front(), walked.front());
    QVERIFY(near(points.back(), walked.back(), 1e-9));

    const DxfPoints copy = points;
    QVERIFY(copy == points);
    DxfPoints assigned{{1, 2}, {3, 4}, {5, 6}};
    assigned = copy;
    QVERIFY(assigned == points);
    DxfPoints moved = std::move(assigned);
    QVERIFY(moved == points);
    QVERIFY(assigned.empty());

    // Mirrored, turned a quarter and moved back near the origin, as a block copy or a sheet's
    // placement does: every point follows exactly.
    moved.transform(0, 1, 1, 0, -far.y, -far.x);
    std::size_t i = 0;
    for (const Point p : moved) {
        const Point q = walked[i++];
        QVERIFY2(near(p, {q.y - far.y, q.x - far.x}, 1e-9), qPrintable(text_of(p)));
    }
    QCOMPARE(i, std::size_t(count));

    // Changed point by point, an arc becomes the list of its points.
    DxfPoints grown = copy;
    grown.push_back({0, 0});
    QVERIFY(!grown.is_arc());
    QCOMPARE(grown.size(), std::size_t(count + 1));
    for (std::size_t k = 0; k < walked.size(); ++k)
        QCOMPARE(grown[k], walked[k]);
    grown.pop_back();
    QVERIFY(grown == copy);
}

QTEST_GUILESS_MAIN(TestDxfReader)
#include "tst_dxf_reader.moc"
