/*
 * Checks that a project survives the way to its JSON document and back, and that bad input is
 * refused with a message that says where it went wrong. Many tests write a Project with
 * project_to_json, read it with project_from_json, and compare the bytes or the fields. A refusal
 * is an empty optional, with the reason in the QString passed by address. sample_project supplies
 * awkward content and document_with a small valid text that takes a field under test. The later
 * tests work on files: embedding plan backgrounds, saving, loading, and a folder of inputs where
 * either outcome is accepted if it is consistent.
 */
#include "serialization.h"
#include "../test_files.h"

#include "number_format.h"
#include "pdf_vectors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace veltrac;
using veltrac::test::read_file;

namespace {

// The points are taken by value and moved into the geometry, so a list built at the call is not
// copied again. An empty optional among them is a gap between two runs of the line.
Geometry shape(const QString& plan, const QString& type, PointList points, const QString& label)
{
    Geometry g;
    g.source = plan;
    g.type = type;
    g.points = std::move(points);
    g.label = label;
    return g;
}

// One plan with an image, a wall with a window, a thermal bridge with a gap, a dimension, and
// texts and numbers that are easy to get wrong.
Project sample_project()
{
    Project p(QStringLiteral("Façade ventilée ψ"));
    Plan plan(QStringLiteral("Rez"));
    plan.id = QStringLiteral("plan-a");
    plan.image_data = QByteArray("iVBORw0KGgoAAAANSUhEUg==");
    plan.scale_m_per_pixel = 0.0123456789;
    plan.zoom = 2.0;
    plan.rotation_deg = 90;
    plan.pdf_page = 3;
    // The quotation marks in the name have to be escaped in the document, which document_format
    // looks for.
    Plan blank(QStringLiteral("Coupe \"A\""));
    blank.id = QStringLiteral("plan-b");
    // plan-b goes in before plan-a, as in plan_order below. Reading puts plans in tab order, so
    // with the two inserted the other way round the first reading would reorder them and the byte
    // comparison would fail.
    p.plans.insert(blank);
    p.plans.insert(plan);
    p.plan_order = {QStringLiteral("plan-b"), QStringLiteral("plan-a")};
    p.active_plan_id = QStringLiteral("plan-a");
    p.theme = QStringLiteral("darkly");

    Surface wall;
    wall.id = QStringLiteral("wall-1");
    wall.code = QStringLiteral("Mu-1");
    wall.kind = SurfaceKind::Mur;
    wall.situation = QStringLiteral("Mur extérieur");
    wall.cecb_class = QStringLiteral("WallExterior");
    wall.xml_type = QStringLiteral("WallExteriorAgainstOutside");
    // The double next to 0.3, which is what 0.1 + 0.2 gives. It needs 17 significant digits, so a
    // writer that rounds to fewer turns it into another number.
    wall.u_value = 0.30000000000000004;
    wall.b_factor = 1.0;
    wall.orientation = Orientation::SouthWest;
    wall.area_gross = 100.0;
    wall.description = QStringLiteral("ligne 1\nligne 2\t«tab»");
    // The points include a negative zero and 5e-324, the smallest positive double, both easily
    // lost on the way through text.
    wall.geometry = shape("plan-a", "polygon", {Point{0, 0}, Point{53.076511, 0},
                                                 Point{53.076511, -0.0}, Point{1e-7, 5e-324}},
                          "Mu-1");
    wall.geometry->is_rectangle = true;
    p.surfaces.push_back(wall);

    Surface window;
    window.id = QStringLiteral("win-1");
    window.code = QStringLiteral("Fe-1");
    window.original_code = QStringLiteral("Fe-1");
    window.kind = SurfaceKind::Ouverture;
    window.parent_id = QStringLiteral("wall-1");
    window.orientation = Orientation::SouthWest;
    // The keys are deliberately not in alphabetical order, because the order of entry has to be
    // kept. The height is the largest finite double.
    window.ff_params = {{"width", 1.2}, {"ff", 0.25}, {"height", 1.7976931348623157e308}};
    window.area_gross = 0.1;
    window.show_area = false;
    window.geometry = shape("plan-a", "polygon", {Point{1, 1}, Point{2, 1}, Point{2, 2}}, "Fe-1");
    p.surfaces.push_back(window);

    Surface bridge;
    bridge.id = QStringLiteral("pcl-0");
    bridge.code = QStringLiteral("PCl-0");
    bridge.kind = SurfaceKind::PontThermique;
    bridge.situation = QStringLiteral("Linéaire");
    bridge.cecb_class = QStringLiteral("ThermalBridgeLinear");
    bridge.xml_type = QStringLiteral("WindowStop");
    bridge.u_value = 0.1;
    // Clears the value, so that reading has to give back an empty fraction and not a number.
    bridge.frame_fraction.reset();
    bridge.roof_slope_deg = 30.0;
    bridge.area_gross = 4.0;
    // The empty point splits the line into two runs of two points and is written as null in the
    // list.
    bridge.geometry = shape("plan-a", "polyline",
                            {Point{1, 1}, Point{2, 1}, std::nullopt, Point{3, 3}, Point{4, 4}},
                            "PCl-0");
    p.surfaces.push_back(bridge);

    Dimension dim;
    dim.geometry = shape("plan-b", "polyline", {Point{0, 0}, Point{100, 0}}, "");
    dim.length = 1.0;
    p.dimensions.push_back(dim);
    return p;
}

QString data_path(const QString& name)
{
    // VELTRAC_TEST_DATA has to be a string literal set by the build, since it is joined to "/" at
    // compile time.
    return QStringLiteral(VELTRAC_TEST_DATA "/") + name;
}

// A minimal valid document with one element. The caller's fields ("key": value, ...) come
// first, and the first of two equal keys counts, so they replace the defaults.
QByteArray document_with(const QByteArray& element_fields, const QByteArray& plan_fields = "")
{
    // The caller's text lands directly before "id", so it must be empty or end with a comma, as in
    // "zoom": null, with its comma. The list "points" and the optional keys are left out, which
    // lets tests see their defaults.
    return R"({"name": "P", "plans": {"a": {)" + plan_fields + R"("id": "a", "name": "A"}},
            "surfaces": [{)" + element_fields + R"("id": "e1", "code": "Mu-1", "kind": "Mur",
            "cecb_class": null, "xml_type": null, "area_gross": 1,
            "geometry": {"source": "a", "type": "polygon"}}]})";
}

} // namespace

class TestSerialization : public QObject {
    Q_OBJECT
private slots:
    void round_trip_is_byte_identical()
    {
        const QByteArray first = project_to_json(sample_project());
        QString error;
        const auto back = project_from_json(first, &error);
        QVERIFY2(back, qPrintable(error));
        // Comparing bytes covers the order of keys and the form of numbers as well as the values.
        QCOMPARE(project_to_json(*back), first);
        // The stored file is what the writer produces today.
        QCOMPARE(first, read_file(data_path("sample_project.vltc")));

        // Plans held out of tab order are put in tab order by the first reading; from there
        // on reading and writing changes nothing.
        Project shuffled = sample_project();
        // Brings plan-a to the front of the plans while plan_order still begins with plan-b, so
        // the two orders disagree in the text written next.
        shuffled.plans.reorder({QStringLiteral("plan-a")});
        const auto read_once = project_from_json(project_to_json(shuffled), &error);
        QVERIFY2(read_once, qPrintable(error));
        QCOMPARE(project_to_json(*read_once), first);
    }

    // The placement of an upright drawing and the hidden layers are written only for the plans
    // that have them and read back as they were; plans without them (every older file) keep
    // writing what they wrote. Values of a wrong kind are refused.
    void dxf_sheet_keys()
    {
        Project p = sample_project();
        const QByteArray before = project_to_json(p);
        QVERIFY(!before.contains("dxf_placement") && !before.contains("dxf_hidden_layers"));
        // The first plan in tab order is plan-b, which has no image. plan is a reference into p,
        // so p must outlive its use.
        Plan& plan = *p.plans.find(p.plan_order.first());
        plan.dxf_placement = Plan::DxfPlacement{165000.25, 477000.5, 0.001};
        plan.dxf_hidden_layers = QStringList{QString::fromUtf8("Möbel"), QStringLiteral("0")};
        const QByteArray doc = project_to_json(p);
        // The real number is looked for as text, to see that the decimals of a large coordinate
        // are not cut.
        QVERIFY(doc.contains("\"origin_x\": 165000.25"));
        QString error;
        const auto back = project_from_json(doc, &error);
        QVERIFY2(back, qPrintable(error));
        const Plan& read = *back->plans.find(plan.id);
        QCOMPARE(read.dxf_placement, plan.dxf_placement);
        QCOMPARE(read.dxf_hidden_layers, plan.dxf_hidden_layers);
        QCOMPARE(project_to_json(*back), doc);
        Plan none_hidden = read;
        // An empty list differs from no list: it has to come back as a value that holds nothing,
        // not as an empty optional.
        none_hidden.dxf_hidden_layers = QStringList{};
        Project q = *back;
        // The plan has the id of one already in q and takes its place, so the lookup below finds
        // the changed version.
        q.plans.insert(none_hidden);
        const auto empty_list = project_from_json(project_to_json(q), &error);
        QCOMPARE(empty_list->plans.find(plan.id)->dxf_hidden_layers, std::optional(QStringList{}));

        // In turn: a text as a coordinate, a placement without "upright", layer names that are
        // numbers, and a text in place of the list.
        for (const char* bad : {"\"dxf_placement\": {\"upright\": true, \"origin_x\": \"a\", \"origin_y\": 0}",
                                "\"dxf_placement\": {\"origin_x\": 0, \"origin_y\": 0}",
                                "\"dxf_hidden_layers\": [1, 2]", "\"dxf_hidden_layers\": \"walls\""}) {
            QByteArray broken = before;
            // The bad key goes in front of "pdf_page". The check on "before" at the top of this
            // test matters here, since a dxf key already present could be the one that counts.
            broken.replace("\"pdf_page\": ", QByteArray(bad) + ",\n      \"pdf_page\": ");
            QVERIFY(!project_from_json(broken, &error));
            // The message has to name the key, which shows that the text was refused for this
            // value and not for broken JSON.
            QVERIFY2(error.contains("dxf_"), qPrintable(error));
        }
    }

    void document_format()
    {
        const QByteArray doc = project_to_json(sample_project());
        QVERIFY(doc.startsWith(
            "{\n  \"file_version\": 2,\n  \"name\": \"Façade ventilée ψ\",\n"));
        QVERIFY(!doc.endsWith('\n'));
        // A real number keeps its ".0" even when it is whole, while whole-number fields such as
        // rotation_deg are written without one.
        QVERIFY(doc.contains("\"area_gross\": 100.0,"));
        QVERIFY(doc.contains("\"rotation_deg\": 90,"));
        QVERIFY(doc.contains("\"pdf_page\": 3,"));
        QVERIFY(doc.contains("\"name\": \"Coupe \\\"A\\\"\""));
        QVERIFY(doc.contains("ligne 1\\nligne 2\\t«tab»"));
        // The gap of the bridge, between its two runs.
        QVERIFY(doc.contains("          ],\n          null,\n          [\n"));
        // ff_params keeps its order.
        const qsizetype w = doc.indexOf("\"width\""), f = doc.indexOf("\"ff\""),
                        h = doc.indexOf("\"height\"");
        // An alphabetical writer would give ff, height, width, and the check would fail. w > 0
        // also rules out -1, the result for a key that was not found.
        QVERIFY(w > 0 && w < f && f < h);
        // The exponent is written with its sign: e+308, where the source above has e308.
        QVERIFY(doc.contains("\"height\": 1.7976931348623157e+308"));
    }

    void reading_restores_every_field()
    {
        const Project orig = sample_project();
        // A caller that does not need the reason may pass a null pointer for the error.
        const auto p = project_from_json(project_to_json(orig), nullptr);
        QVERIFY(p);
        QCOMPARE(p->name, orig.name);
        QCOMPARE(p->plans.ids(), (QStringList{"plan-b", "plan-a"}));
        QCOMPARE(p->plan_order, orig.plan_order);
        QCOMPARE(p->theme, QStringLiteral("darkly"));
        QCOMPARE(p->active_plan_id, orig.active_plan_id);
        const Plan* a = p->plans.find("plan-a");
        QVERIFY(a);
        QCOMPARE(*a->image_data, *orig.plans.find("plan-a")->image_data);
        QCOMPARE(a->scale_m_per_pixel, 0.0123456789);
        QCOMPARE(a->rotation_deg, 90);
        QCOMPARE(a->pdf_page, 3);
        // The sizes have to match before the loop, which uses one index for both lists.
        QCOMPARE(p->surfaces.size(), orig.surfaces.size());
        for (std::size_t i = 0; i < orig.surfaces.size(); ++i) {
            const Surface& s = p->surfaces[i];
            const Surface& o = orig.surfaces[i];
            QCOMPARE(s.id, o.id);
            QCOMPARE(s.kind, o.kind);
            QCOMPARE(s.code, o.code);
            QCOMPARE(s.parent_id, o.parent_id);
            QCOMPARE(s.original_code, o.original_code);
            QCOMPARE(s.show_area, o.show_area);
            QCOMPARE(s.geometry->source, o.geometry->source);
            QCOMPARE(s.geometry->label, o.geometry->label);
            // Compared with == inside QVERIFY, which needs no printable form of the signature.
            QVERIFY(s.signature() == o.signature());
            QCOMPARE(s.geometry->points, o.geometry->points); // exact, gaps included
        }
        QCOMPARE(p->surfaces[1].ff_params, orig.surfaces[1].ff_params);
        // The bridge had its fraction cleared, and reading must not fill it in.
        QVERIFY(!p->surfaces[2].frame_fraction);
        QCOMPARE(p->dimensions.size(), std::size_t(1));
        QCOMPARE(p->dimensions[0].length, 1.0);
    }

    void awkward_reals_read_back_exactly_data()
    {
        QTest::addColumn<double>("value");
        // The values sit at the edges of the type. 2.2250738585072014e-308 is the smallest normal
        // double and 5e-324 the smallest of all above zero. 9007199254740993 is 2^53 + 1, which a
        // double cannot hold, so the literal itself is already 9007199254740992. The shortest text
        // of the value names the row.
        for (double v : {53.076511, 0.1, 1e-7, 5e-324, 2.2250738585072014e-308,
                         1.7976931348623157e308, 0.30000000000000004, 100.0, -0.0, 1e21, 1e15,
                         123456789012345680.0, -273.15, 9007199254740993.0})
            QTest::newRow(qPrintable(format_shortest(v))) << v;
    }
    void awkward_reals_read_back_exactly()
    {
        QFETCH(double, value);
        Project p(QStringLiteral("r"));
        Plan plan(QStringLiteral("a"));
        // The same value goes into a plan offset, an area and a point, so that more than one path
        // through writer and reader is tried. The point also carries its negative.
        plan.offset_x = value;
        p.plans.insert(plan);
        Surface s;
        s.area_gross = value;
        s.geometry = shape(plan.id, "polyline", {Point{value, -value}}, "");
        p.surfaces.push_back(s);
        const auto back = project_from_json(project_to_json(p), nullptr);
        QVERIFY(back);
        const Surface& r = back->surfaces[0];
        // Compares the bits, because QCOMPARE allows a small relative difference between doubles
        // and takes 0.0 and -0.0 as equal.
        QVERIFY(std::memcmp(&r.area_gross, &value, sizeof value) == 0); // -0.0 keeps its sign
        QCOMPARE(r.geometry->points[0]->x, value);
        QCOMPARE(back->plans.begin()->offset_x, value);
    }

    // Number texts as other writers produce them read as the nearest double.
    void number_texts_read_exactly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("12") << 12.0;
        // This is 2^64, one more than the largest unsigned 64-bit integer, so it has to be read as
        // a real although it has no decimal point.
        QTest::newRow("beyond int64")
            << QByteArray("18446744073709551616") << 18446744073709551616.0;
        QTest::newRow("exponent") << QByteArray("5.3076511E1") << 53.076511;
        // More digits than a double can hold. The nearest double is the one written 0.1.
        QTest::newRow("long mantissa") << QByteArray("0.1000000000000000055511151231257827")
                                       << 0.1;
        // The exponent -300 alone would be in range, but with the zeros before the 1 the number is
        // far below 5e-324 and rounds to zero.
        QTest::newRow("tiny after zeros")
            << QByteArray("0.00000000000000000000000000000000000000001e-300") << 0.0;
        // The smallest double is about 4.94e-324 and half of it is 2.47e-324. The value 2.4e-324
        // lies under that half and rounds to zero, keeping its minus sign, while the 2.5e-324 of
        // the next row lies above it and rounds up.
        QTest::newRow("below smallest") << QByteArray("-2.4e-324") << -0.0;
        QTest::newRow("smallest") << QByteArray("2.5e-324") << 5e-324;
        // Slightly above the largest double but still nearer to it than to the next step, so it is
        // read as the largest and not refused as out of range.
        QTest::newRow("largest") << QByteArray("1.7976931348623158e308")
                                 << 1.7976931348623157e308;
    }
    void number_texts_read_exactly()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        QString error;
        // The text becomes the first "area_gross" of the element, ahead of the default 1, and the
        // first of two equal keys counts.
        const auto p = project_from_json(document_with(R"("area_gross": )" + text + ", "), &error);
        QVERIFY2(p, qPrintable(error));
        const double got = p->surfaces[0].area_gross;
        // A comparison of bits, needed for the row that expects -0.0.
        QVERIFY2(std::memcmp(&got, &value, sizeof got) == 0, qPrintable(format_shortest(got)));
    }

    void plan_order_rules_data()
    {
        QTest::addColumn<QByteArray>("order"); // JSON text of "plan_order", empty: no key
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<QStringList>("plan_order");
        const QStringList abc{"A", "B", "C"};
        // Plans that the order names come first and the others follow in file order, so C ends up
        // last. The order itself is kept as written and does not gain C.
        QTest::newRow("named first") << QByteArray(R"(["B", "A"])") << QStringList{"B", "A", "C"}
                                     << QStringList{"B", "A"};
        QTest::newRow("missing") << QByteArray() << abc << abc;
        QTest::newRow("empty") << QByteArray("[]") << abc << abc;
        QTest::newRow("null") << QByteArray("null") << abc << abc;
        // With no known id left the order counts as missing, and the order of the file is used for
        // both lists.
        QTest::newRow("only unknown ids") << QByteArray(R"(["X"])") << abc << abc;
        QTest::newRow("unknown id dropped")
            << QByteArray(R"(["X", "C"])") << QStringList{"C", "A", "B"} << QStringList{"C"};
        // A repeated id gives the plan one place, its first, but the repeated entry stays in
        // plan_order.
        QTest::newRow("twice keeps first place")
            << QByteArray(R"(["C", "A", "C"])") << QStringList{"C", "A", "B"}
            << QStringList{"C", "A", "C"};
    }
    void plan_order_rules()
    {
        QFETCH(QByteArray, order);
        QFETCH(QStringList, plans);
        QFETCH(QStringList, plan_order);
        // Keys of "plans" differ from the ids inside: plans are keyed by their own id.
        QByteArray doc = R"({"name": "P", "plans": {
            "k1": {"id": "A", "name": "a"}, "k2": {"id": "B", "name": "b"},
            "k3": {"id": "C", "name": "c"}})";
        // An empty text here means that the key is left out, which is a different case from the
        // rows "[]" and "null".
        if (!order.isEmpty())
            doc += ", \"plan_order\": " + order;
        doc += "}";
        QString error;
        const auto p = project_from_json(doc, &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(p->plans.ids(), plans);
        QCOMPARE(p->plan_order, plan_order);
    }

    void missing_values_take_their_defaults()
    {
        QString error;
        // Three kinds of absence in one element: an empty orientation, a null where an object
        // could stand, and a parent id that no element has.
        const auto p = project_from_json(
            document_with(R"("orientation": "", "ff_params": null, "parent_id": "gone", )"),
            &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(p->cecb_version, QStringLiteral("v6.5"));
        QCOMPARE(p->theme, QStringLiteral("solar"));
        QCOMPARE(p->active_plan_id, std::nullopt);
        const Plan& plan = *p->plans.begin();
        QCOMPARE(plan.zoom, 1.0);
        QCOMPARE(plan.offset_x, 0.0);
        QCOMPARE(plan.offset_y, 0.0);
        QCOMPARE(plan.rotation_deg, 0);
        QCOMPARE(plan.pdf_page, 0);
        // This plan has no file path. The plan below, which has one, gets the default 0.05.
        QCOMPARE(plan.scale_m_per_pixel, 0.01);
        QVERIFY(!plan.image_data && !plan.dxf_data && !plan.filepath);
        const Surface& s = p->surfaces[0];
        QVERIFY(!s.orientation);
        QVERIFY(s.ff_params.empty());
        QVERIFY(!s.parent_id); // its parent is not in the file
        QVERIFY(!s.frame_fraction);
        QVERIFY(s.show_lengths && s.show_area);
        // "points" is missing from the geometry, which is accepted and gives an empty list.
        QVERIFY(s.geometry->points.empty());
        QVERIFY(!s.geometry->is_rectangle);

        const auto with_path = project_from_json(
            document_with("", R"("filepath": "plan.png", "rotation_deg": 270.0, "zoom": null, )"),
            &error);
        QVERIFY2(with_path, qPrintable(error));
        QCOMPARE(with_path->plans.begin()->scale_m_per_pixel, 0.05);
        // 270.0 is accepted because its value is whole. A value such as 90.5 is refused, as the
        // list of bad documents shows.
        QCOMPARE(with_path->plans.begin()->rotation_deg, 270);
        // A null zoom counts as missing and takes the default, unlike a zoom given as text, which
        // is refused.
        QCOMPARE(with_path->plans.begin()->zoom, 1.0);

        // The three bytes in front are a UTF-8 byte order mark, which the reader has to skip.
        QVERIFY2(project_from_json("\xEF\xBB\xBF" + document_with(""), &error), qPrintable(error));
    }

    void parent_cycles_are_cut()
    {
        // The elements form a pair that name each other (a and b), one that names itself (c) and
        // one that hangs from the pair (d). Their geometry names a plan "x" that is not in the
        // file, which does not stop the reading.
        const QByteArray doc = R"({"name": "P", "plans": {}, "surfaces": [
            {"id": "a", "code": "Mu-1", "kind": "Mur", "cecb_class": null, "xml_type": null,
             "area_gross": 1, "parent_id": "b", "geometry": {"source": "x", "type": "polygon"}},
            {"id": "b", "code": "Mu-2", "kind": "Mur", "cecb_class": null, "xml_type": null,
             "area_gross": 1, "parent_id": "a", "geometry": {"source": "x", "type": "polygon"}},
            {"id": "c", "code": "Fe-1", "kind": "Ouverture", "cecb_class": null,
             "xml_type": null, "area_gross": 1, "parent_id": "c",
             "geometry": {"source": "x", "type": "polygon"}},
            {"id": "d", "code": "Fe-2", "kind": "Ouverture", "cecb_class": null,
             "xml_type": null, "area_gross": 1, "parent_id": "a",
             "geometry": {"source": "x", "type": "polygon"}}]})";
        const auto p = project_from_json(doc, nullptr);
        QVERIFY(p);
        // The first link of the cycle stays. The cut falls on the element whose link leads back to
        // where the walk began.
        QCOMPARE(p->surfaces[0].parent_id, std::optional<QString>("b"));
        QCOMPARE(p->surfaces[1].parent_id, std::nullopt); // closed the cycle a -> b -> a
        QCOMPARE(p->surfaces[2].parent_id, std::nullopt); // its own parent
        // d is not part of the cycle and keeps its parent. After the cut its chain is d, a, b and
        // ends there.
        QCOMPARE(p->surfaces[3].parent_id, std::optional<QString>("a"));
    }

    void bad_documents_are_refused_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "invalid JSON at byte 0";
        // The text is 9 bytes long, so byte 9 is its end, where a value was expected.
        QTest::newRow("not JSON") << QByteArray("{\"name\": ") << "invalid JSON at byte 9";
        QTest::newRow("trailing") << QByteArray("{} x") << "invalid JSON at byte 3";
        // The position counts the three bytes of the mark: the x stands at 3 + 3 = 6.
        QTest::newRow("after a BOM") << QByteArray("\xEF\xBB\xBF{} x") << "invalid JSON at byte 6";
        // The length is given as 4 because a QByteArray made from the literal alone would end at
        // the NUL and hold just "{}", a different case.
        QTest::newRow("NUL after root") << QByteArray("{}\0{", 4) << "NUL byte";
        QTest::newRow("not UTF-8") << QByteArray("{\"name\": \"\xff\"}") << "not UTF-8";
        // 0xC3 opens a sequence of two bytes, but the closing quotation mark follows in place of
        // the second.
        QTest::newRow("key not UTF-8") << QByteArray("{\"\xc3\": 1}") << "not UTF-8";
        // The escape is half of a surrogate pair, so it stands for no character. The text closes
        // at byte 17 and the message gives the position after it.
        QTest::newRow("lone surrogate") << QByteArray(R"({"name": "a\udd79"})")
                                        << "invalid JSON at byte 18: text that is not UTF-8";
        QTest::newRow("array root") << QByteArray("[]") << "not a JSON object";
        // Refused for its depth, not for the missing closing brackets. The next row does the same
        // with objects, as both kinds of nesting have to be limited.
        QTest::newRow("deep") << QByteArray(100000, '[') << "nested more than";
        QTest::newRow("deep objects") << QByteArray(R"({"a":)").repeated(1000) << "nested more";
        QTest::newRow("NaN") << QByteArray("{\"name\": NaN}") << "invalid JSON";
        // The number is refused while the text is parsed, before anyone asks whether "name" may be
        // a number.
        QTest::newRow("huge number") << QByteArray("{\"name\": 1e400}") << "Number too big";
        // Above the largest double, about 1.798e308, yet with an exponent that looks ordinary. It
        // gets another message than 1e400 does.
        QTest::newRow("above largest") << document_with("", R"("zoom": 2e308, )")
                                       << "number 2e308 is out of range";
        QTest::newRow("no name") << QByteArray(R"({"plans": {}})")
                                 << R"(the project has no "name")";
        QTest::newRow("name null") << QByteArray(R"({"name": null, "plans": {}})")
                                   << R"("name" must be a text)";
        QTest::newRow("no plans") << QByteArray(R"({"name": "P"})")
                                  << R"(the project has no "plans")";
        QTest::newRow("plans list") << QByteArray(R"({"name": "P", "plans": []})")
                                    << R"("plans" must be an object)";
        // Plans are counted from 1 in messages, and the first one here is complete, so the number
        // has to point to the second.
        QTest::newRow("plan 2 no id")
            << QByteArray(R"({"name": "P", "plans": {"a": {"id": "a", "name": "A"},
                              "b": {"name": "B"}}})")
            << R"(plan 2 has no "id")";
        QTest::newRow("plan not object") << QByteArray(R"({"name": "P", "plans": {"a": 3}})")
                                         << "plan 1 is not an object";
        QTest::newRow("zoom text") << document_with("", R"("zoom": "2", )")
                                   << R"(plan 1: "zoom" must be a number)";
        QTest::newRow("rotation real") << document_with("", R"("rotation_deg": 90.5, )")
                                       << R"("rotation_deg" must be a whole number)";
        // The message says "or null" because a plan may have no image. Fields that must have a
        // value, such as "zoom" above, get a message without it.
        QTest::newRow("image number") << document_with("", R"("image_data": 12, )")
                                      << R"("image_data" must be a text or null)";
        QTest::newRow("order of numbers")
            << QByteArray(R"({"name": "P", "plans": {}, "plan_order": [1]})")
            << R"("plan_order" must be a list of texts)";
        QTest::newRow("surfaces object")
            << QByteArray(R"({"name": "P", "plans": {}, "surfaces": {}})")
            << R"("surfaces" must be a list)";
        // Two complete elements come first, so a message that named the wrong element would be
        // noticed.
        QTest::newRow("element 3 no kind")
            << QByteArray(R"({"name": "P", "plans": {}, "surfaces": [
                 {"id": "1", "code": "a", "kind": "Mur", "cecb_class": null, "xml_type": null,
                  "area_gross": 1, "geometry": {"source": "x", "type": "polygon"}},
                 {"id": "2", "code": "a", "kind": "Mur", "cecb_class": null, "xml_type": null,
                  "area_gross": 1, "geometry": {"source": "x", "type": "polygon"}},
                 {"id": "3", "code": "a", "cecb_class": null, "xml_type": null,
                  "area_gross": 1, "geometry": {"source": "x", "type": "polygon"}}]})")
            << R"(element 3 has no "kind")";
        QTest::newRow("unknown kind") << document_with(R"("kind": "Murr", )")
                                      << R"(element 1: kind "Murr" is not known)";
        // An orientation that is not known is refused, while an empty text is read as no
        // orientation.
        QTest::newRow("unknown orientation") << document_with(R"("orientation": "Nordd", )")
                                             << R"(element 1: orientation "Nordd" is not known)";
        QTest::newRow("orientation number") << document_with(R"("orientation": 3, )")
                                            << R"("orientation" must be a text or null)";
        QTest::newRow("area text") << document_with(R"("area_gross": "12", )")
                                   << R"(element 1: "area_gross" must be a number)";
        // A decimal comma inside a text: texts are not turned into numbers.
        QTest::newRow("u text") << document_with(R"("u_value": "0,3", )")
                                << R"("u_value" must be a number or null)";
        // 1 is not taken for true.
        QTest::newRow("flag number") << document_with(R"("show_area": 1, )")
                                     << R"("show_area" must be true or false)";
        QTest::newRow("ff list") << document_with(R"("ff_params": [1], )")
                                 << R"("ff_params" must be an object)";
        QTest::newRow("ff text value") << document_with(R"("ff_params": {"ff": "x"}, )")
                                       << R"("ff_params" value "ff" must be a number)";
        QTest::newRow("no geometry")
            << QByteArray(R"({"name": "P", "plans": {}, "surfaces": [{"id": "1", "code": "a",
                  "kind": "Mur", "cecb_class": null, "xml_type": null, "area_gross": 1}]})")
            << R"(element 1 has no "geometry")";
        // The other rows give "cecb_class": null and get past it, so null is allowed but the key
        // itself must be there.
        QTest::newRow("no cecb_class")
            << QByteArray(R"({"name": "P", "plans": {}, "surfaces": [{"id": "1", "code": "a",
                  "kind": "Mur", "xml_type": null, "area_gross": 1,
                  "geometry": {"source": "x", "type": "polygon"}}]})")
            << R"(element 1 has no "cecb_class")";
        QTest::newRow("geometry no source")
            << QByteArray(R"({"name": "P", "plans": {}, "surfaces": [{"id": "1", "code": "a",
                  "kind": "Mur", "cecb_class": null, "xml_type": null, "area_gross": 1,
                  "geometry": {"type": "polygon"}}]})")
            << R"(element 1 geometry has no "source")";
        // The first point is a valid pair, so the message has to name the second. Points are
        // counted from 1 too.
        QTest::newRow("point of three") << document_with(R"("geometry": {"source": "a",
                  "type": "polygon", "points": [[0, 0], [1, 2, 3]]}, )")
                                        << "element 1 geometry: point 2 must be a pair";
        // null is a valid point because it stands for a gap in the line.
        QTest::newRow("point text") << document_with(R"("geometry": {"source": "a",
                  "type": "polygon", "points": [["0", 0]]}, )")
                                    << "point 1 must be a pair of numbers or null";
        // The area must be a number, where "u_value" may also be null.
        QTest::newRow("area null") << document_with(R"("area_gross": null, )")
                                   << R"(element 1: "area_gross" must be a number)";
        QTest::newRow("plans null") << QByteArray(R"({"name": "P", "plans": null})")
                                    << R"("plans" must be an object)";
        QTest::newRow("dimension no length")
            << QByteArray(R"({"name": "P", "plans": {}, "dimensions": [
                  {"geometry": {"source": "x", "type": "polyline"}}]})")
            << R"(dimension 1 has no "length")";
    }
    void bad_documents_are_refused()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QString, message);
        QString error;
        const auto p = project_from_json(doc, &error);
        QVERIFY(!p);
        // The expected text can be a fragment of the message, so the wording around it may change
        // without breaking the row.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Embedded texts can be very large, so the record refers to the plan's own buffer and does not
    // duplicate it. This has two sides to check: the pointers are equal, and the text still reads
    // correctly after the project has dropped its plans.
    void embedded_texts_are_shared_not_copied()
    {
        Project p = sample_project();
        const Plan& plan = *p.plans.find("plan-a");
        const ProjectRecord rec = project_to_dict(p);
        // A reference into the record's document, so rec has to stay in scope for as long as v is
        // used.
        const auto& v = rec.doc["plans"]["plan-a"]["image_data"];
        QCOMPARE(static_cast<const void*>(v.GetString()),
                 static_cast<const void*>(plan.image_data->constData()));
        // The record keeps the text alive after the project lets go of it.
        const QByteArray expected = *plan.image_data;
        // plan refers to an element of p.plans and must not be used after this line, which is why
        // the expected text was taken before it.
        p.plans.clear();
        QCOMPARE(QByteArray(v.GetString(), v.GetStringLength()), expected);
        // Writes the record after its project has lost the plans and compares with a fresh sample,
        // so the record depends on nothing left in p.
        QCOMPARE(record_to_json(rec.doc), project_to_json(sample_project()));
    }

    void pdf_sheet_keys_round_trip()
    {
        // A PDF sheet's keys come after the existing ones and read back exactly; the segments
        // text is the plan's buffer in the record, as the image text is.
        Project p = sample_project();
        Plan& sheet = *p.plans.find("plan-a");
        sheet.pdf_dpi = 120;
        sheet.pdf_source = QStringLiteral("3f1e-plan.pdf");
        // These coordinates are sums of powers of two, for example 300.125 = 300 + 1/8, so a float
        // holds them exactly and the decoded segments can be compared with ==.
        sheet.pdf_segments = encode_line_segments({{1.5f, 2.25f, 300.125f, -4.f}, {0, 0, 1, 1}});
        const QByteArray doc = project_to_json(p);
        // Compares positions in the text to fix the order of the keys: dxf_data, pdf_dpi,
        // pdf_source.
        QVERIFY(doc.indexOf("\"dxf_data\"") < doc.indexOf("\"pdf_dpi\": 120,"));
        QVERIFY(doc.indexOf("\"pdf_dpi\"") < doc.indexOf("\"pdf_source\": \"3f1e-plan.pdf\""));
        QString error;
        const auto back = project_from_json(doc, &error);
        QVERIFY2(back, qPrintable(error));
        const Plan& read = *back->plans.find("plan-a");
        QCOMPARE(read.pdf_dpi, 120);
        QCOMPARE(read.pdf_source, sheet.pdf_source);
        QCOMPARE(read.pdf_segments, sheet.pdf_segments);
        // Equal texts could both fail to decode, so the segments are decoded and compared as well.
        QVERIFY(*decode_line_segments(*read.pdf_segments) == *decode_line_segments(*sheet.pdf_segments));
        QCOMPARE(project_to_json(*back), doc);
        const ProjectRecord rec = project_to_dict(p);
        // Equal addresses show that the record did not copy the segments text.
        QCOMPARE(static_cast<const void*>(rec.doc["plans"]["plan-a"]["pdf_segments"].GetString()),
                 static_cast<const void*>(sheet.pdf_segments->constData()));

        // Other sheets, and files from before, have none of these keys and keep it so.
        const QByteArray plain = project_to_json(sample_project());
        QVERIFY(!plain.contains("pdf_dpi") && !plain.contains("pdf_source")
                && !plain.contains("pdf_segments"));
        const auto old = project_from_json(plain, &error);
        QVERIFY2(old, qPrintable(error));
        // A missing "pdf_dpi" reads as 0, and the two texts stay empty optionals.
        QCOMPARE(old->plans.find("plan-a")->pdf_dpi, 0);
        QVERIFY(!old->plans.find("plan-a")->pdf_segments && !old->plans.find("plan-a")->pdf_source);

        QByteArray wrong = doc;
        // The quotation marks turn the number into a text, which must be refused with the key in
        // the message.
        wrong.replace("\"pdf_dpi\": 120", "\"pdf_dpi\": \"120\"");
        QVERIFY(!project_from_json(wrong, &error));
        QVERIFY2(error.contains("pdf_dpi"), qPrintable(error));
    }

    // A path is worth keeping just while the plan's content is not in the document. One plan has a
    // path and no data, one has an image and one has a drawing, so the path is written once and
    // null twice.
    void filepath_written_only_without_embedded_data()
    {
        Project p(QStringLiteral("P"));
        Plan lost(QStringLiteral("lost"), QStringLiteral("plans/étage.png"));
        Plan embedded(QStringLiteral("embedded"), QStringLiteral("plans/rdc.png"));
        embedded.image_data = QByteArray("AAAA");
        Plan dxf(QStringLiteral("dxf"), QStringLiteral("plans/site.dxf"));
        dxf.dxf_data = QByteArray("AAAA");
        for (const Plan& plan : {lost, embedded, dxf})
            p.plans.insert(plan);
        const QByteArray doc = project_to_json(p);
        QCOMPARE(doc.count("\"filepath\": \"plans/étage.png\""), 1);
        QCOMPARE(doc.count("\"filepath\": null"), 2);
        const auto back = project_from_json(doc, nullptr);
        QVERIFY(back);
        QCOMPARE(back->plans.find(lost.id)->filepath, lost.filepath);
    }

    void older_file_gets_its_backgrounds_embedded()
    {
        QString error;
        const QString file = data_path("legacy/maison_ancienne.json");
        auto p = load_project_from_json(file, &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(p->plan_order, (QStringList{"p-rdc", "p-site", "p-notes", "p-lost"}));
        // Loading leaves the backgrounds outside. This separate step reads them, with paths
        // relative to the folder of the project file, and returns the plans it could not embed
        // with a reason for each.
        const auto left_out = embed_plan_backgrounds(*p, QFileInfo(file).absolutePath());
        // Of the four plans, p-rdc and p-site are embedded. The other two come back in tab order.
        QCOMPARE(left_out.size(), std::size_t(2));
        QCOMPARE(left_out[0].plan_id, QStringLiteral("p-notes"));
        QCOMPARE(left_out[0].reason, QStringLiteral("not a plan file"));
        QCOMPARE(left_out[1].plan_id, QStringLiteral("p-lost"));
        QCOMPARE(left_out[1].reason, QStringLiteral("No such file or directory"));
        const Plan* rdc = p->plans.find("p-rdc");
        // The project holds the content of the file as Base64 text, not as raw bytes.
        QCOMPARE(*rdc->image_data, read_file(data_path("legacy/plan_rdc.png")).toBase64());
        // After embedding, the path is cleared, and the content went into the image field alone.
        QVERIFY(!rdc->filepath && !rdc->dxf_data);
        const Plan* site = p->plans.find("p-site");
        // The suffix is in capitals here, so the kind of file has to be recognised whatever its
        // case.
        QCOMPARE(*site->dxf_data, read_file(data_path("legacy/site.DXF")).toBase64());
        QVERIFY(!site->image_data && !site->filepath);
        QCOMPARE(site->scale_m_per_pixel, 0.05); // no scale stored: the default with a path
        const Plan* lost = p->plans.find("p-lost");
        // A plan that could not be read keeps its path, so that its file can still be looked for
        // later.
        QCOMPARE(lost->filepath, std::optional<QString>("introuvable/etage.png"));
        QVERIFY(!lost->image_data);
        // A readable file that is no plan file stays out of the project.
        const Plan* notes = p->plans.find("p-notes");
        QCOMPARE(notes->filepath, std::optional<QString>("notes.txt"));
        QVERIFY(!notes->image_data && !notes->dxf_data);
        QCOMPARE(p->surfaces[1].parent_id, std::optional<QString>("s-wall"));
        QCOMPARE(p->surfaces[0].orientation, Orientation::South);
        QCOMPARE(p->surfaces[0].area_gross, 24.0);

        // Saved and read again: the embedded data stays, the lost plan keeps its path.
        QTemporaryDir dir;
        const QString out = dir.filePath("maison.vltc");
        QVERIFY2(save_project_to_json(*p, out, &error), qPrintable(error));
        const auto again = load_project_from_json(out, &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(*again->plans.find("p-rdc")->image_data, *rdc->image_data);
        QCOMPARE(again->plans.find("p-lost")->filepath, lost->filepath);
        // What was read is written again and gives the bytes of the saved file.
        QCOMPARE(project_to_json(*again), read_file(out));
    }

    void saving_replaces_the_file_atomically()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("projet.vltc");
        QString error;
        QVERIFY(save_project_to_json(Project(QStringLiteral("first")), path, &error));
        // The second save goes over an existing file, and the content compared next must be
        // entirely that of the second project.
        QVERIFY(save_project_to_json(sample_project(), path, &error));
        QCOMPARE(read_file(path), project_to_json(sample_project()));
        // No other file remains, so a temporary file used during the save must be gone by its end.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"projet.vltc"});

        // Saving does not create the missing folder. It fails and gives a reason.
        QVERIFY(!save_project_to_json(sample_project(), dir.filePath("missing/p.vltc"), &error));
        QVERIFY(!error.isEmpty());
        // The target is a folder: nothing is written and the folder stays.
        QVERIFY(QDir(dir.path()).mkdir("taken"));
        QVERIFY(!save_project_to_json(sample_project(), dir.filePath("taken"), &error));
        QVERIFY(QFileInfo(dir.filePath("taken")).isDir());
        // The two failed saves have left the earlier file in the same folder as it was.
        QCOMPARE(read_file(path), project_to_json(sample_project()));

        QVERIFY(!load_project_from_json(dir.filePath("none.vltc"), &error));
        QVERIFY(!error.isEmpty());
    }

    void fuzz_corpus_is_handled_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(data_path("fuzz_corpus"));
        // Gives one row per file in the folder, so a new input is covered by adding its file,
        // without a change here.
        for (const QString& name : corpus.entryList(QDir::Files))
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
    void fuzz_corpus_is_handled()
    {
        QFETCH(QString, path);
        QString error;
        const auto p = project_from_json(read_file(path), &error);
        // Both outcomes are allowed for these inputs, but a refusal must come with a reason.
        if (!p) {
            QVERIFY(!error.isEmpty());
            return;
        }
        // Whatever reads must write, and read back to the same document.
        const QByteArray written = project_to_json(*p);
        const auto again = project_from_json(written, &error);
        QVERIFY2(again, qPrintable(error));
        // The comparison is between the two written texts, not with the input, whose spacing, key
        // order or missing values may differ from what the writer produces.
        QCOMPARE(project_to_json(*again), written);
    }
};

// Runs the tests with a core application and no GUI. The .moc file has to be included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSerialization)
#include "tst_serialization.moc"
