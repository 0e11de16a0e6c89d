/*
 * Checks page-range rendering of PDFs against the real Poppler tools and against shell scripts
 * that crash, hang or fail on purpose. `render()` starts a renderer, gathers its signals in a
 * `Run` and returns once `finished` came or 20 seconds passed, so a test compares plain lists.
 * `initTestCase()` points the temporary folder at `tmp_` before a renderer exists, and several
 * render tests then expect that folder to be empty again. Range splitting, parsing and the user
 * sentences are checked on plain values without starting a process. Tests that need a tool skip
 * when it is not installed.
 */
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

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace veltrac;

namespace {

// A PDF whose page i is (100 + 10 i) points wide, so a rendered image tells its page.
void write_pdf(const QString& path, int pages)
{
    QPdfWriter pdf(path);
    pdf.setResolution(72);
    pdf.setPageMargins({});
    // Page 1 gets its 100 + 10 × 1 = 110 points here, before the painter opens the first page.
    // ExactMatch keeps Qt from swapping the size for a near standard one.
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

// What one render() call saw, in signal order. `pages` and `images` grow together, so images[i] is
// the picture of pages[i].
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
    // These slots hold references to this call's locals and stay connected after it returns, so a
    // renderer serves one render() call; each test makes its own.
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
    // wait() looks for a new emission only, so after a `finished` sent from within start() it
    // would sit out the full 20 seconds.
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
    // Qt Test runs this first, then the tests in the order declared, each fed by the slot of the
    // same name ending in _data. The order matters to the memory check for huge pages, which also
    // sees the tools run by the tests above it.
    void initTestCase();
    void split_ranges_data();
    void split_ranges();
    void output_file_page_data();
    void output_file_page();
    void pages_map_across_ranges();
    void cancel_keeps_finished_pages();
    void tool_failures_data();
    void tool_failures();
    void page_sizes_data();
    void page_sizes();
    void image_limit_and_sentence_data();
    void image_limit_and_sentence();
    void kept_and_failure_sentences();
    void huge_pages_are_refused_before_rendering_data();
    void huge_pages_are_refused_before_rendering();
    void memory_budget_bounds_parallel_renders_data();
    void memory_budget_bounds_parallel_renders();
    void orphan_page_folders_removed();

private:
    QStringList leftovers() const
    {
        return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir tmp_; // the temporary folder of the renderer
    QTemporaryDir dir_;
    // Paths of the installed tools. Tests that replace one change a copy, so later tests still get
    // the real ones.
    PdfTools tools_;
};

void TestPdfImport::initTestCase()
{
    QVERIFY(tmp_.isValid() && dir_.isValid());
    // Qt takes the temporary folder from TMPDIR on Unix and from TMP or TEMP on Windows, so all
    // three are set. `tmp_` and `dir_` were created with the object, before this, and lie in the
    // ordinary place.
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
    // 11 = 4 × 2 + 3: the three pages left over go one each to the first ranges, giving sizes 3,
    // 3, 3 and 2.
    QTest::newRow("11 over 4") << 11 << 4 << "1-3 4-6 7-9 10-11";
    QTest::newRow("12 over 2") << 12 << 2 << "1-6 7-12";
    // Parts are capped at the page count, so no range is empty: 15 parts of 3 pages become three
    // single pages.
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
    // Only a dash, digits and .png may follow the prefix; a name whose own prefix merely begins
    // with the same text is not taken.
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
    // One pixel per point, so page i comes out 100 + 10 i pixels wide and page 11 is 210.
    options.dpi = 72;
    options.max_processes = 4;
    PdfPageRenderer r(tools_, options);
    const Run run = render(r, pdf);
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Done);
    QCOMPARE(run.error, QString());
    QCOMPARE(int(r.ranges().size()), 4);
    QCOMPARE(r.ranges().back(), std::make_pair(10, 11));
    // Four processes end in their own time, yet pages are handed over in page order: a page of a
    // later range waits for the earlier ones.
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
// being written when the cancel comes are not taken, and page 4 is dropped: after the gap at
// page 2 it would stand alone.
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
    // Progress counts finished pages, handed over or not: page 1 and the held-back page 4 make 2.
    // The cancel runs inside the renderer's own signal, so the renderer has to bear being stopped
    // at that point.
    const Run run = render(r, pdf, [](PdfPageRenderer& rr, int done) {
        if (done >= 2)
            rr.cancel();
    });
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Cancelled);
    QCOMPARE(run.error, QString());
    QCOMPARE(run.pages, QList<int>({1}));
    QCOMPARE(run.images[0], QByteArray("page 1"));
    QCOMPARE(r.delivered_pages(), 1);
    QVERIFY(r.problems().empty());
    QVERIFY(!r.is_running());
    QCOMPARE(leftovers(), QStringList());
}

void TestPdfImport::tool_failures_data()
{
    QTest::addColumn<QString>("tool"); // the one replaced by the stand-in
    QTest::addColumn<QString>("slow"); // what the stand-in does on its third page
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("pages");
    // Page 2 exists but is dropped here: without a clean exit a page counts as finished only when
    // the next one has been written, which holds for page 1 alone.
    QTest::newRow("crash") << "pdftocairo" << "kill -SEGV $$"
                           << "pdftocairo (pages 1-3): crashed" << QList<int>{1};
    QTest::newRow("hang") << "pdftocairo" << "exec sleep 30"
                          << "pdftocairo (pages 1-3): time-out after 0.5 s" << QList<int>{1};
    QTest::newRow("error output") << "pdftocairo" << "echo 'Syntax Error: bad page' >&2; exit 1"
                                  << "pdftocairo (pages 1-3): Syntax Error: bad page"
                                  << QList<int>{1};
    QTest::newRow("silent failure") << "pdftocairo" << "exit 4"
                                    << "pdftocairo (pages 1-3): exit code 4" << QList<int>{1};
    // A clean exit vouches for the files that are there, so page 2 is kept too and the first gap,
    // page 3, is the error.
    QTest::newRow("page missing") << "pdftocairo" << "exit 0"
                                  << "pdftocairo (pages 1-3): page 3 of 3 was not rendered"
                                  << QList<int>{1, 2};
    // An empty `slow` stands for a path that does not exist. The system's own message follows the
    // prefix, so only the prefix is compared.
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
    // One process gives the single range 1-3 that the messages name, and 500 ms is the 0.5 s of
    // the time-out texts.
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
    // The sentence names the first page not obtained.
    if (tool == "pdftocairo") {
        QCOMPARE(int(r.problems().size()), 1);
        // Pages come without gaps from 1, so the first one missing is the count plus one: 2 after
        // a crash with {1}, 1 when the program did not start.
        QCOMPARE(r.problems()[0].page, int(pages.size()) + 1);
        QCOMPARE(r.problems()[0].details, run.error);
    } else {
        QVERIFY(r.problems().empty());
    }
    QCOMPARE(leftovers(), QStringList());
}

void TestPdfImport::page_sizes_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<double>>("expected"); // width, height, rotation per page
    QTest::newRow("pdfinfo -f 1 -l N")
        << QByteArray("Pages:           2\nPage    1 size:  19000 x 19000 pts\n"
                      "Page    1 rot:   0\nPage    2 size:  595.276 x 841.89 pts (A4)\n"
                      "Page    2 rot:   90\nFile size:       562 bytes\n")
        << 2 << QList<double>{19000, 19000, 0, 595.276, 841.89, 90};
    // Both decimal signs are read alike, and a negative turn is brought round to a positive one:
    // -90 + 360 = 270.
    QTest::newRow("comma decimals, negative turn")
        << QByteArray("Page    1 size: 595,276 x 841,89 pts\nPage    1 rot: -90\n") << 1
        << QList<double>{595.276, 841.89, 270};
    // Pages 0 and 9 are outside 1 to 3 and are ignored, which keeps the parser from writing beyond
    // its list. Page 2 has only a rotation and keeps size 0, the mark of an unmeasured page.
    QTest::newRow("unmeasured and out-of-range pages")
        << QByteArray("Page    3 size: 100 x 200 pts\nPage    9 size: 1 x 1 pts\n"
                      "Page    0 size: 5 x 5 pts\nPage    2 rot: 180\n")
        << 3 << QList<double>{0, 0, 0, 0, 0, 180, 100, 200, 0};
    // Text that is no finite number gives 0, and so does a rotation of 99999999999, which is too
    // large for a 32-bit int.
    QTest::newRow("junk numbers")
        << QByteArray("Page    1 size: 1.2.3 x inf pts\nPage 1 rot: 99999999999\n") << 1
        << QList<double>{0, 0, 0};
    QTest::newRow("nothing") << QByteArray() << 1 << QList<double>{0, 0, 0};
}

void TestPdfImport::page_sizes()
{
    QFETCH(QByteArray, output);
    QFETCH(int, pages);
    QFETCH(QList<double>, expected);
    const std::vector<PdfPageSize> sizes = parse_pdfinfo_page_sizes(output, pages);
    QCOMPARE(int(sizes.size()), pages);
    for (int i = 0; i < pages; ++i) {
        QCOMPARE(sizes[i].width_pt, expected[3 * i]);
        QCOMPARE(sizes[i].height_pt, expected[3 * i + 1]);
        QCOMPARE(double(sizes[i].rotation_deg), expected[3 * i + 2]);
    }
}

void TestPdfImport::image_limit_and_sentence_data()
{
    QTest::addColumn<double>("width_pt");
    QTest::addColumn<double>("height_pt");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("sentence");
    // 15.4 m x 17.3 m: 43,654 x 49,039 pt.
    QTest::newRow("15.4 m x 17.3 m")
        << 43654.0 << 49039.0 << 0 << false << "fr"
        << "page 1 trop grande pour être rendue : 15.4 m × 17.3 m à 120 dpi";
    QTest::newRow("turned") << 43654.0 << 49039.0 << 90 << false << "de"
                            << "Seite 1 zu gross zum Rendern: 17.3 m × 15.4 m bei 120 dpi";
    QTest::newRow("19000 pt") << 19000.0 << 19000.0 << 0 << false << "it"
                              << "pagina 1 troppo grande da rendere: 6.7 m × 6.7 m a 120 dpi";
    // The length alone refuses this one: 36,100 pt at 120 dpi are 60,167 pixels, though the strip
    // is 167 high and has fewer pixels in all than the A0 page that fits. Its 0.035 m of height
    // show as 0.0.
    QTest::newRow("long strip") << 36100.0 << 100.0 << 0 << false << "fr"
                                << "page 1 trop grande pour être rendue : 12.7 m × 0.0 m à 120 dpi";
    QTest::newRow("A0") << 2384.0 << 3370.0 << 0 << true << "fr" << "";
    QTest::newRow("A0 at 300 dpi limit") << 2384.0 << 3370.0 << 270 << true << "fr" << "";
    // A size of 0 means unmeasured; such a page passes the check, so a missing measurement does
    // not refuse it.
    QTest::newRow("unmeasured") << 0.0 << 0.0 << 0 << true << "fr" << "";
}

void TestPdfImport::image_limit_and_sentence()
{
    QFETCH(double, width_pt);
    QFETCH(double, height_pt);
    QFETCH(int, rotation);
    QFETCH(bool, fits);
    QFETCH(QString, lang);
    QFETCH(QString, sentence);
    const PdfPageSize size{width_pt, height_pt, rotation};
    QCOMPARE(page_fits_image_limit(size, 120), fits);
    if (!fits)
        QCOMPARE(pdf_page_problem_text({1, PdfPageProblem::TooLarge, size, 120, {}}, lang),
                 sentence);
}

void TestPdfImport::kept_and_failure_sentences()
{
    // The count doubles as the last page number, so the text suits pages kept from 1 without a
    // gap. One page and none have wordings of their own.
    QCOMPARE(pdf_pages_kept_text(3, 8, "fr"), QStringLiteral("Les pages 1 à 3 sur 8 ont été importées."));
    QCOMPARE(pdf_pages_kept_text(1, 8, "de"), QStringLiteral("Seite 1 von 8 wurde importiert."));
    QCOMPARE(pdf_pages_kept_text(0, 8, "it"),
             QStringLiteral("Nessuna delle 8 pagine è stata importata."));
    const PdfPageProblem crash{6, PdfPageProblem::Crashed, {}, 0, "pdftocairo: crashed"};
    QCOMPARE(pdf_page_problem_text(crash, "fr"),
             QStringLiteral("la page 6 n’a pas pu être rendue : le programme de rendu s’est "
                            "arrêté brusquement"));
    // The raw output is for the details button, never in the sentence.
    for (const QString& lang : {"fr", "de", "it"})
        for (auto kind : {PdfPageProblem::Crashed, PdfPageProblem::TimedOut, PdfPageProblem::Failed})
            QVERIFY(!pdf_page_problem_text({2, kind, {}, 0, "Syntax Error"}, lang).contains("Syntax"));
}

// A tiny PDF declaring huge pages: measured first, refused without a render, quickly and
// without the gigabytes a render would take; the pages that fit still come, in page order.
void TestPdfImport::huge_pages_are_refused_before_rendering_data()
{
    QTest::addColumn<QList<int>>("huge");    // pages of 19,000 pt; the others 200 x 100 pt
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<int>>("rendered");
    QTest::newRow("three huge") << QList<int>{1, 2, 3} << 3 << QList<int>{};
    QTest::newRow("one huge among small") << QList<int>{2} << 4 << QList<int>{1, 3, 4};
    QTest::newRow("huge first and last") << QList<int>{1, 5} << 5 << QList<int>{2, 3, 4};
}

void TestPdfImport::huge_pages_are_refused_before_rendering()
{
    QFETCH(QList<int>, huge);
    QFETCH(int, pages);
    QFETCH(QList<int>, rendered);
    if (tools_.pdfinfo.isEmpty() || tools_.pdftocairo.isEmpty())
        QSKIP("Poppler tools not installed");
    const QString pdf = dir_.filePath("huge.pdf");
    QVERIFY(write_declared_pdf(pdf, pages, huge));
    PdfRenderOptions options;
    // 19,000 pt at 120 dpi make 31,667 pixels a side, about a billion pixels and some 4 GB at four
    // bytes each.
    options.dpi = 120;
    options.poll_ms = 20;
    PdfPageRenderer r(tools_, options);
    const Run run = render(r, pdf);
    // Refused pages do not fail the run: the outcome stays Done and each is listed as a problem,
    // in page order.
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Done);
    QCOMPARE(run.pages, rendered);
    QCOMPARE(int(r.problems().size()), int(huge.size()));
    for (int i = 0; i < huge.size(); ++i) {
        const PdfPageProblem& p = r.problems()[i];
        QCOMPARE(p.page, huge[i]);
        QCOMPARE(p.kind, PdfPageProblem::TooLarge);
        QCOMPARE(pdf_page_problem_text(p, "fr"),
                 QStringLiteral("page %1 trop grande pour être rendue : 6.7 m × 6.7 m à 120 dpi")
                     .arg(huge[i]));
    }
    // Refused pages count as dealt with, so progress still ends at the full page count. With
    // nothing to render there may be no signal at all.
    if (!run.progress.isEmpty())
        QCOMPARE(run.progress.back(), pages);
    if (rendered.isEmpty())
        QCOMPARE(r.peak_processes(), 0);
#ifdef Q_OS_UNIX
    // The largest tool process of this test so far (one such render took 3.9 GB).
    rusage children{};
    // RUSAGE_CHILDREN covers children that have ended and been waited for, over the whole life of
    // this test program, so tools run by earlier tests count too. Linux gives ru_maxrss in
    // kilobytes: the bound is 300 MB.
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &children), 0);
    QVERIFY2(children.ru_maxrss < 300 * 1024, qPrintable(QString::number(children.ru_maxrss)));
#endif
    QCOMPARE(leftovers(), QStringList());
}

// The processes that run at once stay within the memory budget as well as the process count.
void TestPdfImport::memory_budget_bounds_parallel_renders_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("peak");
    // Pages 100 + 10 i points wide; four ranges of two pages each.
    auto estimate = [](int page) { return render_memory_estimate({100.0 + 10 * page, 80, 0}, 72); };
    QTest::newRow("room for one") << estimate(8) << 1;
    // Taking each range at its wider page and by width alone, ranges 1-2 and 3-4 need 120 + 140 =
    // 260 of the 140 + 180 = 320 allowed; a third, 160 more, has to wait.
    QTest::newRow("room for two") << estimate(4) + estimate(8) << 2;
    // A range that exceeds the budget still runs, but alone; otherwise the import could not move
    // on.
    QTest::newRow("below any page: one still runs") << qint64(1) << 1;
    // The cast comes before the shift, as 1 << 40 would overflow an int; it also gives the value
    // the column's type, which Qt Test requires.
    QTest::newRow("plenty: the process count bounds") << (qint64(1) << 40) << 4;
}

void TestPdfImport::memory_budget_bounds_parallel_renders()
{
    QFETCH(qint64, budget);
    QFETCH(int, peak);
    if (tools_.pdfinfo.isEmpty() || tools_.pdftocairo.isEmpty())
        QSKIP("Poppler tools not installed");
    const QString pdf = dir_.filePath("eight.pdf");
    write_pdf(pdf, 8);
    PdfRenderOptions options;
    options.dpi = 72;
    options.max_processes = 4;
    options.memory_budget_bytes = budget;
    PdfPageRenderer r(tools_, options);
    const Run run = render(r, pdf);
    QCOMPARE(run.outcome, PdfPageRenderer::Outcome::Done);
    QCOMPARE(run.pages, QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(int(r.ranges().size()), 4);
    // An exact peak: running fewer processes than the budget has room for is a failure too.
    QCOMPARE(r.peak_processes(), peak);
}

// A killed import leaves its page folder: the next start removes it once its process is gone,
// and leaves every other folder alone.
void TestPdfImport::orphan_page_folders_removed()
{
#ifndef Q_OS_UNIX
    QSKIP("process ids are looked up on POSIX systems only");
#else
    const pid_t pid = ::fork();
    // _exit() ends the child at once, so no exit handlers or buffered output of the test run a
    // second time.
    if (pid == 0)
        ::_exit(0);
    // Waiting reaps the child; until then the ended process keeps its id and still looks present.
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid); // a process id that no longer runs
    const QDir tmp(tmp_.path());
    const QString hex(16, QLatin1Char('a'));
    const QString dead = QStringLiteral("Veltrac_%1_%2_pdf_pages").arg(pid).arg(hex);
    const QString alive =
        QStringLiteral("Veltrac_%1_%2_pdf_pages").arg(QCoreApplication::applicationPid()).arg(hex);
    // The last two names each break one part of the pattern: the application name, then the
    // ending.
    const QString other_app = QStringLiteral("Other_%1_%2_pdf_pages").arg(pid).arg(hex);
    const QString unrelated = QStringLiteral("Veltrac_%1_notes").arg(pid);
    for (const QString& name : {dead, alive, other_app, unrelated}) {
        QVERIFY(tmp.mkdir(name));
        QFile f(tmp.filePath(name + "/plan_page-1.png"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(remove_orphan_page_folders("Veltrac"), 1);
    QVERIFY(!tmp.exists(dead));
    // The folders left alone are removed here by hand, so that `tmp_` is empty again, as
    // leftovers() expects.
    for (const QString& name : {alive, other_app, unrelated}) {
        QVERIFY(tmp.exists(name));
        QVERIFY(QDir(tmp.filePath(name)).removeRecursively());
    }
#endif
}

QTEST_MAIN(TestPdfImport)
#include "tst_pdf_import.moc"
