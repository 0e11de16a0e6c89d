/*
 * Checks the spreadsheet export of a project against other witnesses: hand-computed figures, the
 * import XML, the text inventory and the written files as a Python script reads them back. One
 * fixture project supplies most tests; build_spreadsheet turns it into three tables (families,
 * totals, plans), which are inspected in memory or written as a workbook or CSV and compared cell
 * by cell. Tests that need the script skip when Python or openpyxl is absent, after the checks
 * that do without it. The numeric locale is the one process-wide setting touched, and it is put
 * back before the results are judged.
 */
#include "export_test_util.h"
#include "export_xlsx.h"
#include "export_xml.h"
#include "i18n.h"
#include "inventory_rows.h"
#include "number_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

using namespace veltrac;
using namespace veltrac::test;

namespace {

// Positions of the cells in a families row, counted from 0, so SECTION is 0 and SHEETS is 19, in
// line with the 20 header entries checked below. A column added to the export has to be added here
// at the same place, or later names read a neighbour's cell.
enum Col {
    SECTION, CODE, DESCRIPTION, SITUATION, KIND, CLASS, TYPE, COUNT, ORIENTATION, SLOPE, U, B,
    PSI, TEMPERATURE, AREA_ELEMENT, AREA_GROSS, AREA_NET, LENGTH_ELEMENT, LENGTH_TOTAL, SHEETS
};

// One element of every sort on two sheets: children deducted or not, a pitched roof, a heated
// zone with a cut-out, a special area outside the SRE, thermal bridges.
Project house()
{
    Project p("Maison");
    Plan ground("Rez");
    // The ids are set before the plans are inserted, because plan_order and the "p2" arguments
    // below refer to them. The upper plan keeps its default scale, which the plans test expects as
    // 0.01 and uncalibrated.
    ground.id = "p1";
    ground.scale_m_per_pixel = 0.02;
    Plan upper("Étage");
    upper.id = "p2";
    p.plans.insert(ground);
    p.plans.insert(upper);
    // This reverses the insertion order, so a result that starts with "Étage" shows that
    // plan_order was followed.
    p.plan_order = {"p2", "p1"};
    const QString mu = add_surface(p, wall("Mu-1", 20.0, Orientation::South));
    add_surface(p, window("Fe-1", 2.0, Orientation::South), mu);
    add_surface(p, tremie(SurfaceKind::Mur, "Tr-1", 1.0), mu);
    // The same code on the other plan makes this the second element of family Mu-1, which then
    // counts 2 and names both sheets. It also brings p2 to 2 surfaces against 11 on p1, cut-outs
    // included; the plans test relies on both figures.
    add_surface(p, wall("Mu-1", 20.0, Orientation::South), {}, "p2");
    add_surface(p, wall("Mu-2", 12.5, Orientation::West));
    add_surface(p, roof("To-1", 50.0, "PitchedRoof", 30.0), {}, "p2");
    SurfaceFields floor_earth{SurfaceKind::Plancher, "FloorOther", "TowardsEarthUpToTwoMeters",
                              "Sx-1", 60.0, std::nullopt, 0.3, 0.5};
    const QString sx = add_surface(p, floor_earth);
    add_surface(p, tremie(SurfaceKind::Plancher, "Tr-2", 4.0), sx);
    const QString zone = add_surface(p, sre("SRE-1", 75.25));
    add_surface(p, tremie(SurfaceKind::SRE, "Tr-3", 4.0), zone);
    // The zone gets a family row of its own but adds nothing to the energy reference area, which
    // stays 75.25 − 4 = 71.25.
    add_surface(p, sre("SRE-2", 9.0, "NonHeated"));
    add_surface(p, bridge("PCl-1", 12.34, "BuildingBase"));
    // back() is the bridge just added, so this has to come before the next add_surface. The text
    // holds a semicolon, quotes and a line break, which are the characters that need quoting in a
    // semicolon-separated file.
    p.surfaces.back().description = "Socle; \"nord\"\nsuite";
    add_surface(p, bridge("PCl-1", 12.34, "BuildingBase"));
    return p;
}

// Finds the first row with this code by a linear search, or gives null. The pointer leads into the
// table's own rows, so the table must outlive it; callers that use it directly rely on the code
// being present.
const std::vector<SheetCell>* row_of(const SheetTable& table, const QString& code)
{
    for (const auto& row : table.rows)
        if (row[CODE].text == code)
            return &row;
    return nullptr;
}

double number_at(const SheetTable& table, const QString& code, int col)
{
    const auto* row = row_of(table, code);
    return row && (*row)[col].kind == SheetCell::Kind::Number ? (*row)[col].number : -1.0;
}

// Runs the dump script on a written file; no value when a tool is missing (the caller skips).
std::optional<QJsonObject> dump(const QString& path, QString* skip)
{
    const QString python = "/usr/bin/python3";
    const QString script = QStringLiteral(VELTRAC_TEST_DATA "/../dump_spreadsheet.py");
    if (!QFile::exists(python)) {
        *skip = "no /usr/bin/python3";
        return std::nullopt;
    }
    QProcess proc;
    proc.start(python, {script, path});
    // The limit is 60 seconds. The call also returns false when the process could not start, so
    // that case takes the same skip.
    if (!proc.waitForFinished(60000)) {
        *skip = "the dump script did not finish";
        return std::nullopt;
    }
    // Exit code 77 is the script's signal that openpyxl cannot be used; it has to be tested before
    // the general check for a non-zero code, which would end the program.
    if (proc.exitCode() == 77) {
        *skip = "no python3-openpyxl";
        return std::nullopt;
    }
    // Other non-zero codes abort the whole test program with the script's error text, since a skip
    // here would hide a file that could not be read.
    if (proc.exitCode() != 0)
        qFatal("dump failed: %s", proc.readAllStandardError().constData());
    // Output that is not valid JSON gives an empty object, so "sheets" then reads as an empty
    // array and the size checks in the callers fail.
    return QJsonDocument::fromJson(proc.readAllStandardOutput()).object();
}

// Turns a 0-based index into spreadsheet letters. The system has no zero digit, hence the n - 1 in
// both steps: 19 gives "T", 25 gives "Z", and 26 starts with n = 27, yields "A", goes on with n =
// 1 and ends as "AA".
QString column_letter(int index)
{
    QString s;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar('A' + (n - 1) % 26));
    return s;
}

} // namespace

class TestExportXlsx : public QObject {
    Q_OBJECT
private slots:
    void families_follow_the_import_file()
    {
        REQUIRE_CATALOGUE();
        const Project p = house();
        const Spreadsheet book = build_spreadsheet(p);
        QStringList codes;
        for (const auto& row : book.families.rows)
            codes << row[SECTION].text + ":" + row[CODE].text;
        // Rows are grouped by section, and in this fixture the codes within a section follow the
        // order of adding. The two Mu-1 walls share one row, and the cut-outs Tr-1 to Tr-3 have
        // none.
        QCOMPARE(codes, (QStringList{"Surface de référence énergétique:SRE-1",
                                     "Surface de référence énergétique:SRE-2",
                                     "Toitures et plafonds:To-1", "Murs:Mu-1", "Murs:Mu-2",
                                     "Fenêtres et portes:Fe-1", "Planchers:Sx-1",
                                     "Ponts thermiques:PCl-1"}));
        QCOMPARE(book.families.header.size(), 20);

        // Each surface family's net area is the import file's Area times its Quantity.
        const XmlElement doc = *build_cecb_document(p);
        // The lookups below are not tested for null, so the fixture must keep at least one element
        // in each of the four sections.
        const XmlElement* envelope = doc.child("CurrentState")->child("BuildingEnvelope");
        // Counts the compared items, so that empty sections cannot let the loop pass without
        // checking anything. The five are To-1, Mu-1, Mu-2, Fe-1 and Sx-1.
        int compared = 0;
        for (const char* section : {"RoofsAndCeilings", "Walls", "WindowsAndDoors", "Floors"}) {
            for (const XmlElement& item : envelope->child(section)->child("Items")->children) {
                const QString code = item.child("ExpertCode")->text;
                const double area = item.child("Area")->text.toDouble();
                const double quantity = item.child("Quantity")->text.toDouble();
                QCOMPARE(number_at(book.families, code, COUNT), quantity);
                // The import file rounds the area of one element to two decimals, so the error
                // grows with the quantity. For To-1 the table holds 57.73503 and the file 57.74, a
                // gap of 0.00497, under the 0.01 allowed for one element.
                QVERIFY2(std::abs(number_at(book.families, code, AREA_NET) - area * quantity)
                             < 0.01 * quantity,
                         qPrintable(code));
                ++compared;
            }
        }
        QCOMPARE(compared, 5);

        struct Expect {
            const char* code;
            double gross, net, per_element;
        };
        // Wall: 2 × 20 less the trémie (the window stays); roof: 50 / cos 30°; zone less its
        // cut-out; the opening's area per element.
        for (const Expect& e : {Expect{"Mu-1", 40.0, 39.0, 20.0}, Expect{"To-1", 57.735, 57.735, 57.735},
                                Expect{"SRE-1", 75.25, 71.25, 75.25}, Expect{"Fe-1", 2.0, 2.0, 2.0},
                                Expect{"Sx-1", 60.0, 56.0, 60.0}}) {
            QVERIFY2(std::abs(number_at(book.families, e.code, AREA_GROSS) - e.gross) < 1e-3, e.code);
            QVERIFY2(std::abs(number_at(book.families, e.code, AREA_NET) - e.net) < 1e-3, e.code);
            // The area per element is taken before cut-outs: Mu-1 has 40.0 / 2 = 20.0, not 39.0 /
            // 2 = 19.5.
            QVERIFY2(std::abs(number_at(book.families, e.code, AREA_ELEMENT) - e.per_element) < 1e-3,
                     e.code);
        }
        QCOMPARE(number_at(book.families, "PCl-1", LENGTH_ELEMENT), 12.34);
        // Both bridges have the same length, so the total is 2 × 12.34.
        QCOMPARE(number_at(book.families, "PCl-1", LENGTH_TOTAL), 24.68);
        QCOMPARE(number_at(book.families, "PCl-1", PSI), 0.15);
        // A bridge carries its value in the PSI column, and -1.0 shows that its U cell holds no
        // number.
        QCOMPARE(number_at(book.families, "PCl-1", U), -1.0);
        QCOMPARE(number_at(book.families, "To-1", SLOPE), 30.0);
        QCOMPARE(number_at(book.families, "Sx-1", B), 0.5);
        // The sheets come in plan_order, although the wall on "Rez" was added first.
        QCOMPARE(row_of(book.families, "Mu-1")->at(SHEETS).text, QString("Étage, Rez"));
        QCOMPARE(row_of(book.families, "Mu-1")->at(ORIENTATION).text, QString("Sud"));
        QCOMPARE(row_of(book.families, "Mu-2")->at(SHEETS).text, QString("Rez"));
        // The floor was given no orientation, and its cell has to be of kind Empty, not a text of
        // length zero.
        QCOMPARE(row_of(book.families, "Sx-1")->at(ORIENTATION).kind, SheetCell::Kind::Empty);
    }

    void totals_agree_with_inventory_and_import_file()
    {
        REQUIRE_CATALOGUE();
        const Project p = house();
        const Spreadsheet book = build_spreadsheet(p);
        // Two different markers are used: -1.0 for a cell without a number and -2.0 for a section
        // without a row. A lost row therefore cannot pass where an empty cell is expected, as in
        // the area check for the bridges.
        const auto total = [&](const QString& section, int col) {
            for (const auto& row : book.totals.rows)
                if (row[0].text == section)
                    return row[col].kind == SheetCell::Kind::Number ? row[col].number : -1.0;
            return -2.0;
        };
        const QString inventory = inventory_text(p, "fr");
        // A failed QVERIFY2 returns from the lambda, not from the test. The failure is recorded
        // and the remaining lines are still checked.
        const auto in_inventory = [&](const QString& line) {
            QVERIFY2(inventory.contains(line), qPrintable(line + " not in\n" + inventory));
        };
        // Gross totals are the inventory's section totals (no free openings here).
        in_inventory("Total toitures = " + format_fixed(total("Toitures et plafonds", 3), 1) + " m²");
        in_inventory("Total planchers = " + format_fixed(total("Planchers", 3), 1) + " m²");
        QCOMPARE(total("Murs", 3), 52.5); // façades S 40.0 + O 12.5
        in_inventory("Total façades S = 40.0 m²");
        in_inventory("Total façades O = 12.5 m²");
        in_inventory("| " + format_fixed(total("Ponts thermiques", 5), 1) + " m");
        // Column 1 counts families and column 2 elements: Mu-1 and Mu-2 are two families, and Mu-1
        // twice plus Mu-2 once are three walls.
        QCOMPARE(total("Murs", 1), 2.0);
        QCOMPARE(total("Murs", 2), 3.0);
        QCOMPARE(total("Ponts thermiques", 3), -1.0); // a length, no area

        // The energy reference area: heated zones less their cut-outs, the import file's value.
        const double era = total(veltrac::tr("fr", "xlsx_energy_reference_area"), 4);
        QCOMPARE(era, energy_reference_area(p));
        QCOMPARE(era, 71.25);
        in_inventory("SRE totale = " + format_fixed(era, 1) + " m²"); // the one value everywhere
        // compute_sre gives whole square metres. nearbyint in the default rounding mode sends ties
        // to the even number; here 71.25 simply becomes 71.
        QCOMPARE(qint64(std::nearbyint(era)), compute_sre(p));
        const XmlElement doc = *build_cecb_document(p);
        QCOMPARE(doc.child("General")->child("BuildingData")->child("EnergyReferenceArea")->text,
                 QString("71"));
    }

    void plans_list_scale_and_calibration()
    {
        const Project p = house();
        const Spreadsheet book = build_spreadsheet(p, "de");
        QCOMPARE(book.plans.name, QString("Pläne"));
        QCOMPARE(book.plans.rows.size(), std::size_t(2));
        const auto& first = book.plans.rows[0];
        // Index 0 is the plan with id "p2", which was inserted second.
        QCOMPARE(first[0].text, QString("Étage")); // tab order
        QCOMPARE(first[1].number, 0.01);
        QCOMPARE(first[2].text, QString("nein"));
        const auto& second = book.plans.rows[1];
        QCOMPARE(second[1].number, 0.02);
        QCOMPARE(second[2].text, QString("ja"));
        QCOMPARE(second[3].number, 11.0);
        QCOMPARE(first[3].number, 2.0);
        // The window's own knowledge of a calibration wins over the file rule.
        const Spreadsheet known = build_spreadsheet(p, "de", [](const Plan&) { return true; });
        QCOMPARE(known.plans.rows[0][2].text, QString("ja"));
    }

    void workbook_opens_in_openpyxl_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("numeric_locale");
        QTest::newRow("fr") << "fr" << QByteArray();
        // A German or Italian numeric locale writes 0.5 as "0,5", which would spoil the numbers in
        // the workbook if the writer used locale-dependent formatting.
        QTest::newRow("de under a comma locale") << "de" << QByteArray("de_DE.UTF-8");
        QTest::newRow("it") << "it" << QByteArray("it_IT.UTF-8");
    }
    void workbook_opens_in_openpyxl()
    {
        REQUIRE_CATALOGUE();
        QFETCH(QString, lang);
        QFETCH(QByteArray, numeric_locale);
        // The writer's own number texts must not follow a comma-decimal locale.
        const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        if (!numeric_locale.isEmpty() && !std::setlocale(LC_NUMERIC, numeric_locale.constData()))
            QSKIP(qPrintable("locale " + numeric_locale + " is not installed"));
        const Project p = house();
        QTemporaryDir dir;
        const QString path = dir.filePath("inventaire.xlsx");
        QString error;
        const bool written = export_project_to_xlsx(p, path, &error, lang);
        // The locale is restored before the first check on the result, since a failing QVERIFY2
        // leaves the function and would pass the changed locale on to later tests.
        std::setlocale(LC_NUMERIC, saved.c_str());
        QVERIFY2(written, qPrintable(error));
        // The folder must hold the workbook alone, so a temporary file left over from writing
        // would fail here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"inventaire.xlsx"});

        QString skip;
        const auto dumped = dump(path, &skip);
        if (!dumped)
            QSKIP(qPrintable(skip));
        const Spreadsheet book = build_spreadsheet(p, lang);
        const QJsonArray sheets = dumped->value("sheets").toArray();
        QCOMPARE(sheets.size(), 3);
        // The order has to match the order of sheets in the workbook, because the two are paired
        // by index.
        const SheetTable* tables[] = {&book.families, &book.totals, &book.plans};
        for (int i = 0; i < 3; ++i) {
            const SheetTable& table = *tables[i];
            const QJsonObject sheet = sheets[i].toObject();
            QCOMPARE(sheet["name"].toString(), table.name);
            QCOMPARE(sheet["freeze"].toString(), QString("A2"));
            // The filter spans the header and the data rows. The families table with 20 columns
            // and 8 rows gives "A1:T9".
            QCOMPARE(sheet["filter"].toString(),
                     "A1:" + column_letter(int(table.header.size()) - 1)
                         + QString::number(table.rows.size() + 1));
            const QJsonArray rows = sheet["rows"].toArray();
            QCOMPARE(rows.size(), qsizetype(table.rows.size() + 1));
            for (int c = 0; c < table.header.size(); ++c)
                QCOMPARE(rows[0].toArray()[c].toArray()[1].toString(), table.header[c]);
            for (std::size_t r = 0; r < table.rows.size(); ++r) {
                // Row 0 of the dump is the header, so table row r is found at r + 1. Sheet rows
                // count from 1, which makes it r + 2 in the messages.
                const QJsonArray cells = rows[qsizetype(r + 1)].toArray();
                for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
                    const SheetCell& want = table.rows[r][c];
                    // In the workbook dump a cell is a pair of type and value: an empty type for
                    // no content, "s" for text and "n" for a number.
                    const QJsonArray got = cells[qsizetype(c)].toArray();
                    const QString where = table.name + " " + column_letter(int(c))
                        + QString::number(r + 2);
                    switch (want.kind) {
                    case SheetCell::Kind::Empty:
                        QCOMPARE(got[0].toString(), QString());
                        break;
                    case SheetCell::Kind::Text:
                        QVERIFY2(got[0].toString() == "s", qPrintable(where));
                        QCOMPARE(got[1].toString(), want.text);
                        break;
                    case SheetCell::Kind::Number:
                        QVERIFY2(got[0].toString() == "n", qPrintable(where));
                        // The bound is tight because the workbook stores the full value whatever
                        // the cell's decimals; the CSV check further down has to allow for
                        // rounding.
                        QVERIFY2(std::abs(got[1].toDouble() - want.number) < 1e-12,
                                 qPrintable(where));
                        break;
                    }
                }
            }
        }
        // The loop above compares the file with the table it came from, so it cannot notice a
        // shifted column. This ties AREA_NET to the translated heading of that column.
        QCOMPARE(sheets[0].toObject()["rows"].toArray()[0].toArray()[AREA_NET].toArray()[1]
                     .toString(),
                 veltrac::tr(lang, "xlsx_col_area_net"));
    }

    void csv_round_trips_through_python()
    {
        REQUIRE_CATALOGUE();
        const Project p = house();
        const QByteArray bytes = project_csv_bytes(p);
        // The file starts with the UTF-8 byte order mark. The next check fixes CRLF as the row end
        // and the semicolon as the separator.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains("\r\nSurface de référence énergétique;SRE-1;"));
        QVERIFY(bytes.contains(";71.25;")); // the zone's net area, a decimal point
        QTemporaryDir dir;
        const QString path = dir.filePath("inventaire.csv");
        QString error;
        QVERIFY2(export_project_to_csv(p, path, &error), qPrintable(error));
        QCOMPARE(read_bytes(path), bytes);

        QString skip;
        const auto dumped = dump(path, &skip);
        if (!dumped)
            QSKIP(qPrintable(skip));
        const SheetTable table = build_spreadsheet(p).families;
        // For a CSV file the dump gives plain strings instead of type and value pairs, and a
        // single sheet.
        const QJsonArray rows = dumped->value("sheets").toArray()[0].toObject()["rows"].toArray();
        QCOMPARE(rows.size(), qsizetype(table.rows.size() + 1));
        QCOMPARE(rows[0].toArray().size(), table.header.size());
        for (int c = 0; c < table.header.size(); ++c)
            QCOMPARE(rows[0].toArray()[c].toString(), table.header[c]);
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const QJsonArray fields = rows[qsizetype(r + 1)].toArray();
            QCOMPARE(fields.size(), qsizetype(table.rows[r].size()));
            for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
                const SheetCell& want = table.rows[r][c];
                const QString got = fields[qsizetype(c)].toString();
                // Texts must come back unchanged and empty cells as empty strings. A number may
                // differ by half a unit of its last decimal, for example 0.005 with two decimals;
                // negative decimals mean unrounded, so it must read back exactly.
                if (want.kind == SheetCell::Kind::Text)
                    QCOMPARE(got, want.text);
                else if (want.kind == SheetCell::Kind::Empty)
                    QCOMPARE(got, QString());
                else
                    QVERIFY2(std::abs(got.toDouble() - want.number)
                                 <= (want.decimals < 0 ? 0.0 : 0.5 * std::pow(10, -want.decimals)),
                             qPrintable(got));
            }
        }
    }

    // Texts a spreadsheet would take for a formula stay texts: an apostrophe in front in the
    // CSV file, a plain string cell in the workbook; numbers are written as they are.
    void formula_like_texts_stay_texts()
    {
        // The first seven start with a character that triggers the guard, and "=1;2" needs quoting
        // as well. "Mu-1" and "a=b" have such a character further in and must stay as they are.
        const QStringList texts = {"=HYPERLINK(\"http://x\";\"y\")", "+41 21 000", "-Mu",
                                   "@SUM(A1)", "\tFe-1", "\rFe-2", "=1;2", "Mu-1", "a=b"};
        SheetTable table;
        table.name = "t";
        table.header = {"text", "number"};
        for (const QString& t : texts)
            table.rows.push_back({SheetCell::of_text(t), SheetCell::of_number(-2.5, 1)});
        const QByteArray csv = table_csv_bytes(table);
        QVERIFY(csv.contains("'=HYPERLINK("));
        // The number starts with a minus sign too, yet gets no apostrophe, since the guard applies
        // to text cells.
        QVERIFY(csv.contains(";-2.5\r\n"));

        QTemporaryDir dir;
        const QString csv_path = dir.filePath("t.csv");
        QVERIFY(write_bytes(csv_path, csv));
        Spreadsheet book;
        book.families = table;
        book.totals = table;
        // Sheet names have to differ within a workbook, so the copies of the table are renamed.
        book.totals.name = "u";
        book.plans = table;
        book.plans.name = "v";
        QString error;
        const QByteArray xlsx = spreadsheet_xlsx_bytes(book, &error);
        QVERIFY2(!xlsx.isEmpty(), qPrintable(error));
        const QString xlsx_path = dir.filePath("t.xlsx");
        QVERIFY(write_bytes(xlsx_path, xlsx));

        QString skip;
        const auto read_csv = dump(csv_path, &skip);
        // The workbook is read only if the CSV could be, so skip keeps the first reason.
        const auto read_xlsx = read_csv ? dump(xlsx_path, &skip) : std::nullopt;
        if (!read_xlsx)
            QSKIP(qPrintable(skip));
        const QJsonArray csv_rows = read_csv->value("sheets").toArray()[0].toObject()["rows"].toArray();
        const QJsonArray xlsx_rows = read_xlsx->value("sheets").toArray()[0].toObject()["rows"].toArray();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString& t = texts[i];
            const bool guarded = QStringLiteral("=+-@\t\r").contains(t.front());
            const QJsonArray csv_row = csv_rows[i + 1].toArray();
            QCOMPARE(csv_row[0].toString(), guarded ? "'" + t : t);
            QCOMPARE(csv_row[1].toString(), QStringLiteral("-2.5"));
            const QJsonArray xlsx_cell = xlsx_rows[i + 1].toArray()[0].toArray();
            QCOMPARE(xlsx_cell[0].toString(), QStringLiteral("s"));
            // The workbook escapes a carriage return as OOXML's _x000D_, which openpyxl leaves be.
            QCOMPARE(xlsx_cell[1].toString(), QString(t).replace("\r", "_x000D_"));
        }
    }

    void failures_leave_files_alone()
    {
        const Project p = house();
        QTemporaryDir dir;
        const QString existing = dir.filePath("old.xlsx");
        QVERIFY(write_bytes(existing, "previous"));
        QString error;
        // The folder "missing" does not exist, so opening the target fails. The message has to
        // name the file.
        QVERIFY(!export_project_to_xlsx(p, dir.filePath("missing/out.xlsx"), &error));
        QVERIFY2(error.contains("out.xlsx"), qPrintable(error));
        QVERIFY(!export_project_to_csv(p, dir.filePath("missing/out.csv"), &error));
        QVERIFY2(error.contains("out.csv"), qPrintable(error));
        QCOMPARE(read_bytes(existing), QByteArray("previous"));
        // Neither failed export may leave a file in the parent folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.xlsx"});
    }

    void empty_project_gives_headers_only()
    {
        const Spreadsheet book = build_spreadsheet(Project("P"));
        QVERIFY(book.families.rows.empty());
        QVERIFY(book.plans.rows.empty());
        QString error;
        QVERIFY2(!spreadsheet_xlsx_bytes(book, &error).isEmpty(), qPrintable(error));
        // The single CRLF ends the header row; a data row would add another.
        QCOMPARE(table_csv_bytes(book.families).count("\r\n"), 1);
    }
};

// The tests need no GUI application. The .moc include is needed because a Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestExportXlsx)
#include "tst_export_xlsx.moc"
