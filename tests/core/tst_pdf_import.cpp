#include "fake_poppler.h"
#include "pdf_import.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace veltrac;

namespace {

// A PDF whose page i is (100 + 10 i) points wide, so a rendered image tells its page.
void write_pdf(const QString& path, int pages)
{
    QPdfWriter pdf(path);
    pdf.setResolution(72);
    pdf.setPageMargins({});
    pdf.setPageSize(QPageSize(QSizeF(110, 80), QPageSize::Point, {}, QPageSize::ExactMatch));
    QPainter p(&pdf);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1) {
            pdf.setPageSize(QPageSize(QSizeF(100 + 10 * i, 80), QPageSize::Point, {},
                                      QPageSize::ExactMatch));
            pdf.newPage();
        }
        p.drawLine(0, 0, 50, 50);
    }
}

PdfTools system_tools()
{
    return {QStandardPaths::findExecutable("pdfinfo"), QStandardPaths::findExecutable("pdftocairo")};
}

struct Run {
    QList<int> pages;
    QList<int> progress;
    QList<QByteArray> images;
    PdfPageRenderer::Outcome outcome = PdfPageRenderer::Outcome::Done;
    QString error;
};

// Renders to the end; `on_progress` may act on the renderer (cancel) from its slot.
Run render(PdfPageRenderer& r, const QString& pdf,
           const std::function<void(PdfPageRenderer&, int)>& on_progress = {})
{
    Run run;
    QObject::connect(&r, &PdfPageRenderer::page_ready, [&](int page, const QByteArray& png) {
        run.pages << page;
        run.images << png;
    });
    QObject::connect(&r, &PdfPageRenderer::progress, [&](int done, int total) {
        run.progress << done;
        QCOMPARE(total, r.page_count());
        if (on_progress)
            on_progress(r, done);
    });
    QSignalSpy finished(&r, &PdfPageRenderer::finished);
    r.start(pdf);
    if (finished.isEmpty())
        finished.wait(20000);
    if (finished.size() == 1) {
        run.outcome = finished[0][0].value<PdfPageRenderer::Outcome>();
        run.error = finished[0][1].toString();
    }
    return run;
}

} // namespace

// The page-range renderer: ranges, file names, delivery order, cancel and tool failures.
class TestPdfImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void split_ranges_data();
    void split_ranges();
    void output_file_page_data();
    void output_file_page();
    void pages_map_across_ranges();
    void cancel_keeps_finished_pages();
    void tool_failures_data();
    void tool_failures();

private:
    QStringList leftovers() const
    {
        return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir tmp_; // the temporary folder of the renderer
    QTemporaryDir dir_;
    PdfTools tools_;
};

void TestPdfImport::initTestCase()
{
    QVERIFY(tmp_.isValid() && dir_.isValid());
    qputenv("TMPDIR", tmp_.path().toLocal8Bit());
    qputenv("TMP", tmp_.path().toLocal8Bit());
    qputenv("TEMP", tmp_.path().toLocal8Bit());
    tools_ = system_tools();
}

void TestPdfImport::split_ranges_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("ranges");
    QTest::newRow("11 over 4") << 11 << 4 << "1-3 4-6 7-9 10-11";
    QTest::newRow("12 over 2") << 12 << 2 << "1-6 7-12";
    QTest::newRow("more parts than pages") << 3 << 15 << "1-1 2-2 3-3";
    QTest::newRow("one part") << 5 << 1 << "1-5";
    QTest::newRow("no part asked") << 2 << 0 << "1-2";
    QTest::newRow("no page") << 0 << 4 << "";
}

void TestPdfImport::split_ranges()
{
    QFETCH(int, pages);
    QFETCH(int, parts);
    QFETCH(QString, ranges);
    QStringList out;
    for (const auto& [first, last] : split_page_ranges(pages, parts))
        out << QStringLiteral("%1-%2").arg(first).arg(last);
    QCOMPARE(out.join(' '), ranges);
}

void TestPdfImport::output_file_page_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page"); // 0: not an output file
    QTest::newRow("padded") << "plan_page-03.png" << 3;
    QTest::newRow("two digits") << "plan_page-11.png" << 11;
    QTest::newRow("unpadded") << "plan_page-7.png" << 7;
    QTest::newRow("no digits") << "plan_page-.png" << 0;
    QTest::newRow("not digits") << "plan_page-0a.png" << 0;
    QTest::newRow("page zero") << "plan_page-00.png" << 0;
    QTest::newRow("other prefix") << "plan-01.png" << 0;
    QTest::newRow("longer prefix") << "plan_page-x-01.png" << 0;
    QTest::newRow("partial file") << "plan_page-01.png.tmp" << 0;
}

void TestPdfImport::output_file_page()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    QCOMPARE(page_of_output_file(name, "plan_page").value_or(0), page);
}

void TestPdfImport::pages_map_across_ranges()
{
    if (tools_.pdfinfo.isEmpty() || tools_.pdftocairo.isEmpty())
        QSKIP("Poppler tools not installed");
    const QString pdf = dir_.filePath("eleven.pdf");
    write_pdf(pdf, 11);
    PdfRenderOptions options;
    options.dpi = 72;
    options.max_processes = 4;
    PdfPageRenderer r(tools_, options);
    const Run run = render(r, pdf);
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Done);
    QCOMPARE(run.error, QString());
    QCOMPARE(int(r.ranges().size()), 4);
    QCOMPARE(r.ranges().back(), std::make_pair(10, 11));
    QCOMPARE(run.pages, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (int i = 0; i < run.pages.size(); ++i)
        QCOMPARE(QImage::fromData(run.images[i], "PNG").width(), 100 + 10 * run.pages[i]);
    QVERIFY(!run.progress.isEmpty());
    for (int i = 1; i < run.progress.size(); ++i)
        QVERIFY(run.progress[i] > run.progress[i - 1]);
    QCOMPARE(run.progress.back(), 11);
    QCOMPARE(leftovers(), QStringList());
}

// Range 1-3 finishes page 1 and range 4-6 page 4 (each has written its next page); the pages
// being written when the cancel comes are not taken.
void TestPdfImport::cancel_keeps_finished_pages()
{
    if (tools_.pdfinfo.isEmpty())
        QSKIP("pdfinfo not installed");
#ifdef Q_OS_WIN
    QSKIP("the stand-in renderer is a shell script");
#endif
    const QString pdf = dir_.filePath("six.pdf");
    write_pdf(pdf, 6);
    QTemporaryDir bin(dir_.filePath("binXXXXXX"));
    PdfTools tools = tools_;
    tools.pdftocairo = write_fake_pdftocairo(bin.path(), "1|2|4|5", "exec sleep 30");
    PdfRenderOptions options;
    options.max_processes = 2;
    options.poll_ms = 20;
    PdfPageRenderer r(tools, options);
    const Run run = render(r, pdf, [](PdfPageRenderer& rr, int done) {
        if (done >= 2)
            rr.cancel();
    });
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Cancelled);
    QCOMPARE(run.error, QString());
    QCOMPARE(run.pages, QList<int>({1, 4}));
    QCOMPARE(run.images[1], QByteArray("page 4"));
    QVERIFY(!r.is_running());
    QCOMPARE(leftovers(), QStringList());
}

void TestPdfImport::tool_failures_data()
{
    QTest::addColumn<QString>("tool"); // the one replaced by the stand-in
    QTest::addColumn<QString>("slow"); // what the stand-in does on its third page
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("crash") << "pdftocairo" << "kill -SEGV $$"
                           << "pdftocairo (pages 1-3): crashed" << QList<int>{1};
    QTest::newRow("hang") << "pdftocairo" << "exec sleep 30"
                          << "pdftocairo (pages 1-3): time-out after 0.5 s" << QList<int>{1};
    QTest::newRow("error output") << "pdftocairo" << "echo 'Syntax Error: bad page' >&2; exit 1"
                                  << "pdftocairo (pages 1-3): Syntax Error: bad page"
                                  << QList<int>{1};
    QTest::newRow("silent failure") << "pdftocairo" << "exit 4"
                                    << "pdftocairo (pages 1-3): exit code 4" << QList<int>{1};
    QTest::newRow("page missing") << "pdftocairo" << "exit 0"
                                  << "pdftocairo (pages 1-3): page 3 of 3 was not rendered"
                                  << QList<int>{1, 2};
    QTest::newRow("program missing") << "pdftocairo" << "" << "pdftocairo: " << QList<int>{};
    QTest::newRow("pdfinfo hangs") << "pdfinfo" << "exec sleep 30"
                                   << "pdfinfo: time-out after 0.5 s" << QList<int>{};
}

void TestPdfImport::tool_failures()
{
    QFETCH(QString, tool);
    QFETCH(QString, slow);
    QFETCH(QString, error);
    QFETCH(QList<int>, pages);
    if (tools_.pdfinfo.isEmpty())
        QSKIP("pdfinfo not installed");
#ifdef Q_OS_WIN
    QSKIP("the stand-in tools are shell scripts");
#endif
    const QString pdf = dir_.filePath("three.pdf");
    write_pdf(pdf, 3);
    QTemporaryDir bin(dir_.filePath("binXXXXXX"));
    PdfTools tools = tools_;
    const QString fake = slow.isEmpty()   ? bin.filePath("missing/pdftocairo")
        : tool == "pdfinfo" ? write_script(bin.path(), "pdfinfo", slow)
                            : write_fake_pdftocairo(bin.path(), "1|2", slow);
    (tool == "pdfinfo" ? tools.pdfinfo : tools.pdftocairo) = fake;
    PdfRenderOptions options;
    options.max_processes = 1;
    options.timeout_ms = 500;
    options.poll_ms = 20;
    PdfPageRenderer r(tools, options);
    const Run run = render(r, pdf);
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Failed);
    QCOMPARE(run.error.left(error.size()), error);
    if (!slow.isEmpty())
        QCOMPARE(run.error, error);
    QCOMPARE(run.pages, pages);
    QCOMPARE(leftovers(), QStringList());
}

QTEST_MAIN(TestPdfImport)
#include "tst_pdf_import.moc"
