/*
 * Checks the import XML of a project: its structure, the figures in it, its exact text form and
 * its behaviour when export or writing fails. Most tests assemble a small project with the shared
 * helpers, build the element tree in memory and read it by path; others compare the final bytes
 * with a golden file or let xmllint validate them against the schema. The figures show how
 * surfaces with one code merge into a single item with a quantity, and how cut-outs, slopes and
 * rounding enter its area. The energy reference area is also compared with the inventory and the
 * annex, which must show the same value.
 */
#include "export_test_util.h"
#include "export_word.h"
#include "export_xml.h"
#include "inventory_rows.h"
#include "number_format.h"
#include "i18n.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace veltrac;
using namespace veltrac::test;

namespace {

// Follows the names down from root and gives null at the first one that is absent; an empty path
// gives root itself. The pointer leads into the tree, so root must outlive it.
const XmlElement* at(const XmlElement& root, const QStringList& path)
{
    const XmlElement* e = &root;
    for (const QString& name : path) {
        e = e->child(name);
        if (!e)
            return nullptr;
    }
    return e;
}

// The marker text keeps an absent element apart from one that is present but empty, a difference
// the bridge test relies on.
QString text_at(const XmlElement& root, const QStringList& path)
{
    const XmlElement* e = at(root, path);
    return e ? e->text : QStringLiteral("<missing>");
}

QStringList child_names(const XmlElement& e)
{
    QStringList names;
    for (const XmlElement& c : e.children)
        names << c.name;
    return names;
}

// For projects that are expected to export. A refusal aborts the test program with its reason, so
// tests of refusals call the export functions directly.
XmlElement build(const Project& p)
{
    QString error;
    auto doc = build_cecb_document(p, &error);
    if (!doc)
        qFatal("export failed: %s", qPrintable(error));
    return *doc;
}

const QStringList ENVELOPE = {"CurrentState", "BuildingEnvelope"};

// Gives the Items element of an envelope section, or a shared empty element if there is none, so
// that callers can test children without a null check. The element is static because a reference
// to it is returned. Otherwise the reference leads into doc, which the caller must keep alive.
const XmlElement& items_of(const XmlElement& doc, const QString& section)
{
    static const XmlElement none;
    const XmlElement* e = at(doc, ENVELOPE + QStringList{section, "Items"});
    return e ? *e : none;
}

// A small house with one element of every exported sort, used for the golden file and the
// schema check.
Project small_house()
{
    // The golden file holds the exact bytes for this project, so a change to an element, a value
    // or the order of adding calls for a new golden file.
    Project p("Maison");
    const QString mu = add_surface(p, wall("Mu-1", 20.0, Orientation::South));
    add_surface(p, window("Fe-1", 2.0, Orientation::South), mu);
    add_surface(p, tremie(SurfaceKind::Mur, "Tr-1", 1.0), mu);
    add_surface(p, wall("Mu-1", 20.0, Orientation::South));
    const QString west = add_surface(p, wall("Mu-2", 12.5, Orientation::West));
    SurfaceFields door{SurfaceKind::Ouverture, "Door", "Door", "Fe-2", 2.1, Orientation::West, 1.8, 1.0};
    add_surface(p, door, west);
    SurfaceFields inner{SurfaceKind::Mur, "WallOther", "TowardsHeated", "Mx-1", 8.0,
                      Orientation::North, 0.4, 0.8};
    add_surface(p, inner);
    add_surface(p, roof("To-1", 50.0, "PitchedRoof", 30.0));
    add_surface(p, roof("To-2", 15.0, "FlatRoof"));
    SurfaceFields ceiling{SurfaceKind::Toit, "Ceiling", "CeilingUnheated", "Pl-1", 20.0,
                        std::nullopt, 0.3, 0.9};
    add_surface(p, ceiling);
    // back() is the ceiling just added, so the temperature has to be set before the next surface.
    p.surfaces.back().temperature_next_room = 10.0;
    SurfaceFields floor_ext{SurfaceKind::Plancher, "FloorExterior", "Exterior", "So-1", 10.0,
                          std::nullopt, 0.3, 1.0};
    add_surface(p, floor_ext);
    SurfaceFields floor_earth{SurfaceKind::Plancher, "FloorOther", "TowardsEarthUpToTwoMeters",
                            "Sx-1", 60.0, std::nullopt, 0.3, 0.5};
    const QString sx = add_surface(p, floor_earth);
    add_surface(p, tremie(SurfaceKind::Plancher, "Tr-2", 4.0), sx);
    const QString zone = add_surface(p, sre("SRE-1", 75.25));
    add_surface(p, tremie(SurfaceKind::SRE, "Tr-3", 4.0), zone);
    add_surface(p, sre("SRE-2", 9.0));
    add_surface(p, bridge("PCl-1", 12.34, "BuildingBase"));
    // This bridge is added after PCl-1 although its code sorts before it. Items follow the order
    // in which their codes first appear.
    add_surface(p, bridge("PCl-0", 17.96, "WindowStop"));
    return p;
}

} // namespace

class TestExportXml : public QObject {
    Q_OBJECT
private slots:
    void golden_small_house()
    {
        REQUIRE_CATALOGUE();
        const QByteArray actual = cecb_xml_bytes(small_house());
        QFile golden(QStringLiteral(VELTRAC_TEST_DATA "/export_xml/small_house.xml"));
        // If the golden file cannot be opened, expected stays empty, so the test fails and still
        // writes the actual output.
        QByteArray expected = golden.open(QIODevice::ReadOnly) ? golden.readAll() : QByteArray();
#ifdef Q_OS_WIN
        // The writer ends lines with CRLF on Windows, while the golden file is kept with plain
        // line feeds. Both sides are raw bytes, so the difference has to be levelled here.
        expected.replace("\n", "\r\n");
#endif
        if (actual != expected) {
            // The output goes to the temporary folder, where it can be compared with the golden
            // file or replace it after a wanted change.
            QFile out(QDir::temp().filePath("small_house_actual.xml"));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual);
            QFAIL(qPrintable("differs from the golden file; written to " + out.fileName()));
        }
    }

    void validates_against_import_schema()
    {
        REQUIRE_CATALOGUE();
        const QString xsd = QStringLiteral(VELTRAC_SHARED_FIXTURES "/schema/SIAImportPlus.xsd");
        if (!QFile::exists(xsd))
            QSKIP("shared fixtures not present");
        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        if (xmllint.isEmpty())
            QSKIP("xmllint not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath("house.xml");
        QString error;
        QVERIFY2(export_project_to_cecb_xml(small_house(), path, &error), qPrintable(error));
        QProcess lint;
        // With --noout xmllint prints no copy of the document. Its exit code is 0 when the file is
        // valid, and the error stream names the offending element.
        lint.start(xmllint, {"--noout", "--schema", xsd, path});
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
    }

    void energy_reference_area_data()
    {
        QTest::addColumn<QList<double>>("heated");
        QTest::addColumn<double>("tremie");     // cut out of the first heated zone; 0: none
        QTest::addColumn<double>("non_heated"); // a special area outside the SRE; 0: none
        QTest::addColumn<QString>("expected");
        QTest::newRow("one zone rounds down") << QList<double>{80.4} << 0.0 << 0.0 << "80";
        // The sum is 20.5, a tie between 20 and 21, and the even one wins. The next row has 21.5,
        // where the even neighbour is 22.
        QTest::newRow("half to even") << QList<double>{10.25, 10.25} << 0.0 << 0.0 << "20";
        QTest::newRow("half to even up") << QList<double>{21.5} << 0.0 << 0.0 << "22";
        // The cut-out comes off the sum of the zones: 60 + 60 − 5 = 115.
        QTest::newRow("trémie cut out") << QList<double>{60.0, 60.0} << 5.0 << 0.0 << "115";
        QTest::newRow("outside SRE ignored") << QList<double>{50.0} << 0.0 << 30.0 << "50";
        // The difference 2 − 5 = −3 is held at 0.
        QTest::newRow("never negative") << QList<double>{2.0} << 5.0 << 0.0 << "0";
        QTest::newRow("no zone") << QList<double>{} << 0.0 << 0.0 << "0";
    }
    void energy_reference_area()
    {
        QFETCH(QList<double>, heated);
        QFETCH(double, tremie);
        QFETCH(double, non_heated);
        QFETCH(QString, expected);
        Project p("P");
        for (double a : heated)
            add_surface(p, sre("SRE-1", a));
        // The cut-out hangs on the first zone, so a data row with a trémie needs at least one
        // heated zone; front() is undefined on an empty list. The qualified call below is needed
        // because the local variable hides the function of the same name.
        if (tremie > 0)
            add_surface(p, test::tremie(SurfaceKind::SRE, "Tr-1", tremie), p.surfaces.front().id);
        if (non_heated > 0) {
            // The special area gets a cut-out of its own, which must not lower the result either:
            // the expected value is 50, not 49 or 80.
            const QString special = add_surface(p, sre("SRE-2", non_heated, "NonHeated"));
            add_surface(p, test::tremie(SurfaceKind::SRE, "Tr-2", 1.0), special);
        }
        const XmlElement doc = build(p);
        QCOMPARE(text_at(doc, {"General", "BuildingData", "EnergyReferenceArea"}), expected);
        // The inventory and the annex show the same value, with one decimal.
        const QString shown = format_fixed(veltrac::energy_reference_area(p), 1);
        // Formatting with no decimals must round as the import file does, so 20.5 has to read "20"
        // here as well.
        QCOMPARE(format_fixed(veltrac::energy_reference_area(p), 0), expected);
        if (!heated.isEmpty() || non_heated > 0) {
            QVERIFY(build_inventory(p, "fr").lines().contains("SRE totale = " + shown + " m²"));
        }
        // The annex has a total row for the reference area if there is a heated zone; with none
        // the row is left out instead of showing 0.
        const auto annex = add_total_rows(build_all_rows(p, "fr"), p, "fr");
        const auto total = std::find_if(annex.begin(), annex.end(), [](const AnnexRow& r) {
            return r.description == QStringLiteral("Total SRE");
        });
        if (heated.isEmpty()) {
            QVERIFY(total == annex.end());
        } else {
            QVERIFY(total != annex.end());
            QCOMPARE(total->area_nette, shown);
        }
        // The same whole number appears a second time, under the building usage.
        QCOMPARE(text_at(doc, {"General", "BuildingUsages", "SingleHomeBuildingUsage", "Area"}),
                 expected);
        // SRE zones are no envelope items.
        for (const char* section : {"RoofsAndCeilings", "Walls", "WindowsAndDoors", "Floors"})
            QVERIFY(items_of(doc, section).children.empty());
        // Without bridges the section itself is absent, not just empty.
        QVERIFY(!at(doc, ENVELOPE + QStringList{"ThermalBridges"}));
    }

    void surface_family_area_data()
    {
        // case_no selects a project in the switch of the test. A row with a number the switch
        // lacks leaves the project empty and fails at the check for items.
        QTest::addColumn<int>("case_no");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("area");
        // The two walls share the deduction: (20 + 20 − 1) / 2 = 19.5. The 2 m² window is not
        // taken off.
        QTest::newRow("window kept, trémie deducted") << 0 << "Walls" << "2" << "19.5";
        // The expected figure comes from deducting 5.7735 as entered, with no slope factor: (2 ×
        // 57.735 − 5.7735) / 2 = 54.848, which rounds to 54.85.
        QTest::newRow("pitched roof slope-corrected") << 1 << "RoofsAndCeilings" << "2" << "54.85";
        // The cut-out of 4 exceeds the floor of 3, and the result is held at 0 while the item
        // stays in the file.
        QTest::newRow("deductions beyond gross") << 2 << "Floors" << "1" << "0.0";
        // The nested wall of 5 lowers its parent from 20 to 15. The test reads the first item,
        // which is the parent because it was added first.
        QTest::newRow("local U area deducted") << 3 << "Walls" << "1" << "15.0";
        QTest::newRow("rounding to 2 decimals") << 4 << "Walls" << "3" << "3.33";
    }
    void surface_family_area()
    {
        QFETCH(int, case_no);
        QFETCH(QString, section);
        QFETCH(QString, quantity);
        QFETCH(QString, area);
        Project p("P");
        switch (case_no) {
        case 0: {
            const QString a = add_surface(p, wall("Mu-1", 20.0, Orientation::South));
            add_surface(p, window("Fe-1", 2.0, Orientation::South), a);
            add_surface(p, tremie(SurfaceKind::Mur, "Tr-1", 1.0), a);
            add_surface(p, wall("Mu-1", 20.0, Orientation::South));
            break;
        }
        case 1: { // 2 × 50 m² at 30° = 115.47 m², less a 6 m² trémie at the same slope ratio
            const QString a = add_surface(p, roof("To-1", 50.0, "PitchedRoof", 30.0));
            add_surface(p, roof("To-1", 50.0, "PitchedRoof", 30.0));
            add_surface(p, tremie(SurfaceKind::Toit, "Tr-1", 5.7735), a);
            break;
        }
        case 2: {
            SurfaceFields f{SurfaceKind::Plancher, "FloorOther", "TowardsHeated", "Sx-1", 3.0};
            const QString a = add_surface(p, f);
            add_surface(p, tremie(SurfaceKind::Plancher, "Tr-1", 4.0), a);
            break;
        }
        case 3: { // a local U-value area inside a wall is deducted and exported on its own
            const QString a = add_surface(p, wall("Mu-1", 20.0, Orientation::North));
            add_surface(p, wall("Mu-2", 5.0, Orientation::North), a);
            break;
        }
        case 4:
            // The areas are 9.99, 0.005 and 0.005, together 10.00. Divided by the quantity this is
            // 3.333, which rounds to 3.33.
            for (int i = 0; i < 3; ++i)
                add_surface(p, wall("Mu-1", i == 0 ? 10.0 - 0.01 : 0.005, Orientation::North));
            break;
        }
        const XmlElement doc = build(p);
        const XmlElement& items = items_of(doc, section);
        QVERIFY(!items.children.empty());
        QCOMPARE(text_at(items.children.front(), {"Quantity"}), quantity);
        QCOMPARE(text_at(items.children.front(), {"Area"}), area);
    }

    void wall_family_child_order()
    {
        REQUIRE_CATALOGUE();
        Project p("P");
        SurfaceFields w = wall("Mu-1", 20.0, Orientation::South);
        // An unset factor is still written, and the expected text below is "1.0".
        w.b = std::nullopt;
        add_surface(p, w);
        add_surface(p, w);
        const XmlElement doc = build(p);
        const XmlElement& items = items_of(doc, "Walls");
        QCOMPARE(items.children.size(), std::size_t(1));
        const XmlElement& item = items.children.front();
        QCOMPARE(item.name, QStringLiteral("WallExterior"));
        // The whole list is compared, so a child that is added, dropped or moved fails the test,
        // not just one with a wrong value.
        QCOMPARE(child_names(item),
                 (QStringList{"ExpertCode", "ExpertDescription", "Quantity", "InvestmentCosts",
                              "CostsCalculationBase", "LifeSpan", "ValuePreservation", "Area",
                              "UValue", "BFactor", "Orientation", "Type"}));
        QStringList texts;
        for (const XmlElement& c : item.children)
            texts << c.text;
        QCOMPARE(texts, (QStringList{"Mu-1", "Mur extérieur S", "2", "100", "PerSquareMeter", "50",
                                     "Remise en état et rénovation", "20.0", "0.25", "1.0",
                                     "South", "Facade"}));
    }

    void floors_and_descriptions()
    {
        REQUIRE_CATALOGUE();
        Project p("P");
        SurfaceFields ext{SurfaceKind::Plancher, "FloorExterior", "Exterior", "So-1", 10.0};
        SurfaceFields earth{SurfaceKind::Plancher, "FloorOther", "TowardsEarthUpToTwoMeters",
                          "Sx-1", 60.0};
        SurfaceFields west = wall("Mu-1", 10.0, Orientation::West);
        // A description of blanks counts as none, so the generated text "Mur extérieur O" is
        // expected. One with content is used with the blanks around it removed.
        west.description = "   ";
        SurfaceFields own = wall("Mu-2", 10.0, Orientation::West);
        own.description = "  Façade côté jardin ";
        add_surface(p, ext);
        add_surface(p, earth);
        add_surface(p, west);
        add_surface(p, own);
        const XmlElement doc = build(p);
        const XmlElement& floors = items_of(doc, "Floors");
        QCOMPARE(floors.children.size(), std::size_t(2));
        // An exterior floor carries no Type, while the other floor does; neither kind is told
        // apart by position alone, so the order of adding above matters for these indexes.
        QVERIFY(!floors.children[0].child("Type"));
        QCOMPARE(text_at(floors.children[1], {"Type"}), QStringLiteral("TowardsEarthUpToTwoMeters"));
        QVERIFY(!floors.children[1].child("Orientation"));
        QCOMPARE(text_at(floors.children[1], {"ExpertDescription"}),
                 QStringLiteral("Contre terre < 2m"));
        const XmlElement& walls = items_of(doc, "Walls");
        QCOMPARE(text_at(walls.children[0], {"ExpertDescription"}), QStringLiteral("Mur extérieur O"));
        QCOMPARE(text_at(walls.children[1], {"ExpertDescription"}),
                 QStringLiteral("Façade côté jardin"));
    }

    void openings_data()
    {
        QTest::addColumn<std::optional<double>>("frame_fraction");
        QTest::addColumn<QString>("ff");
        // The file holds the glazed share, which is 1 less the frame fraction: 1 − 0.25 = 0.75,
        // and 1 − 0.333 = 0.667 rounds to 0.67. An unset or NaN fraction gives 0.7.
        QTest::newRow("ff 0.25") << std::optional<double>(0.25) << "0.75";
        QTest::newRow("ff unset") << std::optional<double>() << "0.7";
        QTest::newRow("ff not a number") << std::optional<double>(std::nan("")) << "0.7";
        QTest::newRow("ff 0.333") << std::optional<double>(0.333) << "0.67";
    }
    void openings()
    {
        QFETCH(std::optional<double>, frame_fraction);
        QFETCH(QString, ff);
        Project p("P");
        const QString mu = add_surface(p, wall("Mu-1", 20.0, Orientation::South));
        // back() is still the wall at this point, so both codes have to be set before the windows
        // are added. The window items must then name "Mu-1" as parent, not "Mu-7".
        p.surfaces.back().original_code = "Mu-1";
        p.surfaces.back().code = "Mu-7"; // the family key is the original code
        for (double area : {1.5, 2.0, 3.25}) {
            add_surface(p, window("Fe-1", area, Orientation::South), mu);
            p.surfaces.back().frame_fraction = frame_fraction;
        }
        add_surface(p, window("Fe-2", 1.0, Orientation::East));
        const XmlElement doc = build(p);
        const XmlElement& items = items_of(doc, "WindowsAndDoors");
        QCOMPARE(items.children.size(), std::size_t(2));
        const XmlElement& fe1 = items.children[0];
        QCOMPARE(fe1.name, QStringLiteral("Window"));
        QCOMPARE(text_at(fe1, {"Quantity"}), QStringLiteral("3"));
        // Openings export the area of the first element, not a mean: 1.5, 2.0 and 3.25 would
        // average 2.25. This differs from walls, roofs and floors.
        QCOMPARE(text_at(fe1, {"Area"}), QStringLiteral("1.5"));
        QCOMPARE(text_at(fe1, {"GValue"}), QStringLiteral("0.5"));
        QCOMPARE(text_at(fe1, {"FF"}), ff);
        QCOMPARE(text_at(fe1, {"FS"}), QStringLiteral("1.0"));
        QCOMPARE(text_at(fe1, {"Orientation"}), QStringLiteral("South"));
        QCOMPARE(text_at(fe1, {"ExpertCodeParent"}), QStringLiteral("Mu-1"));
        QVERIFY(!fe1.child("BFactor") && !fe1.child("Type"));
        // Fe-2 was added without a parent, so the element is absent, not empty.
        QVERIFY(!items.children[1].child("ExpertCodeParent"));
        // The wall keeps its full area: openings are subtracted by the import itself.
        QCOMPARE(text_at(items_of(doc, "Walls").children[0], {"Area"}), QStringLiteral("20.0"));
    }

    void opening_without_class_fails_cleanly()
    {
        Project p("P");
        SurfaceFields w = window("Fe-9", 1.0, Orientation::North);
        // An opening without a class cannot be exported, and the whole export is refused.
        w.cecb_class = std::nullopt;
        add_surface(p, w);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.xml");
        QVERIFY(write_bytes(path, "previous"));
        QString error;
        QVERIFY(!export_project_to_cecb_xml(p, path, &error));
        // The message names the element if the text catalogue has the entry, so the check depends
        // on the catalogue being loaded.
        if (lookup_text("fr", "val_missing_cecb"))
            QVERIFY2(error.contains("Fe-9"), qPrintable(error));
        // The old content has to survive, which requires the refusal to come before the target is
        // replaced.
        QCOMPARE(read_bytes(path), QByteArray("previous"));
    }

    void thermal_bridges()
    {
        Project p("P");
        add_surface(p, bridge("PCl-1", 12.34, "BuildingBase"));
        add_surface(p, bridge("PCl-1", 3.0, "BuildingBase"));
        add_surface(p, bridge("PCl-0", 7.25, "WindowStop"));
        SurfaceFields untyped = bridge("PCl-2", 1.0, "");
        untyped.xml_type = std::nullopt;
        // For a bridge the field u holds the psi value. Unset u and type still produce their
        // elements, with empty text, as the last item shows.
        untyped.u = std::nullopt;
        add_surface(p, untyped);
        const XmlElement doc = build(p);
        const XmlElement& items = items_of(doc, "ThermalBridges");
        QCOMPARE(items.children.size(), std::size_t(3));
        QCOMPARE(child_names(items.children[0]),
                 (QStringList{"ExpertCode", "ExpertDescription", "Quantity", "PsiValue", "Length",
                              "Type"}));
        QCOMPARE(text_at(items.children[0], {"Quantity"}), QStringLiteral("2"));
        // The first bridge gives the length, rounded from 12.34, although the family also has one
        // of 3.0; neither the sum 15.34 nor the mean 7.67 is written.
        QCOMPARE(text_at(items.children[0], {"Length"}), QStringLiteral("12.3")); // own length
        QCOMPARE(text_at(items.children[0], {"PsiValue"}), QStringLiteral("0.15"));
        // 7.25 is exact in binary and so a true tie, which goes to the even digit 2.
        QCOMPARE(text_at(items.children[1], {"Length"}), QStringLiteral("7.2")); // ties to even
        QCOMPARE(text_at(items.children[1], {"Type"}), QStringLiteral("WindowStop"));
        QCOMPARE(text_at(items.children[2], {"PsiValue"}), QString());
        QCOMPARE(text_at(items.children[2], {"Type"}), QString());
        QVERIFY(!at(doc, ENVELOPE + QStringList{"ThermalBridges", "Condition"}));
    }

    void text_form()
    {
        Project p("A & B <\"C\">");
        SurfaceFields w = wall("Mu-1", 1e-7, Orientation::North);
        // XML 1.0 does not allow the control character at the end, so it has to be dropped; the
        // quotes and signs are escaped instead.
        w.description = "x < y & \"z\"\x01";
        add_surface(p, w);
        const QByteArray xml = cecb_xml_bytes(p);
        const QByteArray nl =
#ifdef Q_OS_WIN
            "\r\n";
#else
            "\n";
#endif
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + nl + "<SIARecord "));
        QVERIFY(xml.endsWith("</SIARecord>" + nl));
        QVERIFY(xml.contains("<SIARecord xmlns=\"http://www.geak.ch/Import/v4/\" "
                             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"));
        QVERIFY(xml.contains(nl + "  <General ProjectName=\"A &amp; B &lt;&quot;C&quot;&gt;\">"));
        // An element without text is written in the short, self-closing form.
        QVERIFY(xml.contains(nl + "      <Title/>" + nl));
        QVERIFY(xml.contains("<ExpertDescription>x &lt; y &amp; &quot;z&quot;</ExpertDescription>"));
        // The area of 1e-7 rounds to zero at two decimals and still keeps one digit after the
        // point.
        QVERIFY(xml.contains("<Area>0.0</Area>"));
        QVERIFY(xml.contains("<AverageRoomHeight>2.4</AverageRoomHeight>"));
        QVERIFY(xml.contains("<BuildingDepth>10.0</BuildingDepth>"));
        QVERIFY(!xml.contains('\t'));
    }

    void value_text_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals"); // -1: not rounded
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 2.0 << -1 << "2.0";
        // The text has the fewest digits that read back as the same double, which here takes 17 of
        // them.
        QTest::newRow("shortest") << 0.1 + 0.2 << -1 << "0.30000000000000004";
        QTest::newRow("rounded not padded") << 12.3 << 2 << "12.3";
        // The double nearest to 2.675 lies slightly below it, so this is no tie and rounds down.
        // By contrast 0.125 is exact, a true tie, and goes to the even digit in "0.12".
        QTest::newRow("exact binary below half") << 2.675 << 2 << "2.67";
        QTest::newRow("half to even") << 0.125 << 2 << "0.12";
        QTest::newRow("tiny without exponent") << 1e-7 << -1 << "0.0000001";
        QTest::newRow("huge without exponent") << 1e21 << -1 << "1000000000000000000000.0";
        // Rounding gives negative zero, and the sign must not show.
        QTest::newRow("negative zero") << -0.001 << 2 << "0.0";
        QTest::newRow("not a number") << std::nan("") << -1 << "";
    }
    void value_text()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        // round_half_even changes the value and plain_real_text writes it. That is why 12.3 at two
        // decimals stays "12.3" without a trailing zero.
        QCOMPARE(plain_real_text(decimals < 0 ? value : round_half_even(value, decimals)), expected);
    }

    void refusal_and_file_names()
    {
        Project empty("P");
        QCOMPARE(xml_export_refusal(empty, "fr"), veltrac::tr("fr", "no_surface_export"));
        // The literal sentence is compared when the catalogue has it; the check above holds in
        // either case because both sides use the same lookup.
        if (lookup_text("fr", "no_surface_export"))
            QCOMPARE(xml_export_refusal(empty, "fr"), QStringLiteral("Aucune surface à exporter."));
        Project one("P");
        // One reference zone is enough to export, although it makes no envelope item.
        add_surface(one, sre("SRE-1", 1.0));
        QVERIFY(xml_export_refusal(one).isEmpty());

        QCOMPARE(default_export_file_name(std::nullopt, ".xml"), QStringLiteral("export_cecb.xml"));
        // A null path is treated like an unset one.
        QCOMPARE(default_export_file_name(QString(), ".xml"), QStringLiteral("export_cecb.xml"));
        QCOMPARE(default_export_file_name("/home/u/Maison.vltc", ".xml"), QStringLiteral("Maison.xml"));
        // The last suffix alone is replaced, so the dot inside the name stays, and the dot in the
        // folder name plays no part.
        QCOMPARE(default_export_file_name("/h/a.b/Mai.son.json", ".docx"),
                 QStringLiteral("Mai.son.docx"));
    }

    void write_failure_reports_path()
    {
        Project p("P");
        add_surface(p, sre("SRE-1", 1.0));
        QString error;
        // The folders on this path are not expected to exist, so opening the file fails. The
        // message has to contain the full path.
        const QString path = QDir::temp().filePath("no/such/folder/out.xml");
        QVERIFY(!export_project_to_cecb_xml(p, path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestExportXml)
#include "tst_export_xml.moc"
