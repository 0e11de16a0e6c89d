// PDF import of a 12-page A1 vector drawing at 120 dpi, side by side: one pdftocairo process
// rendering all pages (the plain way) against the page-range renderer of the import, with as
// many processes as the machine has cores, and with two (what a 2-core machine gets), and the
// whole import into the main window (tabs made and backgrounds decoded as the pages arrive).
// The counters give each one's time as a fraction of the single process and the core count.
//
// The PDF (thousands of stroked curves and filled shapes per page, so that rendering rather than
// start-up dominates) is generated once and cached next to the build's programs.

#include "config.h"
#include "main_window.h"
#include "pdf_import.h"
#include "prompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QApplication>
#include <QTabWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace veltrac;

namespace {

constexpr int PAGES = 12;
constexpr int CURVES_PER_PAGE = 4000;
constexpr int SHAPES_PER_PAGE = 300;

// Writes the drawing: every page equally heavy, each with its own random strokes.
bool write_heavy_pdf(const QString& path)
{
    QPdfWriter pdf(path);
    pdf.setResolution(72); // painter units are points
    pdf.setPageSize(QPageSize(QPageSize::A1));
    pdf.setPageMargins({});
    QPainter p(&pdf);
    if (!p.isActive())
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    const QRect page = pdf.pageLayout().paintRectPixels(72);
    for (int i = 0; i < PAGES; ++i) {
        if (i > 0)
            pdf.newPage();
        QRandomGenerator rng(quint32(1000 + i));
        auto x = [&] { return rng.bounded(double(page.width())); };
        auto y = [&] { return rng.bounded(double(page.height())); };
        auto near = [&](double v, double reach) { return v + rng.bounded(2 * reach) - reach; };
        // Like a plan: light rooms, then dense line work and arcs in ink on white.
        for (int s = 0; s < SHAPES_PER_PAGE; ++s) {
            const double cx = x(), cy = y();
            QPainterPath shape;
            shape.moveTo(near(cx, 120), near(cy, 120));
            for (int k = 0; k < 5; ++k)
                shape.lineTo(near(cx, 120), near(cy, 120));
            shape.closeSubpath();
            p.fillPath(shape, QColor::fromHsv(int(rng.bounded(360)), 25, 245));
        }
        for (int c = 0; c < CURVES_PER_PAGE; ++c) {
            const double cx = x(), cy = y();
            QPainterPath line;
            line.moveTo(cx, cy);
            if (c % 4 == 0)
                line.cubicTo(near(cx, 60), near(cy, 60), near(cx, 60), near(cy, 60), near(cx, 60),
                             near(cy, 60));
            else
                line.lineTo(near(cx, 90), near(cy, 90));
            p.setPen(QPen(QColor(20, 20, 20 + (c % 3) * 40), 0.2 + rng.bounded(1.0)));
            p.drawPath(line);
        }
    }
    return p.end();
}

QString heavy_pdf()
{
    static const QString path = [] {
        const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("bench_cache");
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath("a1_vector_12_pages.pdf");
        if (!QFileInfo::exists(file) && !write_heavy_pdf(file))
            return QString();
        return file;
    }();
    return path;
}

PdfTools tools()
{
    return {QStandardPaths::findExecutable("pdfinfo"), QStandardPaths::findExecutable("pdftocairo")};
}

double single_process_ms = 0; // mean of the single-process run, for the ratios

void set_counters(benchmark::State& state, double total_ms, int processes)
{
    const int cores = QThread::idealThreadCount();
    processes = processes > 0 ? processes : cores;
    state.counters["cores"] = cores;
    state.counters["processes"] = std::min(processes, PAGES);
    if (single_process_ms > 0) {
        state.counters["ratio"] = total_ms / double(state.iterations()) / single_process_ms;
        state.counters["ratio_limit"] = 1.15 / std::min({cores, processes, PAGES});
    }
}

void BM_single_pdftocairo(benchmark::State& state)
{
    const QString pdf = heavy_pdf();
    if (pdf.isEmpty() || tools().pdftocairo.isEmpty()) {
        state.SkipWithError("no PDF or no pdftocairo");
        return;
    }
    double total_ms = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(tools().pdftocairo, {"-png", "-r", "120", pdf, out.filePath("page")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("pdftocairo failed");
            return;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        total_ms += ms;
        state.SetIterationTime(ms / 1000);
    }
    single_process_ms = total_ms / double(state.iterations());
    state.counters["cores"] = QThread::idealThreadCount();
}

// processes 0: one per core.
void BM_parallel_import(benchmark::State& state)
{
    const QString pdf = heavy_pdf();
    if (pdf.isEmpty() || tools().pdftocairo.isEmpty() || tools().pdfinfo.isEmpty()) {
        state.SkipWithError("no PDF or no Poppler");
        return;
    }
    PdfRenderOptions options;
    options.max_processes = int(state.range(0));
    double total_ms = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString error;
        const auto pages = render_pdf_pages(pdf, tools(), options, &error);
        if (!pages || int(pages->size()) != PAGES) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        total_ms += ms;
        state.SetIterationTime(ms / 1000);
    }
    set_counters(state, total_ms, options.max_processes);
}

void BM_window_import(benchmark::State& state)
{
    const QString pdf = heavy_pdf();
    QString error;
    if (pdf.isEmpty() || tools().pdftocairo.isEmpty() || tools().pdfinfo.isEmpty()
        || !load_app_config(&error)) {
        state.SkipWithError("no PDF, no Poppler or no configuration");
        return;
    }
    QTemporaryDir appdata;
    qputenv("APPDATA", appdata.path().toLocal8Bit());
    double total_ms = 0;
    for (auto _ : state) {
        MainWindow w(std::make_unique<ScriptedPrompter>());
        w.resize(1280, 800);
        w.show();
        QElapsedTimer t;
        t.start();
        w._import_pdf_as_multiple_plans(pdf);
        while (w.is_importing_pdf())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = t.nsecsElapsed() / 1e6;
        if (w.notebook()->count() != PAGES) {
            state.SkipWithError("pages missing");
            return;
        }
        total_ms += ms;
        state.SetIterationTime(ms / 1000);
    }
    set_counters(state, total_ms, 0);
}

} // namespace

BENCHMARK(BM_single_pdftocairo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_parallel_import)
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_window_import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("PDF: %s\n", qPrintable(heavy_pdf()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
