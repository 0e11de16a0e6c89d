/*
 * Exercises the operations that turn files into plan sheets and change the sheets of a project:
 * shortening tab names, loading an image or drawing, adding, removing and duplicating plans, and
 * rendering PDF pages through Poppler's command-line tools. Input files are written into one
 * temporary folder, while a second folder, set as the process's temporary folder before the tests
 * run, must be empty again after a rendering, successful or not. Plan tests build small projects
 * in memory and compare surfaces, links and codes before and after. Rendering tests skip when the
 * tools they need are not installed.
 */
#include "cecb_config.h"
#include "pdf_import.h"
#include "plan_ops.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace veltrac;

namespace {

// Builds a surface drawn on the given plan, its label equal to its code and its rectangle flag
// set, so that the duplication test can tell whether both follow into the copy. The empty point
// between the first and third entries is a gap in the outline, which copying has to keep in its
// place.
Surface element(const QString& plan, const QString& code, SurfaceKind kind = SurfaceKind::Mur)
{
    Surface s;
    s.kind = kind;
    s.code = code;
    Geometry g;
    g.source = plan;
    g.type = QStringLiteral("polygon");
    g.points = {Point{0, 0}, std::nullopt, Point{10, 0}, Point{10, 10}};
    g.label = code;
    g.is_rectangle = true;
    s.geometry = g;
    return s;
}

// A PDF of the given number of A6 pages, each with its number written on it.
void write_pdf(const QString& path, int pages)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A6));
    // At 72 dots per inch one painter unit is one point, so the text position (40, 40) lies well
    // inside an A6 page, which is roughly 298 x 420 points.
    pdf.setResolution(72);
    QPainter p(&pdf);
    for (int i = 1; i <= pages; ++i) {
        // The writer already has its first page once painting begins. Calling newPage() for page 1
        // too would leave a blank page in front and make the page count one too high.
        if (i > 1)
            pdf.newPage();
        p.drawText(QPointF(40, 40), QString::number(i));
    }
}

// Looks both tools up on the PATH. A tool that is not found gives an empty string, which the
// rendering tests use to decide whether to skip.
PdfTools system_tools()
{
    return {QStandardPaths::findExecutable("pdfinfo"), QStandardPaths::findExecutable("pdftocairo")};
}

} // namespace

// Qt Test runs initTestCase() first and then the other slots, calling each test once per row of
// the slot with the same name plus "_data". One object serves the whole run, so both folders are
// shared by the tests and removed when it is destroyed.
class TestPlanOps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shorten_data();
    void shorten();
    void plan_from_file_data();
    void plan_from_file();
    void import_filter();
    void unreadable_file();
    void add_and_remove();
    void duplicate();
    void pdfinfo_pages_data();
    void pdfinfo_pages();
    void render_pages();
    void render_errors_data();
    void render_errors();

private:
    QTemporaryDir dir_;
    QTemporaryDir tmp_; // the process's temporary folder during the test
};

void TestPlanOps::initTestCase()
{
    QVERIFY(dir_.isValid() && tmp_.isValid());
    // On Unix, Qt takes its temporary path from TMPDIR, so temporary files made later land in
    // tmp_. Both member folders were created before this, which keeps the test inputs in dir_ out
    // of the folder that is checked for leftovers.
    qputenv("TMPDIR", tmp_.path().toLocal8Bit());
}

void TestPlanOps::shorten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "Rez" << "Rez";
    QTest::newRow("exactly 30") << QString(30, 'a') << QString(30, 'a');
    // One character over the limit already costs four: 27 are kept and three dots bring the result
    // back to exactly 30.
    QTest::newRow("31") << QString(31, 'b') << QString(27, 'b') + "...";
    QTest::newRow("40") << QString(40, 'c') << QString(27, 'c') + "...";
    QTest::newRow("accents count as one") << QString(30, QChar(0xe9)) << QString(30, QChar(0xe9));
    // The ending " - Page 2" takes 9 characters and the dots 3, which leaves 18 of the 30 for the
    // head: "house_floorplan_6p". With "Page 12" below, the head gets 17.
    QTest::newRow("pdf page keeps its number")
        << "house_floorplan_6pages_letter - Page 2" << "house_floorplan_6p... - Page 2";
    QTest::newRow("page 12") << "Plans d'exécution Bâtiment A - Page 12"
                             << QString::fromUtf8("Plans d'exécution... - Page 12");
    // The part after the dash is itself longer than 30 characters, so it cannot be kept whole. The
    // name is cut like one without a dash, after 27 characters.
    QTest::newRow("long last part: cut at the end")
        << "Grundriss - Erdgeschoss Nordflügel Variante" << "Grundriss - Erdgeschoss Nor...";
    QTest::newRow("short head: cut at the end") << "EG - " + QString(40, 'x')
                                                << "EG - " + QString(22, 'x') + "...";
}

void TestPlanOps::shorten()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(shorten_tab_name(name), expected);
    QVERIFY(shorten_tab_name(name).size() <= 30);
}

void TestPlanOps::plan_from_file_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind"); // "image", "dxf" or "blank"
    QTest::newRow("png") << "Grundriss EG.png" << "image";
    QTest::newRow("upper case JPG") << "Plan.JPG" << "image";
    QTest::newRow("jpeg") << "a.b.jpeg" << "image";
    QTest::newRow("bmp") << "x.bmp" << "image";
    QTest::newRow("tif, the short TIFF name") << "scan.tif" << "image";
    QTest::newRow("gif") << "x.gif" << "image";
    QTest::newRow("tiff") << "x.tiff" << "image";
    QTest::newRow("dxf") << "Coupe.DXF" << "dxf";
    QTest::newRow("other") << "notes.txt" << "blank";
}

// Writes a file, loads it as a plan and checks that its bytes are embedded as base64 with no file
// path kept. The image bytes are only a PNG signature followed by filler, including 0xff and the
// literal's closing zero as the 17th byte, so they must pass through unchanged without being a
// decodable picture.
void TestPlanOps::plan_from_file()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const QString path = dir_.filePath(file);
    // A drawing is read before it becomes a sheet, so it must be one; it is in millimetres.
    const QByteArray bytes = kind == "dxf"
        ? QByteArray("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\n"
                     "ENTITIES\n0\nLINE\n8\n0\n10\n100\n20\n200\n11\n300\n21\n250\n0\nENDSEC\n0\nEOF\n")
        : QByteArray("\x89PNG\r\n\x1a\n-bytes-\xff", 17);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes to disk; the plan is then read through the path by
    // another file handle.
    f.close();

    QString error;
    const std::optional<Plan> plan = veltrac::plan_from_file(path, &error);
    QVERIFY2(plan, qPrintable(error));
    // Only the last extension is removed: "a.b.jpeg" becomes "a.b".
    QCOMPARE(plan->name, file.left(file.lastIndexOf('.')));
    QVERIFY(!plan->filepath);
    QCOMPARE(plan->image_data.has_value(), kind == "image");
    QCOMPARE(plan->dxf_data.has_value(), kind == "dxf");
    const QByteArray embedded = plan->image_data.value_or(plan->dxf_data.value_or(QByteArray()));
    if (kind != "blank")
        QCOMPARE(QByteArray::fromBase64(embedded), bytes);
    // A new drawing lies upright from its top-left corner, at the scale of its units.
    QCOMPARE(plan->dxf_placement.has_value(), kind == "dxf");
    if (kind == "dxf") {
        // The line runs from (100, 200) to (300, 250). Drawing coordinates grow upwards, so the
        // top-left corner is the smallest x with the largest y, (100, 250), and one millimetre is
        // 0.001 m.
        QCOMPARE(*plan->dxf_placement, (Plan::DxfPlacement{100, 250, 0.001}));
        QCOMPARE(plan->scale_m_per_pixel, 0.001);
    }
}

void TestPlanOps::import_filter()
{
    const QString filter = plan_import_filter();
    QVERIFY(filter.startsWith("Plans (") && filter.endsWith(')'));
    QVERIFY(plan_import_filter("Pläne").startsWith("Pläne (*.png "));
    // The pattern must be followed by a space or the closing bracket; otherwise "*.tiff" would
    // also satisfy the search for "*.tif".
    for (const char* ext : {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "pdf", "dxf"})
        QVERIFY2(filter.contains(QStringLiteral("*.%1 ").arg(ext))
                     || filter.contains(QStringLiteral("*.%1)").arg(ext)),
                 ext);
    // Everything offered loads as a background (PDF pages through their own import).
    for (const QString& ext : plan_import_extensions())
        QVERIFY2(is_raster_plan_extension(ext) || ext == "dxf" || ext == "pdf", qPrintable(ext));
}

void TestPlanOps::unreadable_file()
{
    QString error;
    QVERIFY(!veltrac::plan_from_file(dir_.filePath("missing.png"), &error));
    QVERIFY(error.contains("missing.png"));
    QVERIFY(!veltrac::plan_from_file(dir_.path(), &error)); // a folder
}

void TestPlanOps::add_and_remove()
{
    Project p("p");
    const QString a = add_plan_to_project(p, Plan("A"));
    const QString b = add_plan_to_project(p, Plan("B"));
    QCOMPARE(p.plan_order, QStringList({a, b}));
    QCOMPARE(p.active_plan_id, std::optional(a)); // the first one added stays active
    p.surfaces.push_back(element(a, "Mu-1"));
    p.surfaces.push_back(element(b, "Mu-2"));
    p.surfaces.push_back(element(a, "Fe-1", SurfaceKind::Ouverture));
    Dimension dim;
    dim.geometry.source = a;
    p.dimensions.push_back(dim);

    // The result counts removed surfaces, here Mu-1 and Fe-1, and not the plan or its dimension
    // line.
    QCOMPARE(remove_plan_and_elements(p, a), 2);
    QCOMPARE(p.plan_order, QStringList({b}));
    QVERIFY(!p.plans.contains(a));
    QCOMPARE(int(p.surfaces.size()), 1);
    QCOMPARE(p.surfaces[0].code, QStringLiteral("Mu-2"));
    QCOMPARE(int(p.dimensions.size()), 1); // dimension lines stay
    // Removing the active plan leaves none active, even though B is still there.
    QVERIFY(!p.active_plan_id);
}

// Duplicates a sheet holding two walls of the same code and three windows, two in the first wall
// and one in the second. The copies need new ids, parents among the copied walls, and codes shared
// in the same groups as the originals.
void TestPlanOps::duplicate()
{
    Project p("p");
    Plan src("Rez");
    src.image_data = QByteArray("aW1n");
    src.scale_m_per_pixel = 0.02;
    src.zoom = 1.5;
    src.offset_x = 12;
    src.rotation_deg = 90;
    src.filepath = QStringLiteral("/plans/rez.png");
    src.pdf_dpi = 120;
    src.pdf_source = QStringLiteral("import-1");
    src.pdf_segments = QByteArray("c2VnbWVudHM=");
    const QString a = add_plan_to_project(p, src);
    const QString other = add_plan_to_project(p, Plan("Etage"));
    Surface w1 = element(a, "Mu-1");
    Surface w2 = element(a, "Mu-1");
    p.surfaces.push_back(w1);
    p.surfaces.push_back(w2);
    for (const Surface* parent : {&w1, &w1, &w2}) {
        Surface win = element(a, "Fe-1", SurfaceKind::Ouverture);
        win.parent_id = parent->id;
        p.surfaces.push_back(win);
    }
    Surface bridge = element(a, "PCl-0", SurfaceKind::PontThermique);
    bridge.cecb_class = QStringLiteral("ThermalBridgeLinear");
    p.surfaces.push_back(bridge);
    p.surfaces.push_back(element(other, "Mu-1")); // another sheet: not copied
    // Copies are appended, so everything from this index on, 7 here, was made by duplicate_plan().
    const std::size_t before = p.surfaces.size();

    const std::optional<QString> id = duplicate_plan(p, a, " (copie)");
    QVERIFY(id);
    const Plan* copy = p.plans.find(*id);
    QCOMPARE(copy->name, QStringLiteral("Rez (copie)"));
    QCOMPARE(copy->filepath, src.filepath);
    QCOMPARE(copy->image_data, src.image_data);
    QCOMPARE(copy->scale_m_per_pixel, 0.02);
    QCOMPARE(copy->zoom, 1.5);
    QCOMPARE(copy->offset_x, 12.0);
    QCOMPARE(copy->rotation_deg, 90);
    // The line work stays with the copy, in the same buffer.
    QCOMPARE(copy->pdf_dpi, 120);
    QCOMPARE(copy->pdf_source, src.pdf_source);
    // QByteArray copies share one buffer until one is written to. Comparing addresses shows that
    // the segments were not duplicated; constData() is needed because a non-const data() call
    // could detach and give a new address.
    QCOMPARE(static_cast<const void*>(copy->pdf_segments->constData()),
             static_cast<const void*>(p.plans.find(a)->pdf_segments->constData()));
    QCOMPARE(p.plan_order.last(), *id);

    std::vector<const Surface*> walls, windows;
    for (std::size_t i = before; i < p.surfaces.size(); ++i) {
        const Surface& s = p.surfaces[i];
        QCOMPARE(s.geometry->source, *id);
        // The original code of a copy is its own new code, not the code of the element it came
        // from.
        QCOMPARE(s.original_code, std::optional(s.code));
        QCOMPARE(s.geometry->label, s.code);
        QVERIFY(s.geometry->is_rectangle);
        QVERIFY(!s.geometry->points[1]); // the gap is kept
        (s.kind == SurfaceKind::Mur ? walls : windows).push_back(&s);
    }
    QCOMPARE(int(walls.size()), 2);
    QCOMPARE(int(windows.size()), 3); // the openings bridge is not copied
    QCOMPARE(walls[0]->code, walls[1]->code);
    QVERIFY(windows[0]->code == windows[1]->code && windows[1]->code == windows[2]->code);
    QVERIFY(walls[0]->code.startsWith("Mu-") && windows[0]->code.startsWith("Fe-"));
    QCOMPARE(windows[0]->parent_id, std::optional(walls[0]->id));
    QCOMPARE(windows[1]->parent_id, std::optional(walls[0]->id));
    QCOMPARE(windows[2]->parent_id, std::optional(walls[1]->id));
    QVERIFY(walls[0]->id != w1.id);
    // With the catalogue's code rule in place the copies take the next free numbers.
    Project probe;
    // Asks for the next wall code while Mu-1 is taken. If the answer is still Mu-1, no numbering
    // rule is active and the exact numbers below are not checked.
    probe.surfaces.push_back(element("x", "Mu-1"));
    if (next_cecb_code(probe, "Mu") != "Mu-1") {
        QCOMPARE(walls[0]->code, QStringLiteral("Mu-2"));
        QCOMPARE(windows[0]->code, QStringLiteral("Fe-2"));
    }
    QVERIFY(!duplicate_plan(p, "no-such-plan", " (copie)"));
}

void TestPlanOps::pdfinfo_pages_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("pages"); // -1: none
    QTest::newRow("usual") << QByteArray("Producer: x\nPages:           6\nEncrypted: no\n") << 6;
    QTest::newRow("crlf") << QByteArray("Title: a\r\nPages: 12\r\n") << 12;
    QTest::newRow("zero") << QByteArray("Pages: 0\n") << 0;
    // "Pages:" counts only at the start of a line, so a document title containing it must not be
    // read as the page count.
    QTest::newRow("missing") << QByteArray("Title: Pages: 3\n") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestPlanOps::pdfinfo_pages()
{
    QFETCH(QByteArray, output);
    QFETCH(int, pages);
    const std::optional<int> n = parse_pdfinfo_pages(output);
    QCOMPARE(n.value_or(-1), pages);
}

void TestPlanOps::render_pages()
{
    const PdfTools tools = system_tools();
    if (tools.pdfinfo.isEmpty() || tools.pdftocairo.isEmpty())
        QSKIP("Poppler tools not installed");
    // Eleven pages: pdftocairo pads the page numbers of its files to two digits.
    const QString path = dir_.filePath("-r 9 plan.pdf");
    write_pdf(path, 11);
    QString error;
    const auto pages = render_pdf_pages(path, tools, {}, &error);
    QVERIFY2(pages, qPrintable(error));
    QCOMPARE(int(pages->size()), 11);
    for (const QByteArray& png : *pages) {
        const QImage img = QImage::fromData(png, "PNG");
        // A6 is 105 x 148 mm: at 120 dpi about 496 x 699 pixels.
        QVERIFY(std::abs(img.width() - 496) <= 2 && std::abs(img.height() - 699) <= 2);
    }
    // Pages 1 and 11 carry different numbers, so identical bytes would mean the same page was
    // returned for both.
    QVERIFY(pages->front() != pages->back());
    // Nothing is left in the temporary folder.
    QCOMPARE(QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    const QString fixture = QStringLiteral(VELTRAC_SHARED_FIXTURES) + "/pdf/house_floorplan_6pages_letter.pdf";
    if (!QFile::exists(fixture))
        QSKIP("shared fixtures absent");
    const auto house = render_pdf_pages(fixture, tools, {}, &error);
    QVERIFY2(house, qPrintable(error));
    QCOMPARE(int(house->size()), 6);
    // Index 5 is the sixth page, a letter sheet lying on its side: 11 x 8.5 inches at 120 dpi give
    // 1320 x 1020 pixels.
    QCOMPARE(QImage::fromData(house->at(5), "PNG").size(), QSize(1320, 1020));
}

void TestPlanOps::render_errors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("tools_present");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("damaged") << QByteArray("%PDF-1.4\nnot really\n") << true << "pdfinfo";
    QTest::newRow("missing file") << QByteArray() << true << "not found";
    QTest::newRow("no tools") << QByteArray("%PDF-1.4\n") << false << "Poppler";
}

void TestPlanOps::render_errors()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, tools_present);
    QFETCH(QString, fragment);
    PdfTools tools = system_tools();
    if (tools_present && (tools.pdfinfo.isEmpty() || tools.pdftocairo.isEmpty()))
        QSKIP("Poppler tools not installed");
    // Empty paths stand for tools that are not installed, so this row runs on machines without
    // Poppler too.
    if (!tools_present)
        tools = {};
    const QString path = dir_.filePath(QString("bad_%1.pdf").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        // The file object ends with this block, which closes and flushes it before the tools open
        // the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString error;
    QVERIFY(!render_pdf_pages(path, tools, {}, &error));
    QVERIFY2(error.contains(fragment), qPrintable(error));
    QCOMPARE(QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// QTEST_MAIN creates a GUI application object, which drawing text into the test PDFs needs for its
// fonts.
QTEST_MAIN(TestPlanOps)
#include "tst_plan_ops.moc"
