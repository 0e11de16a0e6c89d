/*
 * Pins the contents of the CECB catalogue and of the thermal bridge table, then tests the
 * functions that read them. Rows are found by kind and type together; from them come an element's
 * class, U and b values, its default type and its label in each language. The code numbering is
 * tested apart from the catalogue, on projects built from a list of codes. The tables are shared,
 * so a test that needs an altered row works on a copy. In the data tables a negative number or an
 * empty text often stands for an absent optional value.
 */
#include "cecb_config.h"
#include "i18n.h"

#include <QSet>
#include <QtTest>

using namespace veltrac;

namespace {

// A null original, the default, leaves original_code unset, while an empty text that is not null
// is stored. The numbering test needs both cases.
Surface with_code(const QString& code, const QString& original = {})
{
    Surface s;
    s.code = code;
    if (!original.isNull())
        s.original_code = original;
    return s;
}

// Sets just the two fields that form the catalogue key; tests add U, b or a class themselves when
// they need a value to be kept or replaced.
Surface element(SurfaceKind kind, const QString& xml_type)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml_type;
    return s;
}

using OptD = std::optional<double>;

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void rows_in_order()
    {
        const auto& rows = CECB_MAP_XML();
        // A failed QCOMPARE leaves the test, so the fixed positions below are not read from a
        // shorter table.
        QCOMPARE(rows.size(), std::size_t(34));
        // A few rows pinned by position: the order decides lookups by class.
        QCOMPARE(rows[0].xml_type, QStringLiteral("Facade"));
        QCOMPARE(rows[14].xml_type, QStringLiteral("Exterior"));
        QCOMPARE(rows[22].kind, QStringLiteral("Mur"));
        QCOMPARE(rows[23].kind, QStringLiteral("Plancher"));
        QCOMPARE(rows[24].kind, QStringLiteral("Toit"));
        QCOMPARE(rows[25].kind, QStringLiteral("SRE"));
        QCOMPARE(rows[33].xml_type, QStringLiteral("NonHeated"));

        QSet<QString> keys;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& r = rows[i];
            // The conditions below count rows from 1, so n == 15 is rows[14].
            const int n = int(i) + 1;
            // The type alone is no key: TowardsEarthMoreThanTwoMeters exists for both Toit and
            // Plancher. The count of 34 after the loop proves that no pair occurs twice, so a
            // lookup by pair has one answer.
            keys.insert(r.kind + '|' + r.xml_type);
            QVERIFY2(QRegularExpression("^#[0-9A-F]{6}$").match(r.color).hasMatch(),
                     qPrintable(r.color));
            QVERIFY(kind_from_value(r.kind).has_value());
            // The four investment fields come together or not at all: a row that gains one must
            // gain the others, and this range must follow when rows are added or moved.
            const bool has_investment = n <= 22 || (n >= 27 && n <= 31);
            QCOMPARE(r.investment_costs.has_value(), has_investment);
            QCOMPARE(r.life_span.has_value(), has_investment);
            QCOMPARE(r.value_preservation.has_value(), has_investment);
            QCOMPARE(r.costs_calculation_base.has_value(), has_investment);
            QCOMPARE(r.export_type.has_value(), n == 15);
            QCOMPARE(r.default_xml_type.has_value(), n == 32);
            const bool tremie = r.xml_type == QStringLiteral("Trémie");
            // Cut-outs carry no class, U or b. Row 32 has a U but no b, which is why the last
            // condition differs from the other two.
            QCOMPARE(!r.cecb_class.has_value(), tremie);
            QCOMPARE(!r.u.has_value(), tremie);
            QCOMPARE(!r.b.has_value(), tremie || n == 32);
        }
        QCOMPARE(keys.size(), 34);
        // Present and false is not the same as absent; the loop has shown that just this row holds
        // a value.
        QCOMPARE(rows[14].export_type, std::optional<bool>(false));
    }

    void row_values_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("b"); // negative: no value
        QTest::addColumn<QString>("color");
        QTest::addColumn<int>("cost"); // negative: no investment data
        QTest::addColumn<int>("life");
        QTest::addColumn<QString>("preservation");
        QTest::newRow("facade") << "Mur" << "Facade" << "WallExterior" << "Mu" << 1.0 << 1.0
                                << "#CC3300" << 100 << 50 << "Remise en état et rénovation";
        QTest::newRow("wall earth <2m") << "Mur" << "TowardsEarthUpToTwoMeters" << "WallOther"
                                        << "Mx" << 1.0 << 0.85 << "#CC6600" << 0 << 50
                                        << "Pas de travaux";
        QTest::newRow("flat roof") << "Toit" << "FlatRoof" << "Roof" << "To" << 1.0 << 1.0
                                   << "#800080" << 230 << 40 << "Nouvelle couverture";
        QTest::newRow("ceiling unheated") << "Toit" << "CeilingUnheated" << "Ceiling" << "Pl"
                                          << 1.0 << 0.9 << "#FF6699" << 0 << 50
                                          << "Pas de travaux";
        QTest::newRow("ceiling earth >2m") << "Toit" << "TowardsEarthMoreThanTwoMeters"
                                           << "Ceiling" << "Pl" << 1.0 << 1.0 << "#CC3399" << 0
                                           << 40 << "Pas de travaux";
        QTest::newRow("floor earth >2m") << "Plancher" << "TowardsEarthMoreThanTwoMeters"
                                         << "FloorOther" << "Sx" << 1.0 << 0.4 << "#336600" << 0
                                         << 50 << "Pas de travaux";
        QTest::newRow("door") << "Ouverture" << "Door" << "Door" << "Fe" << 2.5 << 1.0
                              << "#2E86AB" << 2500 << 30 << "Remplacement";
        QTest::newRow("door attached") << "Ouverture" << "DoorTowardsAttachedRoom"
                                       << "DoorTowardsAttachedRoom" << "Fe" << 2.5 << 0.8
                                       << "#3399FF" << 1000 << 30 << "Remplacement";
        QTest::newRow("bridge") << "Pont thermique" << "ThermalBridges" << "ThermalBridgeLinear"
                                << "PCl" << 0.1 << -1.0 << "#CC33CC" << -1 << 0 << "";
        // U is 0.0 here and not missing: the row holds a value of zero, unlike the cut-outs, which
        // hold none.
        QTest::newRow("sre heated") << "SRE" << "Heated" << "EnergyReferenceArea" << "SRE" << 0.0
                                    << 1.0 << "#FF0000" << -1 << 0 << "";
        QTest::newRow("sre non heated") << "SRE" << "NonHeated" << "EnergyReferenceArea" << "SRE"
                                        << 0.0 << 1.0 << "#9933CC" << -1 << 0 << "";
    }
    void row_values()
    {
        QFETCH(QString, kind);
        QFETCH(QString, xml);
        QFETCH(QString, cls);
        QFETCH(QString, prefix);
        QFETCH(double, u);
        QFETCH(double, b);
        QFETCH(QString, color);
        QFETCH(int, cost);
        QFETCH(int, life);
        QFETCH(QString, preservation);
        const CecbRow* r = find_cecb_row(kind, xml);
        QVERIFY(r);
        QCOMPARE(r->cecb_class, std::optional<QString>(cls));
        QCOMPARE(r->prefix, prefix);
        QCOMPARE(r->u, OptD(u));
        // Turns the negative marker back into an empty optional, so that a missing b cannot pass
        // for a b of zero.
        QCOMPARE(r->b, b < 0 ? OptD() : OptD(b));
        QCOMPARE(r->color, color);
        // With a negative cost the life and preservation columns are mere fillers and are not
        // compared.
        if (cost < 0) {
            QVERIFY(!r->investment_costs);
        } else {
            QCOMPARE(r->investment_costs, std::optional<int>(cost));
            QCOMPARE(r->life_span, std::optional<int>(life));
            QCOMPARE(r->value_preservation, std::optional<QString>(preservation));
            QCOMPARE(r->costs_calculation_base, std::optional<QString>("PerSquareMeter"));
        }
    }

    void thermal_bridge_table()
    {
        const auto& map = THERMAL_BRIDGE_MAP();
        QCOMPARE(map.size(), std::size_t(10));
        const CecbRow* row = find_cecb_row(SurfaceKind::PontThermique, "ThermalBridges");
        QVERIFY(row);
        QCOMPARE(row->default_xml_type, std::optional<QString>("CustomType"));
        QStringList order;
        for (const auto& tb : map) {
            order << thermal_bridge_type_value(tb.type);
            // Converts the type to its text and back, so two types sharing one text would be
            // noticed.
            QCOMPARE(thermal_bridge_type_from_value(order.last()), tb.type);
            // Qualified because QObject brings its own tr() into the class, which would be found
            // first.
            QCOMPARE(veltrac::tr("fr", tb.label_key), tb.french_label);
        }
        // The catalogue row lists its allowed types separately from the bridge table, so a bridge
        // added to one must be added to the other at the same place.
        QCOMPARE(row->allowed_xml_types, order);
        QCOMPARE(order.first(), QStringLiteral("CeilingOrWall"));
        QCOMPARE(order.last(), QStringLiteral("CustomType"));
        QCOMPARE(find_thermal_bridge("BuildingBase")->psi, 0.45);
        QCOMPARE(find_thermal_bridge("RoofEdge")->psi, 0.12);
        QCOMPARE(find_thermal_bridge("CustomType")->psi, 0.15);
        // The lookup wants the whole name; the beginning of CustomType is not enough.
        QVERIFY(!find_thermal_bridge("Custom"));
    }

    // The rule under test is the lowest free number from 1 upwards for the prefix. With Fe-1, Fe-2
    // and Fe-4 taken the answer is Fe-3, not Fe-5.
    void next_code_data()
    {
        QTest::addColumn<QStringList>("codes"); // "code" or "code<original"
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty project") << QStringList{} << "Fe" << "Fe-1";
        QTest::newRow("gap filled") << QStringList{"Fe-1", "Fe-2", "Fe-4"} << "Fe" << "Fe-3";
        QTest::newRow("gap at 1") << QStringList{"Fe-2", "Fe-3"} << "Fe" << "Fe-1";
        QTest::newRow("other prefix") << QStringList{"Mu-1", "Mx-1"} << "Mu" << "Mu-2";
        // SREX-1 begins with SRE but not with "SRE-", so it takes no number from this prefix.
        QTest::newRow("prefix is compared with hyphen") << QStringList{"SREX-1", "SR-1"} << "SRE"
                                                        << "SRE-1";
        // Just Fe-1 counts here. Fe-2b does not occupy 2, because the part after the hyphen must
        // be a number as a whole.
        QTest::newRow("non-numeric part skipped") << QStringList{"Fe-1", "Fe-A", "Fe-", "Fe-2b"}
                                                  << "Fe" << "Fe-2";
        // What follows a second hyphen is ignored, so Fe-1-a and Fe-2-b occupy 1 and 2.
        QTest::newRow("second hyphen ends the number") << QStringList{"Fe-1-a", "Fe-2-b"} << "Fe"
                                                       << "Fe-3";
        QTest::newRow("openings bridge never proposed") << QStringList{"PCl-0"} << "PCl"
                                                        << "PCl-1";
        // The first element counts as 1 through its original code, which with Fe-2 leaves 3.
        // Counting its own code 5 instead would give Fe-1.
        QTest::newRow("family code counts, not own code")
            << QStringList{"Fe-5<Fe-1", "Fe-2"} << "Fe" << "Fe-3";
        QTest::newRow("empty original uses code") << QStringList{"Fe-1<"} << "Fe" << "Fe-2";
        QTest::newRow("one family, one number") << QStringList{"Fe-1", "Fe-1", "Fe-1"} << "Fe"
                                                << "Fe-2";
        // Nine codes push the result to SRE-10, which has six characters and must not be cut
        // short.
        QTest::newRow("past five characters")
            << QStringList{"SRE-1", "SRE-2", "SRE-3", "SRE-4", "SRE-5", "SRE-6", "SRE-7",
                           "SRE-8", "SRE-9"}
            << "SRE" << "SRE-10";
        // The number does not fit an integer; it is skipped like a text and neither blocks 1 nor
        // fails the call.
        QTest::newRow("huge number ignored") << QStringList{"Fe-99999999999999999999999"} << "Fe"
                                             << "Fe-1";
        // The prefix may contain a hyphen itself, so the number has to be sought after the full
        // prefix and not after the first hyphen.
        QTest::newRow("prefix with hyphen") << QStringList{"A-B-1", "A-B-2", "A-1"} << "A-B"
                                            << "A-B-3";
    }
    void next_code()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        Project p;
        for (const QString& c : codes) {
            // Without a "<" there is one part and no original code. "Fe-1<" gives a second, empty
            // part, for which the element's own code must count.
            const QStringList parts = c.split('<');
            p.surfaces.push_back(parts.size() > 1 ? with_code(parts[0], parts[1])
                                                  : with_code(parts[0]));
        }
        QCOMPARE(next_cecb_code(p, prefix), expected);
    }

    // The kind is passed as an int and cast back in the test. Without the force flags a value
    // already present is kept and a missing one is filled from the catalogue; the rows for
    // openings, SRE and cut-outs show the exceptions.
    void apply_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<double>("u_before"); // negative: none
        QTest::addColumn<double>("b_before");
        QTest::addColumn<bool>("force_b");
        QTest::addColumn<bool>("force_u");
        QTest::addColumn<QString>("cls"); // empty: none
        QTest::addColumn<double>("u_after");
        QTest::addColumn<double>("b_after");
        const int fe = int(SurfaceKind::Ouverture), mu = int(SurfaceKind::Mur),
                  sre = int(SurfaceKind::SRE), sol = int(SurfaceKind::Plancher);
        QTest::newRow("new window") << fe << "Window" << -1.0 << -1.0 << false << false
                                    << "Window" << 3.0 << 1.0;
        QTest::newRow("window to attached room gets b 1.0")
            << fe << "WindowTowardsAttachedRoom" << -1.0 << -1.0 << false << false
            << "WindowTowardsAttachedRoom" << 3.0 << 1.0;
        // An opening's b becomes 1.0 even unforced, although the catalogue gives 0.8 for this
        // type. The U of 1.2 follows the normal rule and stays.
        QTest::newRow("opening b always 1.0") << fe << "DoorTowardsAttachedRoom" << 1.2 << 0.5
                                              << false << false << "DoorTowardsAttachedRoom"
                                              << 1.2 << 1.0;
        QTest::newRow("force_u overwrites") << fe << "Window" << 1.1 << 1.0 << false << true
                                            << "Window" << 3.0 << 1.0;
        QTest::newRow("existing U kept") << mu << "Facade" << 0.25 << -1.0 << false << false
                                         << "WallExterior" << 0.25 << 1.0;
        // This row and the next differ in force_b alone: 0.6 survives without it and gives way to
        // the catalogue's 0.8 with it.
        QTest::newRow("existing b kept") << mu << "TowardsUnheatedNoIsolation" << -1.0 << 0.6
                                         << false << false << "WallOther" << 1.0 << 0.6;
        QTest::newRow("force_b overwrites") << mu << "TowardsUnheatedNoIsolation" << -1.0 << 0.6
                                            << true << false << "WallOther" << 1.0 << 0.8;
        // The catalogue row has a U of 0.0, but it is not copied to an SRE, and force_u does not
        // change that in the next row.
        QTest::newRow("sre keeps no U") << sre << "Heated" << -1.0 << -1.0 << false << false
                                        << "EnergyReferenceArea" << -1.0 << 1.0;
        QTest::newRow("sre keeps U even forced") << sre << "NonHeated" << 0.5 << -1.0 << false
                                                 << true << "EnergyReferenceArea" << 0.5 << 1.0;
        QTest::newRow("wall cut-out empty") << mu << "Trémie" << -1.0 << -1.0 << false << false
                                            << "" << -1.0 << -1.0;
        // The cut-out row has no values to offer, so forcing empties U and b; the row after this
        // one shows that they stay when nothing is forced.
        QTest::newRow("cut-out forced clears") << sol << "Trémie" << 0.3 << 0.7 << true << true
                                               << "" << -1.0 << -1.0;
        QTest::newRow("cut-out unforced keeps") << sol << "Trémie" << 0.3 << 0.7 << false << false
                                                << "" << 0.3 << 0.7;
    }
    void apply()
    {
        QFETCH(int, kind);
        QFETCH(QString, xml);
        QFETCH(double, u_before);
        QFETCH(double, b_before);
        QFETCH(bool, force_b);
        QFETCH(bool, force_u);
        QFETCH(QString, cls);
        QFETCH(double, u_after);
        QFETCH(double, b_after);
        Surface s = element(SurfaceKind(kind), xml);
        // A wrong class to start with shows that the class is replaced in each row, forced or not,
        // and removed for cut-outs.
        s.cecb_class = QStringLiteral("stale");
        if (u_before >= 0)
            s.u_value = u_before;
        if (b_before >= 0)
            s.b_factor = b_before;
        QString error;
        QVERIFY(apply_cecb(s, force_b, force_u, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(s.cecb_class, cls.isEmpty() ? std::optional<QString>() : cls);
        QCOMPARE(s.u_value, u_after < 0 ? OptD() : OptD(u_after));
        QCOMPARE(s.b_factor, b_after < 0 ? OptD() : OptD(b_after));
    }

    void apply_missing_key_changes_nothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown type") << int(SurfaceKind::Mur) << "Nope"
                                      << "CECB_MAP_XML manquant pour (Mur, Nope)";
        QTest::newRow("type of another kind") << int(SurfaceKind::Toit) << "Facade"
                                              << "CECB_MAP_XML manquant pour (Toit, Facade)";
        // The catalogue has one row for bridges, under ThermalBridges. A bridge element carries a
        // type from the bridge table instead, so this lookup finds nothing.
        QTest::newRow("bridge element") << int(SurfaceKind::PontThermique) << "CustomType"
                                        << "CECB_MAP_XML manquant pour (Pont thermique, CustomType)";
    }
    void apply_missing_key_changes_nothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, xml);
        QFETCH(QString, message);
        Surface s = element(SurfaceKind(kind), xml);
        s.cecb_class = QStringLiteral("Roof");
        s.u_value = 0.3;
        // Taken after the class and U are set, so the comparison below would notice if the failed
        // call had cleared or replaced either one.
        const Signature before = s.signature();
        QString error;
        // Both force flags are on, the case most likely to overwrite something before the missing
        // row is noticed.
        QVERIFY(!apply_cecb(s, true, true, &error));
        QCOMPARE(error, message);
        QVERIFY(s.signature() == before);
    }

    void default_types()
    {
        QCOMPARE(default_xml_type_for(SurfaceKind::Ouverture), std::optional<QString>("Window"));
        QCOMPARE(default_xml_type_for(SurfaceKind::Mur), std::optional<QString>("Facade"));
        QCOMPARE(default_xml_type_for(SurfaceKind::Toit), std::optional<QString>("PitchedRoof"));
        QCOMPARE(default_xml_type_for(SurfaceKind::Plancher), std::optional<QString>("Exterior"));
        // SRE and thermal bridges have no default type, so callers must handle an empty result.
        QCOMPARE(default_xml_type_for(SurfaceKind::SRE), std::nullopt);
        QCOMPARE(default_xml_type_for(SurfaceKind::PontThermique), std::nullopt);
        // Every default type names a row of its kind.
        for (SurfaceKind k : ALL_SURFACE_KINDS)
            if (auto t = default_xml_type_for(k))
                QVERIFY(find_cecb_row(k, *t));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sre fr is the key's text") << "SRE" << "Heated" << "fr"
                                                  << "Surface de Référence Energétique";
        QTest::newRow("sre de") << "SRE" << "Heated" << "de" << "Energiebezugsfläche";
        QTest::newRow("tremie de") << "Mur" << "Trémie" << "de" << "Aussparung";
        QTest::newRow("tremie it") << "SRE" << "Trémie" << "it" << "Apertura";
        // "en" has no texts of its own here, so the French one is returned rather than the key.
        QTest::newRow("unknown language falls back to French") << "Ouverture" << "Window" << "en"
                                                               << "Fenêtre";
    }
    void labels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, xml);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        const CecbRow* r = find_cecb_row(kind, xml);
        QVERIFY(r);
        QCOMPARE(get_cecb_label(*r, lang), expected);
        // Finding the label by kind and type must agree with reading it from the row directly.
        QCOMPARE(situation_from_xml_type(kind, xml, lang), std::optional<QString>(expected));
    }

    void label_fallbacks()
    {
        // A copy, because the steps below take away one label source after another and the
        // catalogue itself must stay intact.
        CecbRow r = *find_cecb_row("Mur", "Facade");
        r.label_key = QStringLiteral("cecb_not_in_table");
        QCOMPARE(get_cecb_label(r, "de"), QStringLiteral("cecb_not_in_table"));
        r.label_key.clear();
        QCOMPARE(get_cecb_label(r, "de"), QStringLiteral("Mur extérieur"));
        r.ui_label.clear();
        QCOMPARE(get_cecb_label(r, "de"), QStringLiteral("???"));

        ThermalBridgeInfo tb = *find_thermal_bridge("Balcony");
        QCOMPARE(get_thermal_bridge_label(tb, "fr"), QStringLiteral("Balcon"));
        QCOMPARE(get_thermal_bridge_label(tb, "xx"), QStringLiteral("Balcon"));
        tb.label_key.clear();
        QCOMPARE(get_thermal_bridge_label(tb, "fr"), QStringLiteral("???"));

        // Facade exists for Mur but not for Toit, and the answer is an empty optional rather than
        // a placeholder text.
        QCOMPARE(situation_from_xml_type(SurfaceKind::Toit, "Facade"), std::nullopt);
        QCOMPARE(situation_from_xml_type(SurfaceKind::Plancher, "TowardsHeated", "it"),
                 std::optional<QString>("Verso riscaldato"));
    }

    // The element dialog maps situation labels back to types, so labels of one kind must
    // differ in every language.
    void labels_unique_per_kind()
    {
        for (const QString& lang : LANGUAGES()) {
            for (SurfaceKind k : ALL_SURFACE_KINDS) {
                QSet<QString> seen;
                for (const auto& r : CECB_MAP_XML()) {
                    // Uniqueness is needed within one kind; the same text, such as that of the
                    // cut-outs, may appear under several.
                    if (r.kind != kind_value(k))
                        continue;
                    const QString label = get_cecb_label(r, lang);
                    QVERIFY2(!seen.contains(label), qPrintable(lang + ": " + label));
                    seen.insert(label);
                    // A key with no text would be shown as itself and still be unique, so the
                    // check above could not notice a missing translation.
                    QVERIFY(lookup_text(lang, r.label_key).has_value());
                }
            }
            QSet<QString> bridges;
            for (const auto& tb : THERMAL_BRIDGE_MAP())
                bridges.insert(get_thermal_bridge_label(tb, lang));
            // Two bridges with the same label would collapse into one entry and leave fewer than
            // ten.
            QCOMPARE(bridges.size(), 10);
        }
    }
};

// No application object is created, so the catalogue and the translations have to work without
// one.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
