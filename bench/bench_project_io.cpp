// Opening and saving a large project (3 plans with 40 MB of embedded images in total, 2000
// elements), side by side with Python's json module on the same document as the peer. Every
// benchmark runs a fixed number of iterations and reports the time of the work alone; the
// Python figures are timed inside one Python process per benchmark.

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

constexpr int ITERATIONS = 10;

// The project, its document and its file, made once for all benchmarks.
struct Fixture {
    QTemporaryDir dir;
    Project project = make_large_project();
    QByteArray document = project_to_json(project);
    QString path = dir.filePath(QStringLiteral("big.vltc"));
    QString out_path = dir.filePath(QStringLiteral("out.vltc"));
    Fixture() { save_project_to_json(project, path, nullptr); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

std::map<std::string, double> mean_seconds;

template <class Work>
void run_timed(benchmark::State& state, const std::string& name, Work&& work)
{
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(dt.count());
        total += dt.count();
    }
    mean_seconds[name] = total / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * fixture().document.size());
}

void BM_open_from_bytes(benchmark::State& state)
{
    const std::string name = "open_from_bytes";
    const QByteArray& doc = fixture().document;
    double total = 0.0;
    for (auto _ : state) {
        QByteArray copy(doc.constData(), doc.size()); // parsed in place, so a fresh buffer
        const auto t0 = std::chrono::steady_clock::now();
        auto p = project_from_json(std::move(copy), nullptr);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (!p)
            state.SkipWithError("document did not read");
        benchmark::DoNotOptimize(p);
        state.SetIterationTime(dt.count());
        total += dt.count();
    }
    mean_seconds[name] = total / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * doc.size());
}

void BM_open_file(benchmark::State& state)
{
    run_timed(state, "open_file", [] {
        auto p = load_project_from_json(fixture().path, nullptr);
        benchmark::DoNotOptimize(p);
    });
}

void BM_save_to_bytes(benchmark::State& state)
{
    run_timed(state, "save_to_bytes", [] {
        QByteArray doc = project_to_json(fixture().project);
        benchmark::DoNotOptimize(doc);
    });
}

void BM_save_file(benchmark::State& state)
{
    run_timed(state, "save_file",
              [] { save_project_to_json(fixture().project, fixture().out_path, nullptr); });
}

// Runs Debian's Python on the stored document; the script prints one time per iteration.
void run_python(benchmark::State& state, const std::string& name, const char* timed_statement)
{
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
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), script, fixture().path, fixture().out_path + ".py",
              QString::number(state.max_iterations)});
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        state.SkipWithError("python3 failed");
        for (auto _ : state) {
        }
        return;
    }
    const QList<QByteArray> lines = py.readAllStandardOutput().trimmed().split('\n');
    double total = 0.0;
    qsizetype i = 0;
    for (auto _ : state) {
        const double t = lines.value(i++).toDouble();
        state.SetIterationTime(t);
        total += t;
    }
    mean_seconds[name] = total / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * fixture().document.size());
}

void BM_python_loads(benchmark::State& state)
{
    run_python(state, "python_loads", "json.loads(data)");
}

void BM_python_load_file(benchmark::State& state)
{
    run_python(state, "python_load_file", "json.loads(open(path, 'rb').read())");
}

void BM_python_dumps(benchmark::State& state)
{
    run_python(state, "python_dumps", "json.dumps(obj, indent=2, ensure_ascii=False)");
}

void BM_python_dump_file(benchmark::State& state)
{
    run_python(state, "python_dump_file", "open(out, 'w', encoding='utf-8').write("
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
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("document: %.1f MB, %zu elements\n", double(fixture().document.size()) / 1e6,
                fixture().project.surfaces.size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ratios against the peer (targets: open <= 1.5x parse, save <= 0.5x dump).
    auto ratio = [](const char* ours, const char* peer) {
        const auto a = mean_seconds.find(ours), b = mean_seconds.find(peer);
        if (a != mean_seconds.end() && b != mean_seconds.end() && b->second > 0)
            std::printf("%-16s / %-16s = %.2f\n", ours, peer, a->second / b->second);
    };
    ratio("open_from_bytes", "python_loads");
    ratio("open_file", "python_load_file");
    ratio("save_to_bytes", "python_dumps");
    ratio("save_file", "python_dump_file");
    return 0;
}
