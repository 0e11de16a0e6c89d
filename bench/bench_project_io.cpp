// Opening and saving a large project (3 plans with 40 MB of embedded images in total, 2000
// elements), side by side with Python's json module on the same document as the peer. Every
// benchmark runs a fixed number of iterations and reports the time of the work alone; the
// Python figures are timed inside one Python process per benchmark.

#include "bench_goals.h"
#include "sample_projects.h"
#include "serialization.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace veltrac;

namespace {

// The same count goes to both sides of a pair, since run_python hands it on to the script as its
// loop count.
constexpr int ITERATIONS = 10;

// The project, its document and its file, made once for all benchmarks.
struct Fixture {
    // Order matters here: the members are initialised from top to bottom, so the directory exists
    // before the paths and the project before its document. The constructor body runs last and can
    // use them all.
    QTemporaryDir dir;
    Project project = make_large_project();
    QByteArray document = project_to_json(project);
    QString path = dir.filePath(QStringLiteral("big.vltc"));
    // Kept apart from path, so the save benchmarks do not overwrite the file that the open
    // benchmarks read.
    QString out_path = dir.filePath(QStringLiteral("out.vltc"));
    Fixture() { save_project_to_json(project, path, nullptr); }
};

Fixture& fixture()
{
    // Built on the first call, which main makes before any benchmark runs, so the costly setup
    // stays out of the timings although the timed lambdas call fixture() too.
    static Fixture f;
    return f;
}

// Times one call of work per iteration. Whatever the lambda creates is also destroyed inside it,
// so that cleanup counts in the figure.
template <class Work>
void run_timed(benchmark::State& state, Work&& work)
{
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(dt.count());
    }
    // Throughput is counted in document bytes, for opening and saving alike: ten iterations on a
    // 50 MB document count as 500 MB.
    state.SetBytesProcessed(state.iterations() * fixture().document.size());
}

void BM_open_from_bytes(benchmark::State& state)
{
    const QByteArray& doc = fixture().document;
    for (auto _ : state) {
        // A plain QByteArray copy would only share the data, and the first write would then copy
        // it inside the timed part.
        QByteArray copy(doc.constData(), doc.size()); // parsed in place, so a fresh buffer
        const auto t0 = std::chrono::steady_clock::now();
        auto p = project_from_json(std::move(copy), nullptr);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (!p)
            state.SkipWithError("document did not read");
        benchmark::DoNotOptimize(p);
        state.SetIterationTime(dt.count());
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}

void BM_open_file(benchmark::State& state)
{
    run_timed(state, [] {
        auto p = load_project_from_json(fixture().path, nullptr);
        benchmark::DoNotOptimize(p);
    });
}

void BM_save_to_bytes(benchmark::State& state)
{
    run_timed(state, [] {
        QByteArray doc = project_to_json(fixture().project);
        benchmark::DoNotOptimize(doc);
    });
}

void BM_save_file(benchmark::State& state)
{
    run_timed(state, [] { save_project_to_json(fixture().project, fixture().out_path, nullptr); });
}

// Runs Debian's Python on the stored document; the script prints one time per iteration.
void run_python(benchmark::State& state, const char* timed_statement)
{
    // The statement takes the place of %1 and can use path, out, data and obj. It must be a single
    // line, as only its start gets the loop's indentation.
    const QString script = QStringLiteral(
        "import json, sys, time\n"
        "path, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
        "data = open(path, 'rb').read()\n"
        "obj = json.loads(data)\n"
        "for _ in range(n):\n"
        "    t0 = time.perf_counter()\n"
        "    %1\n"
        "    print(time.perf_counter() - t0)\n")
                               .arg(QLatin1String(timed_statement));
    QProcess py;
    // After -c and the script, the arguments arrive as sys.argv[1] to [3]. The .py suffix gives
    // Python its own output file.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), script, fixture().path, fixture().out_path + ".py",
              QString::number(state.max_iterations)});
    // The limit is in milliseconds, so ten minutes, against Qt's default of 30 seconds.
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        state.SkipWithError("python3 failed");
        // After SkipWithError this loop runs no bodies.
        for (auto _ : state) {
        }
        return;
    }
    // Trimming drops the last newline, which would otherwise add an empty entry to the split.
    const QList<QByteArray> lines = py.readAllStandardOutput().trimmed().split('\n');
    qsizetype i = 0;
    for (auto _ : state) {
        // Python has already finished, so the loop only replays its printed times; interpreter
        // start and the first json.loads are not in them.
        const double t = lines.value(i++).toDouble();
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(state.iterations() * fixture().document.size());
}

void BM_python_loads(benchmark::State& state)
{
    run_python(state, "json.loads(data)");
}

void BM_python_load_file(benchmark::State& state)
{
    run_python(state, "json.loads(open(path, 'rb').read())");
}

void BM_python_dumps(benchmark::State& state)
{
    // The result is a str, so encoding to UTF-8 is not part of this figure, while
    // BM_python_dump_file includes it.
    run_python(state, "json.dumps(obj, indent=2, ensure_ascii=False)");
}

void BM_python_dump_file(benchmark::State& state)
{
    run_python(state, "open(out, 'w', encoding='utf-8').write("
                      "json.dumps(obj, indent=2, ensure_ascii=False))");
}

} // namespace

// Each of ours next to its peer.
#define VELTRAC_BENCH(fn) \
    BENCHMARK(fn)->Iterations(ITERATIONS)->UseManualTime()->Unit(benchmark::kMillisecond)
VELTRAC_BENCH(BM_open_from_bytes);
VELTRAC_BENCH(BM_python_loads);
VELTRAC_BENCH(BM_open_file);
VELTRAC_BENCH(BM_python_load_file);
VELTRAC_BENCH(BM_save_to_bytes);
VELTRAC_BENCH(BM_python_dumps);
VELTRAC_BENCH(BM_save_file);
VELTRAC_BENCH(BM_python_dump_file);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // An unknown option ends the program before the large project is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("document: %.1f MB, %zu elements\n", double(fixture().document.size()) / 1e6,
                fixture().project.surfaces.size());
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    using bench::at_most;
    // The benchmarks are named by strings here, so renaming a function means changing its string
    // too; the compiler will not notice.
    reporter.print_goals({at_most("BM_open_from_bytes", "BM_python_loads", 1.5, "open from bytes"),
                          at_most("BM_open_file", "BM_python_load_file", 1.5, "open a file"),
                          at_most("BM_save_to_bytes", "BM_python_dumps", 0.5, "save to bytes"),
                          at_most("BM_save_file", "BM_python_dump_file", 0.5, "save a file")});
    benchmark::Shutdown();
    return 0;
}
