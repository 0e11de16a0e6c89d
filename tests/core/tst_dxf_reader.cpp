// DXF reading: every fixture drawing gives the entity counts of its model space, and damaged
// input gives a message instead of a crash.

#include "dxf_reader.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace veltrac;

class TestDxfReader : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void small_drawing();
    void damaged_data();
    void damaged();
    void random_corruption();
    void missing_file();
};

void TestDxfReader::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("polylines");
    QTest::addColumn<int>("vertices");
    QTest::newRow("R2000 lines") << "barcelona_pavilion_plans_R2000.dxf" << 1808 << 0 << 0;
    QTest::newRow("lwpolyline") << "room_grundriss_R2007_lwpolyline.dxf" << 0 << 35 << 164;
    QTest::newRow("utf8 layers") << "electrical_floorplan_R2013_chinese_layers.dxf" << 1248 << 477
                                 << 1235;
    QTest::newRow("binary") << "doors_windows_binary_R2018.dxf" << 514 << 374 << 1500;
    // 490 VERTEX records, two of them face records of a polyface mesh, which carry no location.
    QTest::newRow("R12 vertex") << "sample_R12_polyline_vertex.dxf" << 28 << 26 << 488;
    QTest::newRow("R2007 polyline") << "house_site_plan_R2007_polyline.dxf" << 0 << 8 << 44;
    QTest::newRow("cp1252 layer") << "R12_cp1252_nonascii_layer.dxf" << 2 << 0 << 0;
    QTest::newRow("circles only") << "circles_arcs_only_R2010.dxf" << 0 << 0 << 0;
}

void TestDxfReader::fixtures()
{
    QFETCH(QString, file);
    QFETCH(int, lines);
    QFETCH(int, polylines);
    QFETCH(int, vertices);
    const QString path = QStringLiteral(VELTRAC_SHARED_FIXTURES "/dxf/") + file;
    if (!QFile::exists(path))
        QSKIP("shared fixtures not available");
    QString error;
    const auto records = read_dxf_file(path, &error);
    QVERIFY2(records, qPrintable(error));
    int l = 0, p = 0, v = 0;
    for (const auto& r : *records) {
        if (r.type == DxfRecord::Type::Line) {
            ++l;
            QCOMPARE(r.points.size(), std::size_t(2));
        } else {
            ++p;
            v += int(r.points.size());
        }
    }
    QCOMPARE(l, lines);
    QCOMPARE(p, polylines);
    QCOMPARE(v, vertices);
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
    // The paper-space line and the circle are not part of the sheet.
    QCOMPARE(records->size(), std::size_t(2));
    QCOMPARE(dxf_record_type_name((*records)[0]), QStringLiteral("line"));
    QCOMPARE((*records)[0].points[1], (Point{100, 50}));
    QCOMPARE(dxf_record_type_name((*records)[1]), QStringLiteral("polyline"));
    QCOMPARE((*records)[1].points.size(), std::size_t(3));
    QCOMPARE((*records)[1].points[2], (Point{5, 6}));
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

QTEST_GUILESS_MAIN(TestDxfReader)
#include "tst_dxf_reader.moc"
