// PDF import of a 12-page A1 vector drawing at 120 dpi, side by side: one pdftocairo process
// rendering all pages (the plain way) against the page-range renderer of the import on all
// cores, and pinned to two cores (what a 2-core machine gets: the process and its children may
// run on two CPUs only), and the whole import into the main window (tabs made and backgrounds
// decoded as the pages arrive). Each goal is the time as a fraction of the single process: at
// most 1.15 / min(cores, pages). Beside them, one process per page all started at once: the
// host's own floor (its ratio to the single process shows whether the cores scale at all), and
// the renderer and the window import against it, at most 1.15 times. These five are taken in
// rounds of one each, so that a change of the host's speed weighs on all alike. Also opening a
// project of 8 such sheets in the window against the file reader alone plus decoding the sheet
// shown first: at most 1.5 times that.
//
// The PDF (thousands of stroked curves and filled shapes per page, so that rendering rather than
// start-up dominates) is generated once and cached next to the build's programs.
//
// The line work read beside the rendering, on that drawing and on the shared 6-page house plan
// (argument 0 and 1): its extraction on the import's worker pool against the rendering of the
// same pages (at most 0.3×), and the project file's growth by the stored segments against the
// page pictures (at most 1×). A snap query on a sheet of one million segments through the index
// against the plain scan: under 1 ms.

#include "bench_goals.h"
#include "canvas_view.h"
#include "config.h"
#include "main_window.h"
#include "models.h"
#include "pdf_import.h"
#include "pdf_vector_jobs.h"
#include "picture_cache.h"
#include "prompter.h"
#include "serialization.h"
#include "snapping.h"
#include "canvas/sheet_background.h"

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
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>

#include <sched.h>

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

// The shared house plan, or empty when the fixtures are not beside the clone.
QString house_pdf()
{
    QString dir = qEnvironmentVariable("VELTRAC_SHARED_FIXTURES", QStringLiteral(VELTRAC_BENCH_FIXTURES));
    const QString file = QDir(dir).filePath("pdf/house_floorplan_6pages_letter.pdf");
    return QFileInfo::exists(file) ? file : QString();
}

QString pdf_of_set(std::int64_t set)
{
    return set == 0 ? heavy_pdf() : house_pdf();
}

PdfTools tools()
{
    return {QStandardPaths::findExecutable("pdfinfo"), QStandardPaths::findExecutable("pdftocairo")};
}

// The CPUs this process may run on, and a pinning to the first `n` of them for a scope.
int usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

class PinnedToCores {
public:
    explicit PinnedToCores(int n)
    {
        CPU_ZERO(&saved_);
        if (n <= 0 || sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        active_ = sched_setaffinity(0, sizeof pinned, &pinned) == 0;
    }
    ~PinnedToCores()
    {
        if (active_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedToCores(const PinnedToCores&) = delete;
    PinnedToCores& operator=(const PinnedToCores&) = delete;

private:
    cpu_set_t saved_;
    bool active_ = false;
};

void set_counters(benchmark::State& state)
{
    state.counters["cores"] = usable_cores();
    state.counters["processes"] = std::min(QThread::idealThreadCount(), PAGES);
}

double limit_for(int cores)
{
    return 1.15 / std::min(cores, PAGES);
}

// A shown window of 1280 x 800 whose events ran until it painted and did what waits for its
// first paint (the recovery offer and its folder scans): a user opens a project in a window
// that is up, not in one still starting.
std::unique_ptr<MainWindow> started_window()
{
    auto window = std::make_unique<MainWindow>(std::make_unique<ScriptedPrompter>());
    MainWindow& w = *window;
    w.resize(1280, 800);
    w.show();
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            seen = seen || e->type() == QEvent::Paint;
            return false;
        }
    } paint;
    w.installEventFilter(&paint);
    QElapsedTimer t;
    t.start();
    while (!paint.seen && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.removeEventFilter(&paint);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    return window;
}

// One rendering of all pages by a single pdftocairo process; seconds, or no value.
std::optional<double> single_once(const QString& pdf)
{
    QTemporaryDir out;
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(tools().pdftocairo, {"-png", "-r", "120", pdf, out.filePath("page")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    return t.nsecsElapsed() / 1e9;
}

// The host's own floor for the renderer: one pdftocairo process per page, all started at once.
// Where the cores do not scale (shared by other machines, clocked down under load), this is
// slower than the single process divided by the cores, and so is the renderer.
std::optional<double> per_page_once(const QString& pdf)
{
    QTemporaryDir out;
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int page = 1; page <= PAGES; ++page) {
        auto& p = processes.emplace_back(std::make_unique<QProcess>());
        const QString n = QString::number(page);
        p->start(tools().pdftocairo, {"-png", "-r", "120", "-f", n, "-l", n, pdf, out.filePath("page")});
    }
    bool ok = true;
    for (auto& p : processes)
        ok = p->waitForFinished(-1) && p->exitCode() == 0 && ok;
    return ok ? std::optional<double>(t.nsecsElapsed() / 1e9) : std::nullopt;
}

// The import's page renderer on the first `cores` cores (0: all of them).
std::optional<double> renderer_once(const QString& pdf, int cores)
{
    const PinnedToCores pinned(cores);
    QElapsedTimer t;
    t.start();
    QString error;
    const auto pages = render_pdf_pages(pdf, tools(), PdfRenderOptions{}, &error);
    if (!pages || int(pages->size()) != PAGES)
        return std::nullopt;
    return t.nsecsElapsed() / 1e9;
}

// The whole import into a shown window, until its last page is on a tab.
std::optional<double> window_once(const QString& pdf)
{
    const std::unique_ptr<MainWindow> window = started_window();
    MainWindow& w = *window;
    QElapsedTimer t;
    t.start();
    w._import_pdf_as_multiple_plans(pdf);
    while (w.is_importing_pdf())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (w.notebook()->count() != PAGES)
        return std::nullopt;
    return seconds;
}

constexpr int ROUNDS = 3;

// Whether the run's filter (--benchmark_filter) takes the case; a filter that leaves cases out
// ("-name") takes them all.
bool selected(const char* name)
{
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter.front() == '-')
        return true;
    try {
        return std::regex_search(name, std::regex(filter));
    } catch (const std::regex_error&) {
        return true;
    }
}

// The five ways of rendering the drawing, taken in rounds of one each: the host's speed, which
// can change within a minute, then weighs on the import and its peers alike.
struct ImportTimes {
    std::vector<double> single, per_page, all_cores, two_cores, window; // seconds
    QString error;
};

const ImportTimes& import_times()
{
    static const ImportTimes taken = [] {
        ImportTimes t;
        const QString pdf = heavy_pdf();
        if (pdf.isEmpty() || tools().pdftocairo.isEmpty() || tools().pdfinfo.isEmpty()) {
            t.error = QStringLiteral("no PDF or no Poppler");
            return t;
        }
        if (!load_app_config(&t.error))
            return t;
        QTemporaryDir appdata;
        qputenv("APPDATA", appdata.path().toLocal8Bit());
        struct Case {
            const char* name;
            std::vector<double> ImportTimes::*times;
            std::function<std::optional<double>()> once;
        };
        const Case cases[] = {
            {"BM_single_pdftocairo", &ImportTimes::single, [&] { return single_once(pdf); }},
            {"BM_pdftocairo_per_page", &ImportTimes::per_page, [&] { return per_page_once(pdf); }},
            {"BM_parallel_import/0", &ImportTimes::all_cores, [&] { return renderer_once(pdf, 0); }},
            {"BM_parallel_import/2", &ImportTimes::two_cores, [&] { return renderer_once(pdf, 2); }},
            {"BM_window_import", &ImportTimes::window, [&] { return window_once(pdf); }}};
        for (int round = 0; round < ROUNDS; ++round)
            for (const auto& [name, times, once] : cases) {
                if (!selected(name))
                    continue;
                const std::optional<double> seconds = once();
                if (!seconds) {
                    t.error = QStringLiteral("a rendering failed or pages are missing");
                    return t;
                }
                (t.*times).push_back(*seconds);
            }
        return t;
    }();
    return taken;
}

void report(benchmark::State& state, std::vector<double> ImportTimes::*which)
{
    const ImportTimes& t = import_times();
    if (!t.error.isEmpty()) {
        state.SkipWithError(qPrintable(t.error));
        return;
    }
    const std::vector<double>& times = t.*which;
    if (times.empty()) {
        state.SkipWithError("not taken: the filter names the case otherwise than the rounds do");
        return;
    }
    bench::report_taken_times(state, times);
    set_counters(state);
}

void BM_single_pdftocairo(benchmark::State& state) { report(state, &ImportTimes::single); }
void BM_pdftocairo_per_page(benchmark::State& state) { report(state, &ImportTimes::per_page); }

// Argument: the cores the renderer may use (0: all of them); as many processes as those.
void BM_parallel_import(benchmark::State& state)
{
    report(state, state.range(0) == 0 ? &ImportTimes::all_cores : &ImportTimes::two_cores);
}

void BM_window_import(benchmark::State& state) { report(state, &ImportTimes::window); }

bool skip_without(benchmark::State& state, const QString& pdf)
{
    if (pdf.isEmpty() || tools().pdftocairo.isEmpty() || tools().pdfinfo.isEmpty()) {
        state.SkipWithError("no PDF (house plan: set VELTRAC_SHARED_FIXTURES) or no Poppler");
        return true;
    }
    return false;
}

// The page pictures as the import renders them, on all cores; argument: the PDF.
void BM_render_pages(benchmark::State& state)
{
    const QString pdf = pdf_of_set(state.range(0));
    if (skip_without(state, pdf))
        return;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!render_pdf_pages(pdf, tools(), PdfRenderOptions{}, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

// Every page's line work and text on the import's worker pool, as the window starts it.
std::vector<PdfPageLineWork> extract_all(const QString& pdf, int pages)
{
    PdfVectorJobs jobs(pdf, PdfVectorOptions{});
    jobs.start(pages);
    while (!jobs.all_done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::vector<PdfPageLineWork> out;
    for (int page = 1; page <= pages; ++page)
        if (auto work = jobs.take(page))
            out.push_back(std::move(*work));
    return out;
}

int page_count(const QString& pdf)
{
    QString error;
    return pdf_vector_page_count(pdf, &error).value_or(0);
}

void BM_extract_line_work(benchmark::State& state)
{
    const QString pdf = pdf_of_set(state.range(0));
    if (skip_without(state, pdf))
        return;
    const int pages = page_count(pdf);
    std::size_t segments = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto work = extract_all(pdf, pages);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        segments = 0;
        for (const auto& w : work)
            segments += w.segments;
    }
    state.counters["pages"] = pages;
    state.counters["segments"] = double(segments);
}

// What the stored segments add to a project file against what its page pictures take there
// (both as Base64 text); counters in kB and their ratio.
void BM_file_growth(benchmark::State& state)
{
    const QString pdf = pdf_of_set(state.range(0));
    if (skip_without(state, pdf))
        return;
    double lines = 0, pictures = 0;
    for (auto _ : state) {
        QString error;
        const auto pngs = render_pdf_pages(pdf, tools(), PdfRenderOptions{}, &error);
        if (!pngs) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        lines = pictures = 0;
        for (const QByteArray& png : *pngs)
            pictures += double(png.toBase64().size());
        for (const auto& w : extract_all(pdf, int(pngs->size())))
            lines += double(w.stored.size());
    }
    state.counters["lines_kB"] = lines / 1024;
    state.counters["pictures_kB"] = pictures / 1024;
    state.counters["growth"] = pictures > 0 ? lines / pictures : 0;
}

// A dense A1 sheet at 120 dpi: a million short wall and hatch strokes, a few long lines across.
const LineSegments& million_segments()
{
    static const LineSegments lines = [] {
        LineSegments out;
        out.reserve(1'000'000);
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> x(0, 3972), y(0, 2808), len(2, 60), unit(-1, 1);
        while (out.size() < 1'000'000) {
            const float x0 = x(rng), y0 = y(rng);
            if (out.size() % 1000 == 0)
                out.push_back({x0, 0, 3972 - x0, 2808});
            else
                out.push_back({x0, y0, x0 + len(rng) * unit(rng), y0 + len(rng) * unit(rng)});
        }
        return out;
    }();
    return lines;
}

std::vector<Point> snap_queries()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 3972), y(0, 2808);
    std::vector<Point> out(4096);
    for (Point& p : out)
        p = {x(rng), y(rng)};
    return out;
}

// One query per iteration at zoom 1 (the sheet's pixels on screen), both switches on.
void BM_snap_million_index(benchmark::State& state)
{
    SnapIndex index;
    index.set_dxf({}, million_segments());
    const std::vector<Point> queries = snap_queries();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += index.query(queries[i++ % queries.size()], 1.0, SnapSettings{}).has_value();
    }
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["segments"] = double(million_segments().size());
    // Time per query in milliseconds: the goal reads it directly (the case's time is seconds).
    state.counters["ms_per_query"] = benchmark::Counter(
        double(state.iterations()) / 1000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_snap_million_scan(benchmark::State& state)
{
    const Project project("bench");
    const std::vector<Point> queries = snap_queries();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(snap_linear_scan({}, million_segments(), project, QString(),
                                                  queries[i++ % queries.size()], 1.0,
                                                  SnapSettings{}));
}

// A project of 8 sheets, the first 8 pages of the drawing as the import stores them at 40 dpi
// (about 15 MB), saved once next to the PDF.
constexpr int PROJECT_SHEETS = 8;

QString eight_sheet_project()
{
    static const QString path = []() -> QString {
        const QString pdf = heavy_pdf();
        if (pdf.isEmpty())
            return {};
        const QString file = QFileInfo(pdf).dir().filePath("8_sheets_40_dpi_project.json");
        if (QFileInfo::exists(file))
            return file;
        QString error;
        PdfRenderOptions options;
        options.dpi = 40;
        const auto pages = render_pdf_pages(pdf, tools(), options, &error);
        if (!pages || int(pages->size()) < PROJECT_SHEETS)
            return {};
        Project project(QStringLiteral("8 sheets"));
        for (int i = 0; i < PROJECT_SHEETS; ++i) {
            Plan plan(QStringLiteral("Page %1").arg(i + 1));
            plan.image_data = (*pages)[std::size_t(i)].toBase64();
            project.plans.insert(plan);
        }
        return save_project_to_json(project, file, &error) ? file : QString();
    }();
    return path;
}

void set_project_counters(benchmark::State& state, const QString& path)
{
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The floor: the file reader alone plus decoding the sheet the window shows first. Seconds, or
// no value with *error set.
std::optional<double> read_and_decode_once(const QString& path, QString* error)
{
    QElapsedTimer t;
    t.start();
    const auto project = load_project_from_json(path, error);
    if (!project || project->plans.empty())
        return std::nullopt;
    const Plan& shown = *project->plans.begin();
    if (decode_sheet_picture(*shown.image_data, shown.rotation_deg, error).isNull())
        return std::nullopt;
    return t.nsecsElapsed() / 1e9;
}

// Opening the project in a shown window until the shown sheet has its picture and is painted.
// The shared picture cache is emptied first, so that no run finds the sheets decoded.
std::optional<double> open_in_window_once(const QString& path, QString* error)
{
    picture_cache().clear();
    const std::unique_ptr<MainWindow> window = started_window();
    MainWindow& w = *window;
    QElapsedTimer t;
    t.start();
    if (!w.open_project_file(path)) {
        *error = QStringLiteral("the project did not open");
        return std::nullopt;
    }
    auto shown = [&w]() -> CanvasView* {
        auto* c = qobject_cast<CanvasView*>(w.notebook()->currentWidget());
        return c && !c->is_home() && !c->background().display_image().isNull() ? c : nullptr;
    };
    while (!shown() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!shown()) {
        *error = QStringLiteral("the shown sheet got no picture");
        return std::nullopt;
    }
    shown()->viewport()->repaint();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (w.notebook()->count() < PROJECT_SHEETS) {
        *error = QStringLiteral("sheets missing");
        return std::nullopt;
    }
    return seconds;
}

// Both sides run once untimed first: the first run of a process pays for memory the later
// ones reuse, and whichever side ran first would be the slower one.
void measure_opening(benchmark::State& state,
                     std::optional<double> (*once)(const QString&, QString*))
{
    const QString path = eight_sheet_project();
    QString error;
    if (path.isEmpty() || !load_app_config(&error)) {
        state.SkipWithError("no project (no PDF or no Poppler) or no configuration");
        return;
    }
    QTemporaryDir appdata;
    qputenv("APPDATA", appdata.path().toLocal8Bit());
    if (!once(path, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        const auto seconds = once(path, &error);
        if (!seconds) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(*seconds);
    }
    set_project_counters(state, path);
}

void BM_read_project_and_decode_shown_sheet(benchmark::State& state)
{
    measure_opening(state, read_and_decode_once);
}

void BM_window_open_project(benchmark::State& state)
{
    measure_opening(state, open_in_window_once);
}

} // namespace

BENCHMARK(BM_render_pages)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_extract_line_work)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_file_growth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_snap_million_index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_snap_million_scan)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_single_pdftocairo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);
BENCHMARK(BM_pdftocairo_per_page)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);
BENCHMARK(BM_parallel_import)
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ROUNDS);
BENCHMARK(BM_window_import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);
BENCHMARK(BM_read_project_and_decode_shown_sheet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_window_open_project)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("PDF: %s\n", qPrintable(heavy_pdf()));
    const int cores = usable_cores();
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_goals(
        {bench::at_most("BM_parallel_import/0", "BM_single_pdftocairo", limit_for(cores),
                        "page renderer on all cores"),
         bench::at_most("BM_parallel_import/2", "BM_single_pdftocairo", limit_for(2),
                        "page renderer pinned to 2 cores"),
         bench::at_most("BM_window_import", "BM_single_pdftocairo", limit_for(cores),
                        "import into the window on all cores"),
         bench::at_most("BM_pdftocairo_per_page", "BM_single_pdftocairo", limit_for(cores),
                        "the host's floor: one process per page, all at once"),
         bench::at_most("BM_parallel_import/0", "BM_pdftocairo_per_page", 1.15,
                        "page renderer against one process per page at once"),
         bench::at_most("BM_window_import", "BM_pdftocairo_per_page", 1.15,
                        "import into the window against one process per page at once"),
         bench::at_most("BM_extract_line_work/0", "BM_render_pages/0", 0.3,
                        "line work of the A1 set beside its rendering"),
         bench::at_most("BM_extract_line_work/1", "BM_render_pages/1", 0.3,
                        "line work of the house plan beside its rendering"),
         bench::at_most("BM_file_growth/0:growth", "", 1.0,
                        "stored segments against page pictures, A1 set"),
         bench::at_most("BM_file_growth/1:growth", "", 1.0,
                        "stored segments against page pictures, house plan"),
         bench::at_most("BM_snap_million_index:ms_per_query", "", 1.0,
                        "ms per snap query among 1 M segments"),
         bench::at_most("BM_snap_million_index", "BM_snap_million_scan", 1.0,
                        "index against the plain scan, same queries"),
         bench::at_most("BM_window_open_project", "BM_read_project_and_decode_shown_sheet", 1.5,
                        "opening 8 PDF sheets in the window against reading and one decode")});
    benchmark::Shutdown();
    return 0;
}
