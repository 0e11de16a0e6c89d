// Poppler tools: page counts and page rendering of the fixture PDFs, and clear messages for a
// broken or missing file.

#include "poppler.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace veltrac;

// Slots run in the order declared here, with initTestCase() before the others.
class TestPoppler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bundled_folder();
    void page_count_data();
    void page_count();
    void render_small_page();
    void broken_pdf();
    void odd_file_name();
};

void TestPoppler::initTestCase()
{
    QString error;
    // A skip in initTestCase() skips the whole class, so a machine without the tools reports no
    // failures.
    if (poppler_tool(QStringLiteral("pdftocairo"), &error).isEmpty())
        QSKIP("Poppler tools not installed");
}

void TestPoppler::bundled_folder()
{
    const auto folder = get_poppler_path();
    // The result is optional; QVERIFY leaves the function when it is empty, before the dereference
    // below.
    QVERIFY(folder);
    QVERIFY(folder->endsWith(QStringLiteral("_internal/poppler/linux/bin")));
}

void TestPoppler::page_count_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::newRow("six pages") << "house_floorplan_6pages_letter.pdf" << 6;
    QTest::newRow("one page") << "house_roof_plan.pdf" << 1;
}

void TestPoppler::page_count()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    // The macro must expand to a string literal, since it is joined to "/pdf/" at compile time.
    const QString path = QStringLiteral(VELTRAC_SHARED_FIXTURES "/pdf/") + file;
    if (!QFile::exists(path))
        QSKIP("shared fixtures not available");
    QString error;
    const auto n = pdf_page_count(path, &error);
    // On failure the tool's own message becomes the test output.
    QVERIFY2(n, qPrintable(error));
    QCOMPARE(*n, pages);
}

void TestPoppler::render_small_page()
{
    const QString path = QStringLiteral(VELTRAC_SHARED_FIXTURES "/pdf/house_floorplan_6pages_letter.pdf");
    if (!QFile::exists(path))
        QSKIP("shared fixtures not available");
    QString error;
    // 792 x 612 pt at 25 dpi
    const auto png = render_pdf_page_png(path, 3, 25, &error);
    QVERIFY2(png, qPrintable(error));
    const QImage img = QImage::fromData(*png, "PNG");
    // A point is 1/72 inch: 792 / 72 × 25 = 275 wide, and 612 / 72 × 25 = 212.5 high, which must
    // come out as 213.
    QCOMPARE(img.size(), QSize(275, 213));
}

void TestPoppler::broken_pdf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.pdf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\nthis is not a real document\n");
    // Closing flushes the text to disk before another process reads it.
    f.close();
    QString error;
    QVERIFY(!render_pdf_page_png(path, 1, 25, &error));
    QVERIFY(!error.isEmpty());
    // Without this, the message left by the first call would satisfy the last check.
    error.clear();
    QVERIFY(!pdf_page_count(dir.filePath(QStringLiteral("missing.pdf")), &error));
    QVERIFY(!error.isEmpty());
}

// A name that looks like an option or holds shell characters is still just a file name.
void TestPoppler::odd_file_name()
{
    const QString src = QStringLiteral(VELTRAC_SHARED_FIXTURES "/pdf/house_plan_tiny_page.pdf");
    if (!QFile::exists(src))
        QSKIP("shared fixtures not available");
    QTemporaryDir dir;
    const QString odd = dir.filePath(QStringLiteral("-v; touch pwned $(id).pdf"));
    QVERIFY(QFile::copy(src, odd));
    // Lets the call below use the bare name, which then really begins with "-"; a full path would
    // begin with the folder. The change affects the whole process.
    QDir::setCurrent(dir.path());
    QString error;
    const auto n = pdf_page_count(QStringLiteral("-v; touch pwned $(id).pdf"), &error);
    QVERIFY2(n, qPrintable(error));
    QCOMPARE(*n, 1);
    // A shell would have run the "touch" in the name and left this file behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

QTEST_GUILESS_MAIN(TestPoppler)
#include "tst_poppler.moc"
