/*
 * Checks pointer snapping to DXF records, PDF line work and project elements, both against
 * hand-worked results and by requiring a plain scan and an index to agree exactly. Sheet holds one
 * small drawing; snap() runs both searches on it, counts differences in g_disagreements and
 * returns the index's result. cleanup() then fails the test or row that raised the count. The
 * random test instead builds one index per drawing and sends it thousands of queries. An index is
 * filled by rebuild() before query() is called.
 */
#include "snapping.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace veltrac;

namespace {

// The first corner is not repeated at the end; closing the outline is left to the snapping code.
PointList rect(double x, double y, double w, double h)
{
    return {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
}

DxfRecord line(double x1, double y1, double x2, double y2)
{
    return {DxfRecord::Type::Line, {Point{x1, y1}, Point{x2, y2}}};
}

// Holds a project with one plan, the one queries are made on. Tests may change dxf, lines and
// project between calls because snap() builds a new index each time.
struct Sheet {
    Project project{"t"};
    QString plan;
    std::vector<DxfRecord> dxf;
    LineSegments lines; // a PDF sheet's line work

    Sheet()
    {
        Plan p("sheet");
        plan = p.id;
        project.plans.insert(p);
    }
    // An empty plan id means the sheet's own plan. The returned id lets a test exclude the element
    // from snapping or edit it later.
    QString add(PointList points, const QString& type = QStringLiteral("polygon"),
                const QString& on = {})
    {
        Surface s;
        s.geometry = Geometry{on.isEmpty() ? plan : on, type, std::move(points)};
        project.surfaces.push_back(s);
        return s.id;
    }
};

// Differences are counted because QCOMPARE leaves its function with a bare return, which snap()
// cannot use as it returns a value.
int g_disagreements = 0;

// Runs the plain scan and the index and insists they agree exactly.
std::optional<SnapResult> snap(const Sheet& sheet, Point at, double zoom = 1.0,
                               SnapSettings settings = {}, const QString& ignore = {})
{
    const auto linear = snap_linear_scan(sheet.dxf, sheet.lines, sheet.project, sheet.plan, at,
                                         zoom, settings, ignore);
    SnapIndex index;
    index.rebuild(sheet.dxf, sheet.project, sheet.plan, sheet.lines);
    const auto indexed = index.query(at, zoom, settings, ignore);
    // Equality is exact, distances included, so the index must reproduce the scan's arithmetic and
    // its choice between ties. Once has_value() matches, a result in linear means indexed can be
    // dereferenced too.
    if (linear.has_value() != indexed.has_value()
        || (linear
            && (linear->point != indexed->point || linear->kind != indexed->kind
                || linear->distance != indexed->distance)))
        ++g_disagreements;
    return indexed;
}

QString kind_of(const std::optional<SnapResult>& r)
{
    return r ? snap_type_text(r->kind) : QStringLiteral("none");
}

// The same exact comparison as in snap(), but as a plain answer, so the random test can stop at
// the failing query and print it.
bool same(const std::optional<SnapResult>& a, const std::optional<SnapResult>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->point == b->point && a->kind == b->kind && a->distance == b->distance);
}

} // namespace

class TestSnapping : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and data row, which pins a difference to the row that caused
    // it. The count is zeroed before comparing, so one failure does not spill into the next row.
    void cleanup() { QCOMPARE(std::exchange(g_disagreements, 0), 0); }

    void rules_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPointF>("point");
        // setups: "mixed" = element square (0,0)-(100,100) and a DXF line x=103 from y -50..50;
        //         "line" = one DXF line (0,0)-(100,0); "open" = open polyline (0,0),(100,0),(100,100)
        QTest::newRow("nearer dxf line beats element vertex")
            << "mixed" << QPointF(102, 0) << 1.0 << "dxf_segment" << QPointF(103, 0);
        // The vertex is about 3.2 away and the edge y=0 only 1, yet the vertex wins: an element
        // vertex in reach goes before an element edge.
        QTest::newRow("element vertex before its own edge")
            << "square" << QPointF(3, -1) << 1.0 << "project_point" << QPointF(0, 0);
        QTest::newRow("closing edge of a rectangle")
            << "square" << QPointF(-2, 50) << 1.0 << "project_segment" << QPointF(0, 50);
        QTest::newRow("segment wins near the end")
            << "line" << QPointF(99, 2) << 1.0 << "dxf_segment" << QPointF(99, 0);
        QTest::newRow("end point wins beyond the end")
            << "line" << QPointF(104, 0) << 1.0 << "endpoint" << QPointF(100, 0);
        // The stored points do not return to the start; (51,51) lies on the implied edge from
        // (100,100) to (0,0).
        QTest::newRow("open polyline closes back")
            << "open" << QPointF(50, 52) << 1.0 << "dxf_segment" << QPointF(51, 51);
        QTest::newRow("vertex before an equally near segment")
            << "open" << QPointF(102, 103) << 1.0 << "vertex" << QPointF(100, 100);
        // The 10 pixel threshold is divided by zoom: 10 / 2 = 5 units. The limit is strict, so 4.9
        // snaps here and 5 in the next row does not.
        QTest::newRow("zoom 2: 5 units is the limit")
            << "line" << QPointF(50, 4.9) << 2.0 << "dxf_segment" << QPointF(50, 0);
        QTest::newRow("zoom 2: 5 units do not snap")
            << "line" << QPointF(50, 5) << 2.0 << "none" << QPointF();
        QTest::newRow("zoom 0.5: 20 units") << "line" << QPointF(50, 19) << 0.5 << "dxf_segment"
                                            << QPointF(50, 0);
        QTest::newRow("far away") << "mixed" << QPointF(500, 500) << 1.0 << "none" << QPointF();
        // A DXF end point exactly at the threshold hides the nearer element edge.
        QTest::newRow("candidate on the threshold stops edge search")
            << "edge_behind" << QPointF(50, 2) << 1.0 << "none" << QPointF();
        // "cross" = DXF lines (0,50)-(100,50) and (50,0)-(50,100) crossing at (50,50);
        // "pdf" = PDF line work: a rectangle (10,10)-(110,60) and a line x=60 across it.
        QTest::newRow("crossing of two DXF lines beats the nearer line")
            << "cross" << QPointF(53, 51) << 1.0 << "intersection" << QPointF(50, 50);
        QTest::newRow("crossing out of reach: the line")
            << "cross" << QPointF(62, 51) << 1.0 << "dxf_segment" << QPointF(62, 50);
        QTest::newRow("PDF line like a DXF line")
            << "pdf" << QPointF(40, 62) << 1.0 << "dxf_segment" << QPointF(40, 60);
        // The edge y=10 is 2 away and the corner about 3.6, yet the corner wins, because two
        // segments end there. At the loose end in "segment wins near the end", the nearer line
        // wins instead.
        QTest::newRow("PDF wall corner")
            << "pdf" << QPointF(13, 12) << 1.0 << "endpoint" << QPointF(10, 10);
        QTest::newRow("PDF line crossing a PDF edge")
            << "pdf" << QPointF(58, 57) << 1.0 << "intersection" << QPointF(60, 60);
        // The crossing at (60,10) is exactly 10 away, so the strict limit rules it out and the end
        // 5 away is taken.
        QTest::newRow("PDF end point beyond the end")
            << "pdf" << QPointF(60, 0) << 1.0 << "endpoint" << QPointF(60, 5);
        QTest::newRow("element vertex nearer than a crossing")
            << "cross_and_square" << QPointF(54, 54) << 1.0 << "project_point" << QPointF(55, 55);
    }
    void rules()
    {
        QFETCH(QString, setup);
        QFETCH(QPointF, at);
        QFETCH(double, zoom);
        QFETCH(QString, kind);
        QFETCH(QPointF, point);
        Sheet s;
        if (setup == "mixed" || setup == "square")
            s.add(rect(0, 0, 100, 100));
        if (setup == "mixed")
            s.dxf.push_back(line(103, -50, 103, 50));
        if (setup == "line")
            s.dxf.push_back(line(0, 0, 100, 0));
        if (setup == "open")
            s.dxf.push_back({DxfRecord::Type::Polyline,
                             {Point{0, 0}, Point{100, 0}, Point{100, 100}}});
        if (setup == "cross" || setup == "cross_and_square") {
            s.dxf.push_back(line(0, 50, 100, 50));
            s.dxf.push_back(line(50, 0, 50, 100));
        }
        if (setup == "cross_and_square")
            s.add(rect(55, 55, 10, 10));
        // The rectangle is four separate segments with coinciding ends. The fifth line overshoots
        // it at both sides, giving crossings at (60,10) and (60,60) and two free ends.
        if (setup == "pdf")
            s.lines = {{10, 10, 110, 10}, {110, 10, 110, 60}, {110, 60, 10, 60}, {10, 60, 10, 10},
                       {60, 5, 60, 70}};
        if (setup == "edge_behind") {
            s.add(rect(0, 0, 100, 100));
            s.dxf.push_back(line(50, 12, 50, 40));
        }
        const auto r = snap(s, {at.x(), at.y()}, zoom);
        QCOMPARE(kind_of(r), kind);
        // A "none" row has no point to compare. QPointF equality is approximate, which absorbs
        // rounding in projected points.
        if (r)
            QCOMPARE(QPointF(r->point.x, r->point.y), point);
    }

    void switches_and_exclusions()
    {
        Sheet s;
        const QString square = s.add(rect(0, 0, 100, 100));
        s.add({Point{0, 50}, Point{100, 50}}, "polyline");           // a linear bridge
        s.add(rect(200, 0, 10, 10), "polygon", "other plan");        // another sheet
        s.add({});                                                    // no points
        s.add({Point{300, 0}, std::nullopt, Point{340, 0}, Point{340, 40}});
        s.dxf.push_back(line(0, 200, 100, 200));

        // The first switch governs points, the second lines; the last value is the threshold in
        // pixels.
        SnapSettings off{false, false, 10};
        QVERIFY(!snap(s, {0, 1}, 1.0, off));
        SnapSettings points_only{true, false, 10};
        QCOMPARE(kind_of(snap(s, {50, 199}, 1.0, points_only)), QStringLiteral("none"));
        QCOMPARE(kind_of(snap(s, {2, 199}, 1.0, points_only)), QStringLiteral("endpoint"));
        SnapSettings lines_only{false, true, 10};
        QCOMPARE(kind_of(snap(s, {1, 1}, 1.0, lines_only)), QStringLiteral("project_segment"));
        // Crossings are corners: the angles switch governs them.
        s.dxf.push_back(line(50, 150, 50, 250));
        QCOMPARE(kind_of(snap(s, {52, 201})), QStringLiteral("intersection"));
        QCOMPARE(kind_of(snap(s, {52, 201}, 1.0, lines_only)), QStringLiteral("dxf_segment"));
        // Crossings are found even with line snapping off, so they must not depend on the second
        // switch.
        QCOMPARE(kind_of(snap(s, {52, 201}, 1.0, points_only)), QStringLiteral("intersection"));
        s.dxf.pop_back();

        QCOMPARE(kind_of(snap(s, {50, 51})), QStringLiteral("none"));  // bridge line ignored
        QCOMPARE(kind_of(snap(s, {201, 1})), QStringLiteral("none"));  // other plan
        // The dragged element never attracts its own vertex.
        QCOMPARE(kind_of(snap(s, {1, 1}, 1.0, {}, square)), QStringLiteral("none"));
        // Edges touching a gap are skipped, the others (closing one included) kept.
        QCOMPARE(kind_of(snap(s, {320, 1})), QStringLiteral("none"));
        // The closing edge follows y = x - 300, about 0.7 from here. It is about 13.4 from
        // (320,1), so the check above tests the gap alone.
        QCOMPARE(kind_of(snap(s, {321, 20})), QStringLiteral("project_segment"));
        // Absurd DXF coordinates neither snap nor blow the index up.
        s.dxf.push_back(line(-1e300, 0, 1e300, 5));
        s.dxf.push_back(line(qQNaN(), 0, 1, qInf()));
        QCOMPARE(kind_of(snap(s, {2, 199})), QStringLiteral("dxf_segment"));
        // Bad zoom or pointer: nothing snaps.
        QVERIFY(!snap(s, {0, 1}, 0.0));
        QVERIFY(!snap(s, {qQNaN(), 1}));
    }

    // elements_current() has to notice an edit made straight in the project, with nothing telling
    // the index. set_elements() then refreshes the elements without a full rebuild.
    void index_tracks_element_changes()
    {
        Sheet s;
        const QString id = s.add(rect(0, 0, 100, 100));
        SnapIndex index;
        index.rebuild(s.dxf, s.project, s.plan);
        QVERIFY(index.elements_current(s.project, s.plan));
        s.project.get_surface_by_id(id)->geometry->points[0]->x = 1;
        QVERIFY(!index.elements_current(s.project, s.plan));
        index.set_elements(s.project, s.plan);
        QVERIFY(index.elements_current(s.project, s.plan));
        QVERIFY(!index.elements_current(s.project, "another plan"));
        // Stale geometry would give the old corner (0,0), as a vertex in reach beats the edge.
        const auto r = index.query({1, -2}, 1.0, {});
        QVERIFY(r && r->point == (Point{1, 0}));
    }

    // The index against the plain scan on random drawings: integer coordinates and grid-aligned
    // pointers make equal distances (ties) frequent.
    void index_equals_scan_data()
    {
        // span is the width of the coordinate range and records scales the number of lines, so a
        // small span crowds the drawing and a large one leaves it sparse.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("records");
        for (quint32 seed : {1u, 2u, 3u, 42u, 2024u, 77777u})
            QTest::addRow("seed %u dense", seed) << seed << 60 << 400;
        for (quint32 seed : {8u, 9u})
            QTest::addRow("seed %u fine cells", seed) << seed << 100 << 8000;
        for (quint32 seed : {5u, 6u, 7u})
            QTest::addRow("seed %u sparse", seed) << seed << 5000 << 400;
    }
    void index_equals_scan()
    {
        QFETCH(quint32, seed);
        QFETCH(int, span);
        QFETCH(int, records);
        QRandomGenerator rng(seed);
        // Puts a quarter of the range below zero: span 60 gives whole numbers from -15 to 44.
        auto coord = [&] { return double(rng.bounded(span)) - span / 4; };
        Sheet s;
        std::vector<QString> ids;
        // 400 records give 50 to 449 entries. The fixed eighth keeps dxf from being empty, which
        // the random pick of a record below relies on; each polyline likewise has at least one
        // point.
        const int n_dxf = records / 8 + int(rng.bounded(records));
        for (int i = 0; i < n_dxf; ++i) {
            if (rng.bounded(3) == 0) {
                DxfRecord r{DxfRecord::Type::Polyline, {}};
                const int n = 1 + int(rng.bounded(6));
                for (int k = 0; k < n; ++k)
                    r.points.push_back({coord(), coord()});
                s.dxf.push_back(r);
            } else {
                const double x = coord(), y = coord();
                // Some degenerate and some duplicated lines.
                s.dxf.push_back(rng.bounded(10) == 0 ? line(x, y, x, y)
                                                     : line(x, y, coord(), coord()));
                if (rng.bounded(15) == 0)
                    s.dxf.push_back(s.dxf.back());
            }
        }
        // It passes the sheet at about y = 1.5 but is two billion units long, so it must be found
        // without the index paying for its whole length.
        if (rng.bounded(4) == 0)
            s.dxf.push_back(line(1e9, 0, -1e9, 3)); // one very long line across the sheet
        // PDF line work: loose lines, and closed outlines whose corners are shared ends.
        const int n_lines = int(rng.bounded(records));
        for (int i = 0; i < n_lines; ++i) {
            const float x = float(coord()), y = float(coord());
            if (rng.bounded(4) == 0) {
                const float w = float(rng.bounded(20) + 1), h = float(rng.bounded(20) + 1);
                s.lines.insert(s.lines.end(), {{x, y, x + w, y}, {x + w, y, x + w, y + h},
                                               {x + w, y + h, x, y + h}, {x, y + h, x, y}});
            } else {
                s.lines.push_back({x, y, float(coord()), float(coord())});
            }
        }
        const int n_el = 5 + int(rng.bounded(60));
        for (int i = 0; i < n_el; ++i) {
            PointList pts;
            const int n = 1 + int(rng.bounded(6));
            for (int k = 0; k < n; ++k)
                pts.push_back(rng.bounded(8) == 0 ? std::optional<Point>()
                                                  : std::optional<Point>(Point{coord(), coord()}));
            const int kind = int(rng.bounded(10));
            ids.push_back(s.add(pts, kind == 0 ? "polyline" : "polygon",
                                kind == 1 ? QStringLiteral("elsewhere") : QString()));
        }
        SnapIndex index;
        // One index serves all 3000 queries, so an answer must not depend on the zoom, settings or
        // ignored id of earlier ones.
        index.rebuild(s.dxf, s.project, s.plan, s.lines);
        // Reach is threshold / zoom, so it runs from 5 / 3, about 1.7 units, to 20 / 0.1 = 200,
        // wider than a dense sheet.
        const double zooms[] = {0.25, 0.5, 1.0, 2.0, 3.0, 0.1};
        const int thresholds[] = {5, 10, 20};
        int snapped = 0, crossings = 0;
        for (int q = 0; q < 3000; ++q) {
            const SnapSettings settings{rng.bounded(4) != 0, rng.bounded(4) != 0,
                                        thresholds[rng.bounded(3)]};
            const double zoom = zooms[rng.bounded(6)];
            Point at{coord() + rng.bounded(4) * 0.5, coord() + rng.bounded(4) * 0.5};
            if (q % 2) {
                // Just inside or outside the snapping distance of a DXF point.
                const DxfRecord& r = s.dxf[rng.bounded(int(s.dxf.size()))];
                const Point& v = r.points[rng.bounded(int(r.points.size()))];
                // The factor runs from 0.97 to 1.03: threshold 10 at zoom 2 puts the pointer 4.85
                // to 5.15 from the point, where a slightly wrong search radius would show.
                const double d = settings.snap_threshold_pixels / zoom
                    * (0.97 + 0.06 * rng.generateDouble());
                const double a = 2 * M_PI * rng.generateDouble();
                at = {v.x + d * std::cos(a), v.y + d * std::sin(a)};
            }
            const QString ignore = rng.bounded(3) == 0 ? ids[rng.bounded(int(ids.size()))]
                                                       : QString();
            const auto linear = snap_linear_scan(s.dxf, s.lines, s.project, s.plan, at, zoom,
                                                 settings, ignore);
            const auto indexed = index.query(at, zoom, settings, ignore);
            if (!same(linear, indexed))
                QFAIL(qPrintable(QStringLiteral("query %1 at (%2, %3): scan %4, index %5")
                                     .arg(q).arg(at.x).arg(at.y)
                                     .arg(kind_of(linear), kind_of(indexed))));
            snapped += linear ? 1 : 0;
            crossings += linear && linear->kind == SnapKind::Intersection ? 1 : 0;
        }
        // Two empty answers also agree, so without these counts a search that found nothing would
        // pass.
        QVERIFY(snapped > 100); // the comparison is not vacuous
        QVERIFY(crossings > 0);
    }
};

QTEST_APPLESS_MAIN(TestSnapping)
#include "tst_snapping.moc"
