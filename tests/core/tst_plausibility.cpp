/*
 * Runs check_plausibility() on small hand-built projects and compares what it reports with the
 * expected problems. The table-driven part starts each row from a fresh, problem-free project,
 * applies one stored edit to it and compares the complete French list, so a surplus line fails a
 * row just as a lacking one does. Further tests look at the problem records themselves (key,
 * element ids, sheet id, texts in other languages) and at the rule that tells a calibrated sheet
 * from one still at a default scale. Because the expected lists are complete, anything added to
 * the shared starting project must itself be free of problems.
 */
#include "plausibility.h"

#include "export_test_util.h"
#include "geometry.h"
#include "openings_bridge.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace veltrac;
using namespace veltrac::test;

using Change = std::function<void(Project&)>;
// Lets QTest store a Change in a data column and fetch it back. The macro has to stand at global
// scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Change)

namespace {

// A small project without any problem: a calibrated sheet with a south wall holding a window, a
// flat roof, a floor toward earth, an SRE zone and a bridge.
Project clean_project()
{
    // The rows depend on this content: six elements, all counted on sheet p1, and the codes Mu-1,
    // Fe-1, To-1, Sx-1, SRE-1 and PCl-1, by which edits find their target.
    Project p("Maison");
    Plan plan("Rez");
    plan.id = "p1";
    // Must differ from 0.01 and 0.05, the two scales that count as uncalibrated; otherwise an
    // extra line would turn up in nearly every row.
    plan.scale_m_per_pixel = 0.02;
    p.plans.insert(plan);
    p.plan_order = {"p1"};
    SurfaceFields w = wall("Mu-1", 20.0, Orientation::South);
    // Rows that add a second Mu-1 set the same b, so that the family rule sees only the difference
    // the row is about.
    w.b = 1.0;
    const QString wall_id = add_surface(p, w);
    // The wall's id makes the window its child, which the rows on parent keys and on outlines rely
    // on.
    add_surface(p, window("Fe-1", 2.0, Orientation::South), wall_id);
    add_surface(p, roof("To-1", 50.0, "FlatRoof"));
    add_surface(p, {SurfaceKind::Plancher, "FloorOther", "TowardsEarthUpToTwoMeters", "Sx-1", 40.0,
                    std::nullopt, 0.3, 0.5});
    add_surface(p, sre("SRE-1", 80.0));
    add_surface(p, bridge("PCl-1", 12.0, "Balcony"));
    return p;
}

// Returns the element itself, not a copy, so edits reach the project. With duplicate codes the
// first in project order wins; an unknown code aborts the run, so a mistyped row cannot pass
// unnoticed.
Surface& by_code(Project& p, const QString& code)
{
    for (Surface& s : p.surfaces)
        if (s.code == code)
            return s;
    qFatal("no element %s", qPrintable(code));
}

// Only stores the edit; the lookup happens when the row runs, on that row's own project. Code and
// edit are captured by copy because the closure outlives the rules_data() call that builds it.
Change on(const QString& code, std::function<void(Surface&)> edit)
{
    return [=](Project& p) { edit(by_code(p, code)); };
}

// Applies the edit to surfaces.back(), so it relies on add_surface() appending the new element at
// the end. The edit may be left out; the test for it is needed because calling an empty
// std::function throws.
Change add(SurfaceFields fields, std::function<void(Surface&)> edit = {})
{
    return [=](Project& p) {
        add_surface(p, fields);
        if (edit)
            edit(p.surfaces.back());
    };
}

// No orientation is given, which this class of wall may lack. With type "TowardsHeated" it also
// needs a next-room temperature, so such a row must set one or expect the line.
SurfaceFields other_wall(const QString& code, const QString& type)
{
    return {SurfaceKind::Mur, "WallOther", type, code, 10.0, std::nullopt, 0.4, 1.0};
}

// Same kind, Toit, as the flat roof but another class, which is what the family row "roof and
// ceiling share a section" needs.
SurfaceFields ceiling(const QString& code)
{
    return {SurfaceKind::Toit, "Ceiling", "TowardsHeated", code, 10.0, std::nullopt, 0.4, 1.0};
}

SurfaceFields exterior_floor(const QString& code)
{
    return {SurfaceKind::Plancher, "FloorExterior", "Exterior", code, 10.0, std::nullopt, 0.3, 1.0};
}

} // namespace

// QTest runs each private slot as a test, except that a slot named like another plus "_data" fills
// the table for it first.
class TestPlausibility : public QObject {
    Q_OBJECT
private slots:
    // One row per rule and its edges: the change to a clean project and the lines it gives.
    void rules_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        // The typed parameters convert a bare lambda or a braced list to the exact column types;
        // streaming a raw closure into the row would not match the column.
        auto row = [](const char* name, Change change, QStringList expected) {
            QTest::newRow(name) << change << expected;
        };
        // %1 takes the element's code, or its family key where the rule works on keys.
        const QString no_orientation = "%1 : orientation manquante";
        const QString invalid_u = "%1 : valeur U invalide";
        const QString temp_missing = "%1 : température pièce voisine manquante";
        const QString temp_refused = "%1 : température pièce voisine non admise pour ce type "
                                     "d’élément";
        const QString b_range = "%1 : facteur b %2 hors de l’intervalle 0.1 à 1.0";
        const QString too_long = "%1 : code de plus de 5 caractères";
        const QString family = "%1 : éléments de la même famille ont des propriétés différentes";
        const QString uncalibrated = "Rez : plan non calibré, %1 élément(s) mesuré(s) à l’échelle "
                                     "par défaut";

        // The baseline: if this row fails, the lines expected by the other rows cannot be relied
        // on either.
        row("clean", [](Project&) {}, {});

        // Areas and lengths
        row("zero area", on("Mu-1", [](Surface& s) { s.area_gross = 0.0; }),
            {"Mu-1 : surface ≤ 0"});
        row("negative area", on("SRE-1", [](Surface& s) { s.area_gross = -1.0; }),
            {"SRE-1 : surface ≤ 0"});
        // NaN compares false with everything, so a plain "area <= 0" would let it through; it has
        // to be reported like a zero area.
        row("area not a number", on("Fe-1", [](Surface& s) { s.area_gross = std::nan(""); }),
            {"Fe-1 : surface ≤ 0"});
        // A bridge keeps its length in area_gross and therefore gets the same line as a surface.
        row("zero-length bridge", on("PCl-1", [](Surface& s) { s.area_gross = 0.0; }),
            {"PCl-1 : surface ≤ 0"});

        // Class
        row("wall without class", on("Mu-1", [](Surface& s) { s.cecb_class.reset(); }),
            {"Mu-1 : classe CECB manquante"});
        // An empty class counts as missing, just like an unset one.
        row("opening without class", on("Fe-1", [](Surface& s) { s.cecb_class = ""; }),
            {"Fe-1 : classe CECB manquante"});
        row("trémie needs no class", add(tremie(SurfaceKind::Plancher, "Tr-1", 1.0)), {});

        // U-values; a ψ may be zero or negative, SRE zones and trémies carry none
        row("U unset", on("Mu-1", [](Surface& s) { s.u_value.reset(); }), {invalid_u.arg("Mu-1")});
        row("U zero", on("To-1", [](Surface& s) { s.u_value = 0.0; }), {invalid_u.arg("To-1")});
        row("U negative", on("Fe-1", [](Surface& s) { s.u_value = -1.0; }),
            {invalid_u.arg("Fe-1")});
        // Infinity is greater than zero, so a test of the sign alone would accept it.
        row("U infinite", on("Sx-1", [](Surface& s) { s.u_value = INFINITY; }),
            {invalid_u.arg("Sx-1")});
        // A ψ may have either sign but must still be present.
        row("psi unset", on("PCl-1", [](Surface& s) { s.u_value.reset(); }),
            {invalid_u.arg("PCl-1")});
        row("psi negative", on("PCl-1", [](Surface& s) { s.u_value = -0.05; }), {});
        row("SRE without U", on("SRE-1", [](Surface& s) { s.u_value.reset(); }), {});

        // Orientation required by the schema: roofs, exterior walls, openings
        row("exterior wall", on("Mu-1", [](Surface& s) { s.orientation.reset(); }),
            {no_orientation.arg("Mu-1")});
        row("window", on("Fe-1", [](Surface& s) { s.orientation.reset(); }),
            {no_orientation.arg("Fe-1")});
        row("roof", on("To-1", [](Surface& s) { s.orientation.reset(); }),
            {no_orientation.arg("To-1")});
        row("other wall may have none", add(other_wall("Mx-1", "TowardsEarthUpToTwoMeters")), {});
        row("without code", on("Mu-1", [](Surface& s) { s.code.clear(), s.orientation.reset(); }),
            {no_orientation.arg("<sans code>")});
        row("horizontal wall",
            on("Mu-1", [](Surface& s) { s.orientation = Orientation::Horizontal; }),
            {"Mu-1 : orientation horizontale non admise pour un mur"});
        // The horizontal orientation is refused for walls only; a roof and a window may have it.
        row("horizontal roof and window", [](Project& p) {
            by_code(p, "To-1").orientation = Orientation::Horizontal;
            by_code(p, "Fe-1").orientation = Orientation::Horizontal;
        }, {});

        // Next-room temperature
        row("towards heated without", add(other_wall("Mx-1", "TowardsHeated")),
            {temp_missing.arg("Mx-1")});
        row("towards heated with",
            add(other_wall("Mx-1", "TowardsHeated"),
                [](Surface& s) { s.temperature_next_room = 18.0; }),
            {});
        // An opening toward a heated room needs no temperature, unlike the wall of the same type
        // above.
        row("heated opening needs none",
            add({SurfaceKind::Ouverture, "TowardsHeated", "TowardsHeated", "Fe-2", 2.0,
                 Orientation::North, 2.5, 1.0}),
            {});
        row("on an exterior wall",
            on("Mu-1", [](Surface& s) { s.temperature_next_room = 20.0; }),
            {temp_refused.arg("Mu-1")});
        row("on a roof", on("To-1", [](Surface& s) { s.temperature_next_room = 20.0; }),
            {temp_refused.arg("To-1")});
        row("on an exterior floor",
            add(exterior_floor("So-1"), [](Surface& s) { s.temperature_next_room = 5.0; }),
            {temp_refused.arg("So-1")});
        row("on a ceiling",
            add(ceiling("Pl-1"), [](Surface& s) { s.temperature_next_room = 20.0; }), {});

        // b-factor range of the surfaces (openings and bridges are written without one)
        row("b below", on("Mu-1", [](Surface& s) { s.b_factor = 0.05; }),
            {b_range.arg("Mu-1", "0.05")});
        row("b above", on("Sx-1", [](Surface& s) { s.b_factor = 1.2; }),
            {b_range.arg("Sx-1", "1.2")});
        // Both bounds belong to the range: exactly 0.1 and exactly 1.0 give no line.
        row("b at the bounds", [](Project& p) {
            by_code(p, "Mu-1").b_factor = 0.1;
            by_code(p, "Sx-1").b_factor = 1.0;
        }, {});
        // Zero lies below 0.1 yet is not reported, because the value that gets written is 1.0.
        row("b zero is written as 1.0", on("To-1", [](Surface& s) { s.b_factor = 0.0; }), {});
        row("opening b not written", on("Fe-1", [](Surface& s) { s.b_factor = 1.5; }), {});

        // Code lengths as written: family key, and the parent's key of an opening
        row("code of six", on("To-1", [](Surface& s) { s.code = "Toit-1"; }),
            {too_long.arg("Toit-1")});
        // The code To-1 has four characters, but the family key To-100 has six. The key is what is
        // measured and what the line names.
        row("family key counts", on("To-1", [](Surface& s) { s.original_code = "To-100"; }),
            {too_long.arg("To-100")});
        // Mur-10 counts twice, as the wall's own key and as the parent key of Fe-1, yet one line
        // is expected.
        row("parent key listed once", on("Mu-1", [](Surface& s) { s.code = "Mur-10"; }),
            {too_long.arg("Mur-10")});
        // Five characters but six bytes in UTF-8, so the limit must count characters.
        row("five accented", on("To-1", [](Surface& s) { s.code = "Tö-10"; }), {});

        // Children within their parent (all test shapes are one triangle, so the clean
        // window lies exactly on its wall's outline)
        const QString outside = "%1 : dépasse de son élément parent %2, dont sa surface est "
                                "pourtant déduite";
        // Builds an edit that moves an element sideways by dx; dx is copied into the inner
        // closure, which outlives this call.
        const auto shift = [](double dx) {
            return [dx](Surface& s) { translate_points(s.geometry->points, dx, 0.0); };
        };
        row("child partly outside", on("Fe-1", shift(3.0)), {outside.arg("Fe-1", "Mu-1")});
        row("child wholly outside", on("Fe-1", shift(100.0)), {outside.arg("Fe-1", "Mu-1")});
        row("child within", on("Fe-1", [](Surface& s) {
                s.geometry->points = {Point{4, 1}, Point{6, 1}, Point{5, 3}};
            }), {});
        // The notch spans x 4 to 6 above y 4. The window's edge at y 5 leaves the wall there,
        // while its corners, at x 1 and 9, are all inside, so testing corners alone would find
        // nothing.
        row("concave parent", [](Project& p) {
            // An L-shaped wall; the window's corners lie in it, its top edge crosses the notch.
            by_code(p, "Mu-1").geometry->points = {Point{0, 0}, Point{10, 0}, Point{10, 10},
                                                   Point{6, 10}, Point{6, 4}, Point{4, 4},
                                                   Point{4, 10}, Point{0, 10}};
            by_code(p, "Fe-1").geometry->points = {Point{1, 5}, Point{9, 5}, Point{9, 3},
                                                   Point{1, 3}};
        }, {outside.arg("Fe-1", "Mu-1")});
        // The trémie is the last element added, so back() is the one moved; its parent is the
        // floor, which shows that the rule is not limited to windows in walls.
        row("trémie outside its floor", [](Project& p) {
            add_surface(p, tremie(SurfaceKind::Plancher, "Tr-1", 1.0), by_code(p, "Sx-1").id);
            translate_points(p.surfaces.back().geometry->points, 0.0, -1.0);
        }, {outside.arg("Tr-1", "Sx-1")});
        // Coordinates on different sheets cannot be compared, so even a shift of 100 gives no line
        // once the window's source is p2.
        row("parent on another sheet", [shift](Project& p) {
            by_code(p, "Fe-1").geometry->source = "p2";
            shift(100.0)(by_code(p, "Fe-1"));
        }, {});

        // Texts
        row("project name of 51", [](Project& p) { p.name = QString(51, u'é'); },
            {"Nom du projet de plus de 50 caractères : " + QString(51, u'é')});
        // The limit itself is allowed: 50 passes and 51 is reported.
        row("project name of 50", [](Project& p) { p.name = QString(50, u'x'); }, {});
        row("description of 251",
            on("Mu-1", [](Surface& s) { s.description = QString(251, u'd'); }),
            {"Mu-1 : description de plus de 250 caractères"});

        // Sheets never calibrated
        row("blank default", [](Project& p) { p.plans.find("p1")->scale_m_per_pixel = 0.01; },
            {uncalibrated.arg(6)});
        row("file default", [](Project& p) { p.plans.find("p1")->scale_m_per_pixel = 0.05; },
            {uncalibrated.arg(6)});
        // Nothing is measured on this sheet, so it gets no line.
        row("empty sheet", [](Project& p) {
            Plan blank("Vide");
            p.plans.insert(blank);
        }, {});
        // The bridge with this code is the only element on p2 and does not count, so p2 is treated
        // like an empty sheet.
        row("openings bridge not counted", [](Project& p) {
            Plan other("Étage");
            other.id = "p2";
            p.plans.insert(other);
            add_surface(p, bridge(OPENINGS_BRIDGE_CODE, 7.0, "WindowStop"), {}, "p2");
        }, {});

        // Families: what the reference alone writes must hold for every member
        row("U differs", [](Project& p) {
            SurfaceFields w = wall("Mu-1", 20.0, Orientation::South);
            w.u = 0.3;
            w.b = 1.0;
            add_surface(p, w);
        }, {family.arg("Mu-1")});
        // 35 against 20 is accepted for walls, whereas the next rows show that window sizes and
        // bridge lengths must agree within a family.
        row("wall areas may differ", [](Project& p) {
            SurfaceFields w = wall("Mu-1", 35.0, Orientation::South);
            w.b = 1.0;
            add_surface(p, w);
        }, {});
        row("window sizes differ", add(window("Fe-1", 3.0, Orientation::South)),
            {family.arg("Fe-1")});
        row("bridge lengths differ", add(bridge("PCl-1", 5.0, "Balcony")), {family.arg("PCl-1")});
        // Mu-7 joins the family through its original code. It faces north while Mu-1 faces south,
        // and the line names the family key, not Mu-7.
        row("by original code", add(wall("Mu-7", 20.0, Orientation::North),
                                    [](Surface& s) { s.original_code = "Mu-1", s.b_factor = 1.0; }),
            {family.arg("Mu-1")});
        // The temperature keeps the ceiling free of a line of its own, so what remains is the
        // clash with the roof that has the same code.
        row("roof and ceiling share a section", add(ceiling("To-1"), [](Surface& s) {
                s.temperature_next_room = 20.0;
            }), {family.arg("To-1")});
        // A wall and a roof may share the code To-1: families are formed within a section, not by
        // code alone.
        row("sections apart", add(other_wall("To-1", "TowardsEarthUpToTwoMeters")), {});
    }
    void rules()
    {
        REQUIRE_CATALOGUE();
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        Project p = clean_project();
        change(p);
        // Compares the whole list, order included.
        QCOMPARE(plausibility_lines(check_plausibility(p), "fr"), expected);
    }

    // What the check dialog needs besides the text: the elements or sheet to show, and the
    // order of the list.
    void problems_name_their_elements()
    {
        REQUIRE_CATALOGUE();
        Project p = clean_project();
        p.name = QString(60, u'n');
        p.plans.find("p1")->scale_m_per_pixel = 0.01;
        // Both Mu-1 walls end up without orientation, so they still agree as a family and no
        // fourth problem appears.
        SurfaceFields w = wall("Mu-1", 20.0, std::nullopt);
        w.b = 1.0;
        const QString second = add_surface(p, w);
        by_code(p, "Mu-1").orientation.reset(); // the first wall too: one line for both
        const auto problems = check_plausibility(p);
        // Has to come before the indexing below: a failed QCOMPARE leaves the function, so a
        // shorter list is not read past its end.
        QCOMPARE(problems.size(), std::size_t(3));
        QCOMPARE(problems[0].key, QString("val_project_name_too_long"));
        QVERIFY(problems[0].element_ids.isEmpty());
        QCOMPARE(problems[1].key, QString("val_uncalibrated_plan"));
        QCOMPARE(problems[1].plan_id, QString("p1"));
        // The clean project's six elements plus the second wall.
        QCOMPARE(problems[1].element_ids.size(), 7);
        QCOMPARE(problems[2].key, QString("val_missing_orientation"));
        QCOMPARE(problems[2].element_ids, (QStringList{p.surfaces.front().id, second}));
        // The language is chosen when the text is requested, so the same problem record serves
        // them all.
        QCOMPARE(problems[2].text("de"), QString("Mu-1: Orientierung fehlt"));
        QCOMPARE(problems[1].text("it"),
                 QString("Rez: piano non calibrato, 7 elemento/i misurato/i con la scala "
                         "predefinita"));
    }

    void calibration_rule_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("calibrated");
        QTest::newRow("blank default") << 0.01 << false;
        QTest::newRow("file default") << 0.05 << false;
        // The smallest double above 0.01 already counts as calibrated: the defaults are matched
        // exactly, without a tolerance.
        QTest::newRow("next double") << std::nextafter(0.01, 1.0) << true;
        QTest::newRow("calibrated") << 0.0125 << true;
    }
    void calibration_rule()
    {
        QFETCH(double, scale);
        QFETCH(bool, calibrated);
        Plan plan("P");
        plan.scale_m_per_pixel = scale;
        QCOMPARE(scale_looks_calibrated(plan), calibrated);
    }

    // A window that saw the calibration in its own run knows better than the scale.
    void calibration_known_to_the_caller()
    {
        REQUIRE_CATALOGUE();
        Project p = clean_project();
        p.plans.find("p1")->scale_m_per_pixel = 0.01;
        QVERIFY(check_plausibility(p, [](const Plan&) { return true; }).empty());
        p.plans.find("p1")->scale_m_per_pixel = 0.02;
        QCOMPARE(check_plausibility(p, [](const Plan&) { return false; }).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestPlausibility)
#include "tst_plausibility.moc"
