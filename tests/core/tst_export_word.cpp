/*
 * Tests the Word annex export from its table rows up to the finished .docx. The row tests build
 * small projects, pass them through build_all_rows and add_total_rows, and compare each row as one
 * text joined with '|'. The package tests unzip the document bytes in memory and look for exact
 * XML fragments, while the last two hand an exported file to python-docx and LibreOffice and skip
 * when those tools are missing. Pictures, unzipping, expected total rows and a sample project come
 * from the helpers in the unnamed namespace. The test class has no data members, so every test
 * builds its own project and none depends on another having run.
 */
#include "export_test_util.h"
#include "export_word.h"
#include "i18n.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace veltrac;
using namespace veltrac::test;

namespace {

// Encodes a plain picture as PNG in memory. The width to height ratio is what matters to callers,
// because the expected picture heights in the document follow from it.
QByteArray png_of(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Entries of a zip archive held in memory.
QMap<QString, QByteArray> unzip(const QByteArray& data)
{
    // Stays empty when the archive cannot be opened, so a broken package shows up in the caller as
    // a failed comparison of part names.
    QMap<QString, QByteArray> entries;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to take over the buffer: it reads straight from data, which must
    // therefore stay alive and unchanged until zip_discard below.
    zip_source_t* src = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &ze);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (!za) {
        // zip_open_from_source takes ownership of the source only on success. After a failed open
        // it still belongs to this function and has to be freed here; after a successful one,
        // freeing it as well would be a double free.
        if (src)
            zip_source_free(src);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // The buffer gets the uncompressed size up front because zip_fread writes into it directly
        // and does not grow it.
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        entries.insert(QString::fromUtf8(st.name), bytes);
    }
    // Discarding closes the archive without writing anything back and also releases the source. It
    // comes after the loop because st.name points into memory owned by the archive; fromUtf8 has
    // copied each name by then.
    zip_discard(za);
    return entries;
}

// Rows as one text per row: prefix+code | description | count | orientation | inclination |
// length | width | gross | net.
QStringList row_texts(const std::vector<AnnexRow>& rows)
{
    // The tests rely on this field order and on there being exactly nine fields: the expected
    // strings are written by hand in the same layout, and the python-docx test splits them at '|'
    // again to get the table cells.
    QStringList out;
    for (const AnnexRow& r : rows)
        out << QStringList{r.prefix + r.code, r.description, r.count, r.orientation,
                           r.inclination, r.length, r.width, r.area_brute, r.area_nette}
                   .join('|');
    return out;
}

// Builds the expected text of a total row in the layout of row_texts. Code stays empty, the
// translated label sits in the description column, and five empty columns lead up to the areas,
// giving for example "|Total SRE||||||10.0|10.0".
QString total(const QString& lang, const QString& name, const QString& gross, const QString& net)
{
    return QStringList{"", veltrac::tr(lang, "word_total", {{"name", name}}), "", "", "", "", "",
                       gross, net}
        .join('|');
}

// Sample project shared by the package, python-docx and LibreOffice tests. Its surfaces form six
// table rows (Mu-1, Fe-1, To-1, Sx-1, Tr-1, SRE-1) and four totals (SRE, roofs, floors, south),
// and package_structure checks that sum. Adding a surface here with a new code changes the count
// expected there.
Project annex_project()
{
    Project p("Maison");
    Plan plan("Rez");
    plan.id = "p1";
    plan.scale_m_per_pixel = 0.01;
    p.plans.insert(plan);
    // add_surface returns the id of the new surface, which the next call passes on as the parent,
    // so the window becomes a child of this first wall only.
    const QString mu = add_surface(p, wall("Mu-1", 10.0, Orientation::South));
    add_surface(p, window("Fe-1", 2.0, Orientation::South), mu);
    add_surface(p, wall("Mu-1", 10.0, Orientation::South));
    add_surface(p, wall("Mu-1", 10.0, Orientation::South));
    add_surface(p, roof("To-1", 50.0, "PitchedRoof", 30.0));
    const QString sx = add_surface(
        p, {SurfaceKind::Plancher, "FloorOther", "TowardsEarthUpToTwoMeters", "Sx-1", 60.0});
    add_surface(p, tremie(SurfaceKind::Plancher, "Tr-1", 4.0), sx);
    add_surface(p, sre("SRE-1", 80.0));
    add_surface(p, bridge("PCl-0", 12.0, "WindowStop")); // not part of the table
    return p;
}

} // namespace

class TestExportWord : public QObject {
    Q_OBJECT
private slots:
    void rows_and_totals_data()
    {
        // case_no selects the project built by the switch in rows_and_totals, so a new row here
        // needs a matching case there. The values streamed into a row must follow the order and
        // types of these columns.
        QTest::addColumn<int>("case_no");
        QTest::addColumn<QStringList>("expected");
        const QString fr = "fr";
        // Three equal walls share one row showing a single wall, 10.0 gross and 10.0 − 2.0 = 8.0
        // net. The total multiplies by the count: 3 × 10.0 = 30.0 and 3 × 8.0 = 24.0, even though
        // only one wall holds a window.
        QTest::newRow("wall family with window child")
            << 0
            << QStringList{"Mu-1||3|S||-|-|10.0|8.0", "└ Fe-1||1|S||-|-|2.0|2.0",
                           total(fr, "S", "30.0", "24.0")};
        // The net area of a pitched roof is the gross area divided by the cosine of its slope:
        // 50.0 / cos 30° = 57.7. The translation call is written veltrac::tr because plain tr
        // inside a QObject class would find QObject::tr.
        QTest::newRow("pitched roof")
            << 1
            << QStringList{"To-1||1|S|30°|-|-|50.0|57.7",
                           total(fr, veltrac::tr(fr, "word_roofs"), "50.0", "57.7")};
        // Only the rectangle shows length and width; the polygon gets "-" in both. The wall's
        // 12.5° slope is printed but leaves its net area at 3.0, unlike the slope of the roof
        // above.
        QTest::newRow("rectangle and polygon")
            << 2
            << QStringList{"Mu-1|Nord|1|N||4.5|2.0|9.0|9.0", "Mu-2||1|N|12.5°|-|-|3.0|3.0",
                           total(fr, "N", "12.0", "12.0")};
        // A missing orientation prints "--" and a horizontal one "H". Neither produces a total
        // row, so the list ends after the two walls.
        QTest::newRow("walls without orientation or horizontal")
            << 3 << QStringList{"Mu-1||1|--||-|-|5.0|5.0", "Mu-2||1|H||-|-|5.0|5.0"};
        // The opening uses up the whole wall, 5.0 − 5.0 = 0.0, so no "E" total follows. The floor
        // ends at 6.0 − 7.0 = −1.0 and keeps its total: a negative net area is still reported,
        // only zero is hidden.
        QTest::newRow("zero net wall total hidden")
            << 4
            << QStringList{"Mu-1||1|E||-|-|5.0|0.0", "└ Tr-1||1|--||-|-|5.0|5.0",
                           "Sx-1||1|--||-|-|6.0|-1.0", "└ Tr-2||1|--||-|-|7.0|7.0",
                           total(fr, veltrac::tr(fr, "word_floors"), "6.0", "-1.0")};
        // Roofs come first, then walls, SRE and windows, while the totals run SRE, roofs, then
        // orientations. The rows put E before N but the totals put N before E. Neither the window
        // nor the roof adds to a total for S. Each SRE row shows 10.25 as 10.2, so summing the
        // rounded values would give 20.4 instead of 20.5.
        QTest::newRow("sort order and SRE total")
            << 5
            << QStringList{"To-1||1|S||-|-|1.0|1.0", "Mu-2||1|E||-|-|1.0|1.0",
                           "Mu-1||1|N||-|-|1.0|1.0", "SRE-1||2|--||-|-|10.2|10.2",
                           "Fe-1||1|S||-|-|1.0|1.0",
                           // the project's energy reference area, not the sum of rounded rows
                           total(fr, veltrac::tr(fr, "word_sre"), "20.5", "20.5"),
                           total(fr, veltrac::tr(fr, "word_roofs"), "1.0", "1.0"),
                           total(fr, "N", "1.0", "1.0"), total(fr, "E", "1.0", "1.0")};
        QTest::newRow("empty project") << 6 << QStringList{};
    }
    void rows_and_totals()
    {
        QFETCH(int, case_no);
        QFETCH(QStringList, expected);
        Project p("P");
        Plan plan("Sheet");
        plan.id = "p1";
        plan.scale_m_per_pixel = 0.02;
        p.plans.insert(plan);
        switch (case_no) {
        case 0: {
            const QString mu = add_surface(p, wall("Mu-1", 10.0, Orientation::South));
            add_surface(p, window("Fe-1", 2.0, Orientation::South), mu);
            add_surface(p, wall("Mu-1", 10.0, Orientation::South));
            add_surface(p, wall("Mu-1", 10.0, Orientation::South));
            break;
        }
        case 1:
            add_surface(p, roof("To-1", 50.0, "PitchedRoof", 30.0));
            break;
        case 2: {
            SurfaceFields r = wall("Mu-1", 9.0, Orientation::North);
            r.description = "Nord";
            add_surface(p, r);
            // Must directly follow the add_surface call above, since back() is used to reach the
            // surface just added.
            p.surfaces.back().geometry->is_rectangle = true;
            // Sides of 235 − 10 = 225 and 110 − 10 = 100 pixels at 0.02 m per pixel give the
            // expected 4.5 and 2.0 m, which also match the 9.0 area.
            p.surfaces.back().geometry->points = {Point{10, 10}, Point{235, 10}, Point{235, 110},
                                                  Point{10, 110}};
            SurfaceFields poly = wall("Mu-2", 3.0, Orientation::North);
            poly.slope = 12.5;
            add_surface(p, poly);
            break;
        }
        case 3:
            add_surface(p, wall("Mu-1", 5.0, std::nullopt));
            add_surface(p, wall("Mu-2", 5.0, Orientation::Horizontal));
            break;
        case 4: {
            const QString mu = add_surface(p, wall("Mu-1", 5.0, Orientation::East));
            add_surface(p, tremie(SurfaceKind::Mur, "Tr-1", 5.0), mu);
            const QString sx =
                add_surface(p, {SurfaceKind::Plancher, "FloorOther", "TowardsHeated", "Sx-1", 6.0});
            add_surface(p, tremie(SurfaceKind::Plancher, "Tr-2", 7.0), sx);
            break;
        }
        case 5: // insertion order differs from the sorted order; SRE rows sum count × area
            add_surface(p, window("Fe-1", 1.0, Orientation::South));
            add_surface(p, sre("SRE-1", 10.25));
            add_surface(p, wall("Mu-1", 1.0, Orientation::North));
            add_surface(p, wall("Mu-2", 1.0, Orientation::East));
            add_surface(p, roof("To-1", 1.0, "FlatRoof"));
            add_surface(p, sre("SRE-1", 10.25));
            break;
        case 6:
            break;
        }
        // Totals are appended after the family rows and are computed from the project as well as
        // from the rows, hence p is passed twice. An empty project yields neither kind.
        const auto rows = add_total_rows(build_all_rows(p, "fr"), p, "fr");
        QCOMPARE(row_texts(rows), expected);
    }

    void hierarchy_keeps_child_families_once()
    {
        Project p("P");
        const QString a = add_surface(p, wall("Mu-1", 10.0, Orientation::South));
        const QString b = add_surface(p, wall("Mu-1", 10.0, Orientation::South));
        // Fe-1 sits in two different Mu-1 walls and must still appear once under the Mu-1 family.
        add_surface(p, window("Fe-1", 1.0, Orientation::South), a);
        add_surface(p, window("Fe-1", 1.0, Orientation::South), b);
        add_surface(p, window("Fe-2", 1.0, Orientation::South), b);
        // A member placed in another member of its own family stays a root family.
        const QString c = add_surface(p, wall("Mu-3", 4.0, Orientation::West));
        add_surface(p, wall("Mu-3", 1.0, Orientation::West), c);
        // The families are sorted before the hierarchy is built, and the order of roots and
        // children checked below is the result of both steps.
        auto families = build_families(p);
        sort_families(families);
        const FamilyHierarchy h = build_family_hierarchy(families);
        QCOMPARE(h.roots, (QStringList{"Mu-1", "Mu-3"}));
        QCOMPARE(h.children.value("Mu-1"), (QStringList{"Fe-1", "Fe-2"}));
        const QStringList rows = row_texts(build_all_rows(p, "fr"));
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[1].startsWith("├ Fe-1|"));
        QVERIFY(rows[2].startsWith("└ Fe-2|"));
        // The row shows 4.0 for the outer wall and 4.0 − 1.0 = 3.0 net, as the inner Mu-3 is
        // subtracted although it is counted in the same family. "O" is the French letter for west.
        QCOMPARE(rows[3], QStringLiteral("Mu-3||2|O||-|-|4.0|3.0"));
    }

    void translated_texts()
    {
        if (!lookup_text("de", "word_count"))
            QSKIP("needs the translation table");
        Project p("P");
        add_surface(p, sre("SRE-1", 10.0));
        add_surface(p, wall("Mu-1", 3.0, Orientation::SouthWest));
        const QStringList de = row_texts(add_total_rows(build_all_rows(p, "de"), p, "de"));
        // mid(2) skips the two family rows and leaves the totals. The labels are literals here
        // rather than calls to total(), so a wrong translation cannot cancel itself out on both
        // sides.
        QCOMPARE(de.mid(2), (QStringList{"|Total EBF||||||10.0|10.0", "|Total SW||||||3.0|3.0"}));
        const QStringList fr = row_texts(add_total_rows(build_all_rows(p, "fr"), p, "fr"));
        QCOMPARE(fr.mid(2), (QStringList{"|Total SRE||||||10.0|10.0", "|Total SO||||||3.0|3.0"}));
    }

    void annex_plan_order()
    {
        Project p("P");
        for (const char* id : {"a", "b", "c"}) {
            Plan plan(id);
            plan.id = id;
            p.plans.insert(plan);
        }
        // The stored order names an id without a plan, repeats "c" and omits "b". The expected
        // result drops the unknown id, keeps the first "c" and puts the unlisted plan at the end.
        p.plan_order = {"c", "gone", "a", "c"};
        QStringList ids;
        for (const Plan* plan : annex_plans(p))
            ids << plan->id;
        QCOMPARE(ids, (QStringList{"c", "a", "b"}));
    }

    void package_structure()
    {
        Project p = annex_project();
        p.surfaces.front().description = "Nord\x01"; // a control character XML cannot hold
        const QByteArray a = png_of(400, 200, Qt::red), b = png_of(300, 300, Qt::blue);
        const auto doc = build_word_annex(p, "fr", {{"Rez", a}, {"Étage & <combles>", b}});
        QVERIFY(doc);
        QString error;
        const QByteArray bytes = doc->to_bytes(&error);
        QVERIFY2(!bytes.isEmpty(), qPrintable(error));
        const auto parts = unzip(bytes);
        // QMap returns its keys sorted, so the list is in sorted order and says nothing about the
        // order of entries inside the archive.
        QCOMPARE(parts.keys(),
                 (QStringList{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                              "word/_rels/document.xml.rels", "word/document.xml",
                              "word/media/image1.png", "word/media/image2.png", "word/styles.xml"}));
        // The picture bytes must arrive unchanged, not re-encoded, and be numbered in the order
        // they were passed in.
        QCOMPARE(parts["word/media/image1.png"], a);
        QCOMPARE(parts["word/media/image2.png"], b);
        QVERIFY(parts["[Content_Types].xml"].contains("Extension=\"png\""));
        const QByteArray rels = parts["word/_rels/document.xml.rels"];
        QVERIFY(rels.contains("Target=\"media/image2.png\""));

        const QString xml = QString::fromUtf8(parts["word/document.xml"]);
        QCOMPARE(xml.count("<wp:inline"), 2);
        // Both pictures are scaled to the same width, 6120000 EMU or 17 cm at 360000 EMU per cm.
        // The height keeps the ratio: 6120000 × 200 / 400 = 3060000 for the first, and the square
        // one stays square.
        QVERIFY(xml.contains("<wp:extent cx=\"6120000\" cy=\"3060000\"/>"));
        QVERIFY(xml.contains("<wp:extent cx=\"6120000\" cy=\"6120000\"/>"));
        QVERIFY(xml.contains("<w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
                             "Étage &amp; &lt;combles&gt;</w:t>"));
        QVERIFY(xml.contains("<w:pStyle w:val=\"Title\"/><w:jc w:val=\"center\"/>"));
        QVERIFY(xml.contains("<w:br w:type=\"page\"/>"));
        // The page break has to come before the table, which puts the table on a new page after
        // the pictures.
        QVERIFY(xml.indexOf("w:type=\"page\"") < xml.indexOf("<w:tbl>"));
        // Header cell: width, both horizontal borders, green fill, white bold text.
        QVERIFY(xml.contains(
            "<w:tcPr><w:tcW w:w=\"1814\" w:type=\"dxa\"/><w:tcBorders>"
            "<w:top w:val=\"single\" w:sz=\"4\" w:color=\"176332\"/>"
            "<w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"176332\"/></w:tcBorders>"
            "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"176332\"/></w:tcPr>"));
        QVERIFY(xml.contains("<w:rPr><w:b/><w:color w:val=\"FFFFFF\"/></w:rPr>"));
        QVERIFY(xml.contains("<w:tcBorders><w:top w:val=\"dashed\" w:sz=\"4\" w:color=\"B7B7B7\"/>"
                             "</w:tcBorders>"));
        QVERIFY(xml.contains("<w:tcBorders><w:top w:val=\"single\" w:sz=\"6\" w:color=\"176332\"/>"
                             "</w:tcBorders>"));
        QVERIFY(xml.contains("<w:jc w:val=\"center\"/><w:tblLayout"));
        QCOMPARE(xml.count("<w:tr>"), 1 + 6 + 4); // header, rows, totals
        QVERIFY(xml.contains("└ Tr-1"));
        QVERIFY(!xml.contains("PCl-0"));
        // The control character put into the first description must be gone, since XML 1.0 does
        // not allow it even in escaped form.
        QVERIFY(!xml.contains(QChar(1)));
    }

    void empty_project_gives_header_row_only()
    {
        QString error;
        const auto doc = build_word_annex(Project("Vide"), "fr", {{"Rez", png_of(10, 5, Qt::red)}},
                                          &error);
        QVERIFY2(doc, qPrintable(error));
        const QString xml = QString::fromUtf8(unzip(doc->to_bytes(&error))["word/document.xml"]);
        QCOMPARE(xml.count("<w:tr>"), 1);
        QCOMPARE(xml.count("<wp:inline"), 1);
        // Both section headings appear even without surfaces. The picture title uses Heading2 and
        // is not counted.
        QCOMPARE(xml.count("<w:pStyle w:val=\"Heading1\"/>"), 2);
    }

    void failures_keep_existing_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("annex.docx");
        QVERIFY(write_bytes(path, "previous"));
        QString error;
        // The picture bytes cannot be decoded, so the export must fail before it touches the
        // target; the error starts with the picture's title to show which one is at fault.
        QVERIFY(!export_project_to_word(annex_project(), "fr", {{"Rez", "not a picture"}}, path,
                                        &error));
        QVERIFY2(error.startsWith("Rez: "), qPrintable(error));
        QCOMPARE(read_bytes(path), QByteArray("previous"));
        const QString missing = dir.filePath("no/such/annex.docx");
        // An empty project without pictures leaves the missing folder as the reason for the
        // failure, and the message must name the path in native form.
        QVERIFY(!export_project_to_word(Project("P"), "fr", {}, missing, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(missing)), qPrintable(error));
        // Besides the untouched document, no temporary or half-written file may be left by either
        // failed export.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"annex.docx"});
    }

    void opens_in_python_docx_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("de") << "de";
    }
    void opens_in_python_docx()
    {
        QFETCH(QString, lang);
        const QString python = "/usr/bin/python3";
        const QString script = QStringLiteral(VELTRAC_TEST_DATA "/../check_annex_docx.py");
        if (!QFile::exists(python))
            QSKIP("no /usr/bin/python3");
        QTemporaryDir dir;
        const QString docx = dir.filePath("annex.docx");
        const Project p = annex_project();
        QString error;
        QVERIFY2(export_project_to_word(p, lang, {{"Rez", png_of(400, 200, Qt::red)},
                                                 {"Étage", png_of(300, 300, Qt::blue)}},
                                        docx, &error),
                 qPrintable(error));

        QJsonArray headings{
            QJsonArray{"Title", "Maison"}, QJsonArray{"Heading 1", veltrac::tr(lang, "word_annex_d2")},
            QJsonArray{"Heading 2", "Rez"}, QJsonArray{"Heading 2", "Étage"},
            QJsonArray{"Heading 1", veltrac::tr(lang, "word_annex_d3")}};
        QJsonArray header;
        for (const char* key : {"word_code", "word_description", "word_count", "word_orientation",
                                "word_inclination", "word_length", "word_width",
                                "word_area_gross", "word_area_net"})
            header.append(veltrac::tr(lang, key));
        QJsonArray rows;
        // The expected rows come from the same functions the export is built on, so this test
        // checks how they are written to the document, not their values. split keeps empty parts,
        // so every row still has nine cells.
        for (const QString& r : row_texts(add_total_rows(build_all_rows(p, lang), p, lang)))
            rows.append(QJsonArray::fromStringList(r.split('|')));
        QJsonObject expected{{"headings", headings},
                             {"pictures", 2},
                             {"picture_heights_emu", QJsonArray{3060000, 6120000}},
                             {"header", header},
                             {"rows", rows}};
        QFile json(dir.filePath("expected.json"));
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(expected).toJson());
        // Closing flushes the file; the script started next reads it from disk.
        json.close();

        QProcess check;
        check.start(python, {script, docx, json.fileName()});
        QVERIFY(check.waitForFinished(60000));
        // Exit code 77 is the script's signal that python-docx is missing. It has to be tested
        // before the check for 0, or a missing module would count as a failure.
        if (check.exitCode() == 77)
            QSKIP("python-docx not installed");
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
        // The header above is translated by the same lookup as the document, so both could fall
        // back to another language unnoticed. Comparing with a literal rules that out when the
        // German table is loaded.
        if (lang == "de" && lookup_text("de", "word_count"))
            QCOMPARE(header.at(2).toString(), QStringLiteral("Anz."));
    }

    void converts_with_libreoffice()
    {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        if (soffice.isEmpty() || pdfinfo.isEmpty())
            QSKIP("LibreOffice or pdfinfo not installed");
        QTemporaryDir dir;
        const QString docx = dir.filePath("annex.docx");
        QString error;
        QVERIFY2(export_project_to_word(annex_project(), "fr",
                                        {{"Rez", png_of(1600, 1000, Qt::darkGreen)},
                                         {"Étage", png_of(1600, 1000, Qt::darkBlue)}},
                                        docx, &error),
                 qPrintable(error));
        QProcess lo;
        lo.setWorkingDirectory(dir.path());
        // A profile inside the temporary folder keeps the conversion apart from the user's own
        // LibreOffice settings and from an instance already running. The PDF takes its base name
        // from the document, hence annex.pdf below.
        lo.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                           "--convert-to", "pdf", "--outdir", dir.path(), docx});
        QVERIFY(lo.waitForFinished(180000));
        const QString pdf = dir.filePath("annex.pdf");
        QVERIFY2(QFile::exists(pdf), lo.readAllStandardError().constData());
        QProcess info;
        info.start(pdfinfo, {pdf});
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // Title, headings and two 17 × 10.6 cm pictures fill page 1 and spill onto page 2; the
        // page break puts the table on page 3.
        QVERIFY2(out.contains(QRegularExpression("Pages:\\s+3\\b")), qPrintable(out));
        // The variable holds the destination path for keeping the PDF, which otherwise disappears
        // with the temporary folder. QFile::copy does not overwrite, so that path must not exist
        // yet.
        if (qEnvironmentVariableIsSet("VELTRAC_KEEP_ANNEX_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("VELTRAC_KEEP_ANNEX_PDF"));
    }
};

// The guiless main creates only a QCoreApplication, so the tests run without a display; QImage
// does not need a GUI application.
QTEST_GUILESS_MAIN(TestExportWord)
#include "tst_export_word.moc"
