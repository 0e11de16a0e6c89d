/*
 * Pins down the rows that build_inventory makes from a project: their order, text, figures, and
 * the elements each one stands for. Small factories build the surfaces, and most expected headings
 * and totals come from the same translation table as the real ones, so those tests hold whatever
 * the wording; french_golden fixes the wording itself. The remaining tests cover the grouping into
 * families, the lookup from row text to element ids, and the static helpers of InventoryBuilder.
 */
#include "i18n.h"
#include "inventory_rows.h"
#include "models.h"

#include <QtTest>

#include <functional>

using namespace veltrac;

namespace {

// A small element factory: kind, class, type, code, area, orientation.
Surface make(SurfaceKind kind, const char* cls, const char* xml, const char* code, double area,
             std::optional<Orientation> orientation = std::nullopt)
{
    // U-value and b-factor stay unset here, which the rows show as "u-" and "b-". A null class or
    // type likewise leaves that field unset, as the trémies need for their class.
    Surface s;
    s.kind = kind;
    if (cls)
        s.cecb_class = QString::fromUtf8(cls);
    if (xml)
        s.xml_type = QString::fromUtf8(xml);
    s.code = QString::fromUtf8(code);
    s.area_gross = area;
    s.orientation = orientation;
    s.geometry = Geometry{"plan-a", "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}};
    return s;
}

Surface wall(const char* code, double area, std::optional<Orientation> o, double u = 0.25)
{
    Surface s = make(SurfaceKind::Mur, "WallExterior", "Facade", code, area, o);
    s.u_value = u;
    s.b_factor = 1.0;
    return s;
}

Surface window(const char* code, double area, std::optional<Orientation> o)
{
    Surface s = make(SurfaceKind::Ouverture, "Window", "Window", code, area, o);
    s.u_value = 3.0;
    s.b_factor = 1.0;
    return s;
}

// A slope of nullopt leaves the slope part out of the row, whereas 0.0 prints as "0°". The default
// orientation reads "SO" in French rows.
Surface roof(const char* code, double area, std::optional<double> slope,
             std::optional<Orientation> o = Orientation::SouthWest)
{
    Surface s = make(SurfaceKind::Toit, "Roof", "PitchedRoof", code, area, o);
    s.roof_slope_deg = slope;
    s.u_value = 0.2;
    s.b_factor = 1.0;
    return s;
}

// Has no U-value and no orientation, so its rows read "-- | u-".
Surface sre(const char* code, double area)
{
    Surface s = make(SurfaceKind::SRE, "EnergyReferenceArea", "Heated", code, area);
    s.b_factor = 1.0;
    return s;
}

// The length travels in area_gross and psi in u_value; the row then prints them as metres and
// after ψ.
Surface bridge(const char* code, double length, double psi)
{
    Surface s = make(SurfaceKind::PontThermique, "ThermalBridgeLinear", "WindowStop", code, length);
    s.geometry->type = "polyline";
    s.u_value = psi;
    s.b_factor = 1.0;
    return s;
}

// Works on a copy that keeps its own id and takes only the parent's id, so the parent must be the
// very surface, or a copy of it, that goes into the project.
Surface child_of(Surface s, const Surface& parent)
{
    s.parent_id = parent.id;
    return s;
}

QString T(const char* key, TrArgs args = {}, const QString& lang = "fr")
{
    return tr(lang, QString::fromLatin1(key), args);
}

// The abbreviation has to be given in the target language already: "O" is west in French but east
// in German.
QString facades(const char* abbrev, const QString& lang = "fr")
{
    return T("facades_section", {{"orientation", QString::fromUtf8(abbrev)}}, lang);
}

QString facades_total(const char* abbrev, double value, const QString& lang = "fr")
{
    return T("facades_total", {{"orientation", QString::fromUtf8(abbrev)}, {"value", value}}, lang);
}

using Builder = std::function<Project()>;

} // namespace

// Lets a table column hold the project factories.
Q_DECLARE_METATYPE(Builder)

class TestInventoryRows : public QObject {
    Q_OBJECT
private slots:
    // Each row carries a function instead of a finished project, so the surfaces are built only
    // when that row runs. The blank string at the start of a section is the spacer row before it;
    // the SRE section, which comes first, has none.
    void rows_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("has_elements");

        // No surfaces give no rows at all, not even headings, and has_elements is false.
        QTest::newRow("empty project") << Builder([] { return Project("p"); }) << "fr"
                                       << QStringList{} << false;

        // Bridges with one code are summed: 4.0 + 8.34 + 0.0 = 12.34, printed as 12.3 m. The one
        // of zero length still counts, hence 3x. This section has no total row.
        QTest::newRow("only a bridge") << Builder([] {
            Project p("p");
            p.surfaces.push_back(bridge("PCl-1", 4.0, 0.15));
            p.surfaces.push_back(bridge("PCl-1", 8.34, 0.15));
            p.surfaces.push_back(bridge("PCl-1", 0.0, 0.15));
            return p;
        }) << "fr" << QStringList{"", T("thermal_bridges_section"), "3xPCl-1 | ψ0.15 b1.0 | 12.3 m"}
                                       << true;

        // The net area in brackets is 20 - 2 - 1 = 17. The total is 20.0 because window and trémie
        // lie within the gross area and must not be added again. The trémie has no orientation of
        // its own, yet its row reads S like the wall.
        QTest::newRow("wall with window and trémie") << Builder([] {
            Project p("p");
            Surface w = wall("Mu-1", 20.0, Orientation::South);
            Surface win = child_of(window("Fe-1", 2.0, Orientation::South), w);
            Surface trap = child_of(make(SurfaceKind::Mur, nullptr, "Trémie", "Tr-1", 1.0), w);
            p.surfaces = {w, win, trap};
            return p;
        }) << "fr" << QStringList{"", facades("S"), "1xMu-1 | S | u0.25 b1.0 | 20.0(17.0) m²",
                                  "   ├ 1xFe-1 | S | u3.0 b1.0 | 2.0 m²",
                                  "   └ 1xTr-1 | S | u- b- | 1.0 m²", facades_total("S", 20.0)}
                                                     << true;

        // The second figure is the area along the slope: 50 / cos 30° = 57.735. At 0° it equals
        // the plan area and is left out. The total adds the sloped figures, 57.735 + 50 = 107.735.
        QTest::newRow("pitched roofs 30 and 0 degrees") << Builder([] {
            Project p("p");
            p.surfaces = {roof("To-1", 50.0, 30.0), roof("To-2", 50.0, 0.0)};
            return p;
        }) << "fr" << QStringList{"", T("roofs_section"), "1xTo-1 | SO | 30° | u0.2 b1.0 | 50.0(57.7) m²",
                                  "1xTo-2 | SO | 0° | u0.2 b1.0 | 50.0 m²",
                                  T("roofs_total", {{"value", 107.735}})}
                                                        << true;

        // A vertical slope counts as 89°, as the effective area does, instead of dividing by 0.
        QTest::newRow("roof at 90 degrees is capped") << Builder([] {
            Project p("p");
            p.surfaces = {roof("To-1", 10.0, 90.0)};
            return p;
        }) << "fr" << QStringList{"", T("roofs_section"), "1xTo-1 | SO | 90° | u0.2 b1.0 | 10.0(573.0) m²",
                                  T("roofs_total", {{"value", 572.987}})}
                                                      << true;

        // Windows without a parent get top-level rows: the horizontal one under the roofs, the
        // south one after the south walls. Both add to their section's total, so south is 20 + 2 =
        // 22; Fe-3 is already inside the wall's 20.
        QTest::newRow("free windows south and horizontal") << Builder([] {
            Project p("p");
            Surface w = wall("Mu-1", 20.0, Orientation::South);
            p.surfaces = {w, window("Fe-1", 2.0, Orientation::South),
                          window("Fe-2", 1.5, Orientation::Horizontal),
                          child_of(window("Fe-3", 1.0, Orientation::South), w),
                          make(SurfaceKind::Plancher, "FloorExterior", "Exterior", "So-1", 30.0)};
            return p;
        }) << "fr" << QStringList{"", T("roofs_section"), "1xFe-2 | H | u3.0 b1.0 | 1.5 m²",
                                  T("roofs_total", {{"value", 1.5}}), "", facades("S"),
                                  "1xMu-1 | S | u0.25 b1.0 | 20.0(19.0) m²",
                                  "   └ 1xFe-3 | S | u3.0 b1.0 | 1.0 m²",
                                  "1xFe-1 | S | u3.0 b1.0 | 2.0 m²", facades_total("S", 22.0), "",
                                  T("floors_section"), "1xSo-1 | -- | u- b- | 30.0 m²",
                                  T("floors_total", {{"value", 30.0}})}
                                                           << true;

        // has_elements can be true without a single row: walls and windows lacking an orientation
        // fit no facade section, but the project is not empty.
        QTest::newRow("no orientation, no section") << Builder([] {
            Project p("p");
            p.surfaces = {wall("Mu-1", 20.0, std::nullopt), window("Fe-1", 2.0, std::nullopt)};
            return p;
        }) << "fr" << QStringList{} << true;

        // The total is the energy reference area: the trémie is cut out, as in the import file.
        QTest::newRow("SRE total with trémie") << Builder([] {
            Project p("p");
            Surface a = sre("SRE-1", 60.0);
            Surface trap = child_of(make(SurfaceKind::SRE, nullptr, "Trémie", "Tr-1", 5.0), a);
            p.surfaces = {a, sre("SRE-2", 60.0), trap};
            return p;
        }) << "fr" << QStringList{T("sre_section"), "1xSRE-1 | -- | u- b1.0 | 60.0(55.0) m²",
                                  "   └ 1xTr-1 | -- | u- b- | 5.0 m²",
                                  "1xSRE-2 | -- | u- b1.0 | 60.0 m²", T("sre_total", {{"value", 115.0}})}
                                               << true;

        // The walls are added south-west first, yet the east section comes out first, so facade
        // order does not follow project order.
        QTest::newRow("German abbreviations") << Builder([] {
            Project p("p");
            p.surfaces = {sre("SRE-1", 80.0), wall("Mu-1", 12.0, Orientation::SouthWest),
                          wall("Mu-2", 8.0, Orientation::East)};
            return p;
        }) << "de" << QStringList{T("sre_section", {}, "de"), "1xSRE-1 | -- | u- b1.0 | 80.0 m²",
                                  T("sre_total", {{"value", 80.0}}, "de"),
                                  "", facades("O", "de"), "1xMu-2 | O | u0.25 b1.0 | 8.0 m²",
                                  facades_total("O", 8.0, "de"),
                                  "", facades("SW", "de"), "1xMu-1 | SW | u0.25 b1.0 | 12.0 m²",
                                  facades_total("SW", 12.0, "de")}
                                              << true;

        // Areas round ties to even: 0.25 gives 0.2 and 2.25 gives 2.2. 2.35 gives 2.4 because its
        // binary value lies just above the tie. Factors keep their shortest form with at least one
        // decimal, as in 0.125 and 1.0. The total adds unrounded areas: 2.25 + 2.35 = 4.6.
        QTest::newRow("numbers: shortest values, half-even areas") << Builder([] {
            Project p("p");
            Surface r = roof("To-1", 0.25, 30.5, Orientation::North);
            r.u_value = 0.125;
            Surface w1 = wall("Mu-1", 2.25, Orientation::North, 1.0);
            Surface w2 = wall("Mu-2", 2.35, Orientation::North, 0.3);
            p.surfaces = {r, w1, w2};
            return p;
        }) << "it" << QStringList{"", T("roofs_section", {}, "it"),
                                  "1xTo-1 | N | 30.5° | u0.125 b1.0 | 0.2(0.3) m²",
                                  T("roofs_total", {{"value", 0.2902}}, "it"), "",
                                  facades("N", "it"), "1xMu-1 | N | u1.0 b1.0 | 2.2 m²",
                                  "1xMu-2 | N | u0.3 b1.0 | 2.4 m²", facades_total("N", 4.6, "it")}
                                                                   << true;
    }

    void rows()
    {
        QFETCH(Builder, build);
        QFETCH(QString, lang);
        QFETCH(QStringList, expected);
        QFETCH(bool, has_elements);
        const Project p = build();
        const InventoryList list = build_inventory(p, lang);
        QCOMPARE(list.lines(), expected);
        QCOMPARE(list.has_elements, has_elements);
    }

    // Families: members (copies included) counted together, walls and roofs with one code kept
    // apart, SRE families in project order, each row mapping to exactly its elements.
    void families_and_row_map()
    {
        Project p("p");
        Surface w1 = wall("Mu-1", 10.0, Orientation::North);
        Surface w2 = wall("Mu-1", 10.0, Orientation::North);
        Surface copy = wall("Mu-3", 10.0, Orientation::North);
        // The copy joins the family of its original_code; its own code Mu-3 plays no part in the
        // grouping.
        copy.original_code = "Mu-1";
        Surface same_code_roof = roof("Mu-1", 5.0, std::nullopt, Orientation::North);
        Surface special = make(SurfaceKind::SRE, "EnergyReferenceArea", "NonHeated", "SRE-2", 7.0);
        p.surfaces = {w1, w2, copy, same_code_roof, special, sre("SRE-1", 50.0)};
        const InventoryList list = build_inventory(p, "fr");
        const QStringList lines = list.lines();
        // Row 0 is the section heading. SRE-2 precedes SRE-1 because it comes first in the
        // project; sorting by code would swap them.
        QCOMPARE(lines.at(1), QStringLiteral("1xSRE-2 | -- | u- b- | 7.0 m²"));
        QCOMPARE(lines.at(2), QStringLiteral("1xSRE-1 | -- | u- b1.0 | 50.0 m²"));
        // For walls the area is that of one member, 10.0, not the sum of the three; the sum of
        // 30.0 shows only in the facade total. Bridge rows differ, as they print a summed length.
        QVERIFY(lines.contains("3xMu-1 | N | u0.25 b1.0 | 10.0 m²"));
        QVERIFY(lines.contains("1xMu-1 | N | u0.2 b1.0 | 5.0 m²"));
        QCOMPARE(*list.elements_of("3xMu-1 | N | u0.25 b1.0 | 10.0 m²"),
                 (QStringList{w1.id, w2.id, copy.id}));
        // Headings and blank rows have no entry, so elements_of gives a null pointer that callers
        // must check before dereferencing.
        QCOMPARE(list.elements_of(lines.at(0)), nullptr);
        QCOMPARE(list.elements_of(QString()), nullptr);
        // The roof also faces north, but its 5.0 stays out of the facade total.
        QCOMPARE(lines.last(), T("facades_total", {{"orientation", "N"}, {"value", 30.0}}));
    }

    // Two child rows that read the same under different parents share the last one's entry.
    void same_text_rows_share_entry()
    {
        Project p("p");
        Surface a = wall("Mu-1", 10.0, Orientation::West);
        Surface b = wall("Mu-2", 10.0, Orientation::West);
        Surface wa = child_of(window("Fe-1", 1.0, Orientation::West), a);
        Surface wb = child_of(window("Fe-1", 1.0, Orientation::West), b);
        p.surfaces = {a, b, wa, wb};
        const InventoryList list = build_inventory(p, "fr");
        const QString child = QStringLiteral("   └ 1xFe-1 | O | u3.0 b1.0 | 1.0 m²");
        // Both rows are still printed; only the lookup merges them, and wa can no longer be
        // reached through the row text.
        QCOMPARE(list.lines().count(child), 2);
        QCOMPARE(*list.elements_of(child), QStringList{wb.id});
    }

    // Literal French rows of a realistic project, as a consultant reads them.
    void french_golden()
    {
        // tr hands back the key itself when the table has no text for it; the literal rows below
        // could not match then.
        if (veltrac::tr("fr", "sre_section") == QLatin1String("sre_section"))
            QSKIP("translation table not filled in yet");
        Project p("p");
        Surface zone = sre("SRE-1", 123.456);
        Surface w = wall("Mu-1", 20.0, Orientation::SouthWest);
        p.surfaces = {zone, w, child_of(window("Fe-1", 2.0, Orientation::SouthWest), w),
                      roof("To-1", 50.0, 30.0), bridge("PCl-0", 6.0, 0.15)};
        // Written out by hand so that a changed translation shows up here. The derived figures are
        // 50 / cos 30° = 57.7 and 20 - 2 = 18.
        const QStringList expected = {
            "---- Surface de référence énergétique ----",
            "1xSRE-1 | -- | u- b1.0 | 123.5 m²",
            "SRE totale = 123.5 m²",
            "",
            "---- Toitures ----",
            "1xTo-1 | SO | 30° | u0.2 b1.0 | 50.0(57.7) m²",
            "Total toitures = 57.7 m²",
            "",
            "---- Façades SO ----",
            "1xMu-1 | SO | u0.25 b1.0 | 20.0(18.0) m²",
            "   └ 1xFe-1 | SO | u3.0 b1.0 | 2.0 m²",
            "Total façades SO = 20.0 m²",
            "",
            "---- Ponts thermiques ----",
            "1xPCl-0 | ψ0.15 b1.0 | 6.0 m",
        };
        QCOMPARE(build_inventory(p, "fr").lines(), expected);
        // Index 2 is the SRE total: heading, one zone, total.
        QCOMPARE(build_inventory(p, "de").lines().at(2), QStringLiteral("EBF gesamt = 123.5 m²"));
    }

    void helpers()
    {
        // The separator belongs to the returned text, so a roof without a slope adds nothing to
        // its row.
        QCOMPARE(InventoryBuilder::format_slope(roof("To-1", 1, 30.0)), QStringLiteral(" | 30°"));
        QCOMPARE(InventoryBuilder::format_slope(roof("To-1", 1, 12.75)), QStringLiteral(" | 12.75°"));
        QCOMPARE(InventoryBuilder::format_slope(roof("To-1", 1, std::nullopt)), QString());
        Surface flat = roof("To-1", 1, 10.0);
        // The type decides before the slope does: a FlatRoof prints no slope even though 10° is
        // set.
        flat.xml_type = "FlatRoof";
        QCOMPARE(InventoryBuilder::format_slope(flat), QString());

        Project p("p");
        Surface zone = sre("SRE-1", 60.0);
        p.surfaces = {zone, sre("SRE-2", 60.0),
                      child_of(make(SurfaceKind::SRE, nullptr, "Trémie", "Tr-1", 5.0), zone),
                      wall("Mu-1", 99.0, Orientation::North)};
        // The trémie is cut out of the zone it lies in, as the import file counts it.
        QCOMPARE(InventoryBuilder::_compute_total_sre(p), 115.0);

        // The references are pointers into p.surfaces, so the project must not gain or lose
        // surfaces while refs or groups are in use.
        InventoryBuilder::SurfaceRefs refs;
        for (const Surface& s : p.surfaces)
            refs.push_back(&s);
        const auto groups = InventoryBuilder::_group_surfaces_for_inventory(refs);
        QVERIFY(groups.roofs.empty() && groups.floors.empty());
        // Index 0 is the north facade. The SRE zones and the trémie passed in as well land in
        // neither roofs, floors nor this facade.
        QCOMPARE(groups.facades[0].size(), std::size_t(1));
        QCOMPARE(groups.facades[0].front()->code, QStringLiteral("Mu-1"));

        Project b("b");
        b.surfaces = {bridge("PCl-2", 2.0, 0.2)};
        // Every row ends with a newline, the last one included; the leading newline is the blank
        // spacer row.
        QCOMPARE(inventory_text(b, "fr"),
                 "\n" + T("thermal_bridges_section") + "\n1xPCl-2 | ψ0.2 b1.0 | 2.0 m\n");
        QCOMPARE(inventory_text(Project("e"), "fr"), QString());
    }
};

QTEST_GUILESS_MAIN(TestInventoryRows)
#include "tst_inventory_rows.moc"
