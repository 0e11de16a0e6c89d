// Snap query cost on a large sheet: the grid index against the plain candidate scan, on the same
// drawing and the same pointer positions, plus the cost of rebuilding the index. Before it is
// timed, the index must give the scan's answers on the same random points.

#include "bench_goals.h"
#include "snapping.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

using namespace veltrac;

namespace {

constexpr double SHEET = 20000.0;       // drawing extent in world units
// 1500 / 20000 gives 0.075 pixels per world unit, so 10 pixels on the canvas span about 133 units
// of the drawing.
constexpr double FIT_ZOOM = 1500 / SHEET; // the sheet fitted into a 1500-pixel canvas
constexpr int ELEMENTS = 2000;

// A plan-like drawing: mostly short lines and small polylines, a few long lines across.
struct Drawing {
    std::vector<DxfRecord> dxf;
    Project project{"bench"};
    QString plan;
    std::vector<Point> queries;

    explicit Drawing(int segments)
    {
        // The fixed seed gives repeated runs of one build the same drawing. Segments, elements and
        // queries draw from this one generator in turn, so an extra draw anywhere shifts
        // everything after it.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> pos(0.0, SHEET), len(5.0, 300.0), unit(-1, 1);
        int made = 0;
        // A polyline adds its point count, 4 to 8, so the total can pass the requested number by
        // up to 7.
        while (made < segments) {
            const double x = pos(rng), y = pos(rng);
            // Out of 100 values, 0 makes a long line, 1 to 19 a polyline and the other 80 a short
            // line.
            const int kind = int(rng() % 100);
            if (kind < 1) {
                // Runs from the bottom edge to the mirrored place on the top edge, so each of
                // these lines passes through the middle of the sheet: x = 5000 gives (5000, 0) to
                // (15000, 20000), with its midpoint at (10000, 10000).
                dxf.push_back({DxfRecord::Type::Line, {Point{x, 0}, Point{SHEET - x, SHEET}}});
                made += 1;
            } else if (kind < 20) {
                DxfRecord r{DxfRecord::Type::Polyline, {}};
                const int n = 4 + int(rng() % 5);
                double px = x, py = y;
                // A random walk from (x, y) with steps of up to 300 units per axis in either
                // direction, so points near an edge may fall outside the sheet.
                for (int i = 0; i < n; ++i) {
                    r.points.push_back({px, py});
                    px += len(rng) * unit(rng);
                    py += len(rng) * unit(rng);
                }
                made += n;
                dxf.push_back(std::move(r));
            } else {
                dxf.push_back({DxfRecord::Type::Line,
                               {Point{x, y}, Point{x + len(rng) * unit(rng),
                                                   y + len(rng) * unit(rng)}}});
                made += 1;
            }
        }
        Plan p("sheet");
        // The elements below refer to their plan by this id, and the benchmarks pass the same id
        // to the snapping calls.
        plan = p.id;
        project.plans.insert(p);
        for (int i = 0; i < ELEMENTS; ++i) {
            // Width and height are at least 5, so no rectangle collapses to a line or a point.
            const double x = pos(rng), y = pos(rng), w = len(rng), h = len(rng);
            Surface s;
            s.geometry = Geometry{plan, QStringLiteral("polygon"),
                                  {Point{x, y}, Point{x + w, y}, Point{x + w, y + h},
                                   Point{x, y + h}}};
            s.geometry->is_rectangle = true;
            project.surfaces.push_back(std::move(s));
        }
        for (int i = 0; i < 1024; ++i)
            queries.push_back({pos(rng), pos(rng)});
    }
};

const Drawing& drawing(int segments)
{
    // Google Benchmark may call a function several times while it settles the iteration count, and
    // several benchmarks share a size, so each drawing is built once and kept until exit.
    static std::map<int, std::unique_ptr<Drawing>> cache;
    auto& d = cache[segments];
    if (!d)
        d = std::make_unique<Drawing>(segments);
    return *d;
}

void BM_snap_linear_scan(benchmark::State& state)
{
    const Drawing& d = drawing(int(state.range(0)));
    const SnapSettings settings;
    // Steps through the 1024 query points and then starts over. A slow scan that gets only 50
    // iterations averages over the first 50 points.
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = snap_linear_scan(d.dxf, d.project, d.plan, d.queries[i++ % d.queries.size()],
                                  FIT_ZOOM, settings);
        benchmark::DoNotOptimize(r);
    }
}

// The doubles are compared exactly, without a tolerance, so the index has to settle on the very
// same candidate and distance as the scan. Two empty results count as equal.
bool same_answer(const std::optional<SnapResult>& a, const std::optional<SnapResult>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->point == b->point && a->kind == b->kind && a->distance == b->distance);
}

void BM_snap_index_query(benchmark::State& state)
{
    const Drawing& d = drawing(int(state.range(0)));
    SnapIndex index;
    index.rebuild(d.dxf, d.project, d.plan);
    const SnapSettings settings;
    // Only the first 128 query points are checked, as each check costs a full scan. None of this
    // is timed, because it comes before the state loop.
    constexpr std::size_t CHECKED = 128;
    int snapped = 0;
    for (std::size_t k = 0; k < CHECKED; ++k) {
        const auto scan = snap_linear_scan(d.dxf, d.project, d.plan, d.queries[k], FIT_ZOOM, settings);
        // On a mismatch the function returns before the loop, so no query time is measured for an
        // index that gives other answers.
        if (!same_answer(index.query(d.queries[k], FIT_ZOOM, settings), scan)) {
            state.SkipWithError("the index and the scan disagree");
            return;
        }
        // Shows how much the check proves: with a count of 0, the two would only have agreed on
        // finding nothing.
        snapped += scan ? 1 : 0;
    }
    state.counters["checked"] = double(CHECKED);
    state.counters["snapped"] = snapped;
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = index.query(d.queries[i++ % d.queries.size()], FIT_ZOOM, settings);
        benchmark::DoNotOptimize(r);
    }
}

void BM_snap_index_rebuild(benchmark::State& state)
{
    const Drawing& d = drawing(int(state.range(0)));
    for (auto _ : state) {
        // A new index per iteration, so each rebuild starts from empty; destroying it is timed as
        // well.
        SnapIndex index;
        index.rebuild(d.dxf, d.project, d.plan);
        benchmark::DoNotOptimize(index.candidate_count());
    }
}

// What an element edit costs: the element part only, the DXF part stays.
void BM_snap_index_elements_rebuild(benchmark::State& state)
{
    // The index never receives the DXF records here, so the drawing's size matters only for
    // sharing the cached one.
    const Drawing& d = drawing(100000);
    SnapIndex index;
    for (auto _ : state) {
        index.set_elements(d.project, d.plan);
        benchmark::DoNotOptimize(index.candidate_count());
    }
}

// What the canvas pays per motion to know whether the element part is stale.
void BM_snap_elements_current(benchmark::State& state)
{
    const Drawing& d = drawing(100000);
    SnapIndex index;
    // Set once from the same project that is asked about below, so this measures the case where
    // nothing has changed.
    index.set_elements(d.project, d.plan);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.elements_current(d.project, d.plan));
}

} // namespace

// The argument reaches the function as state.range(0) and becomes part of the reported name, as in
// BM_snap_linear_scan/100000.
BENCHMARK(BM_snap_linear_scan)->Arg(100000)->Arg(200000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_snap_index_query)->Arg(100000)->Arg(200000)->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_snap_index_rebuild)->Arg(100000)->Arg(200000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_snap_index_elements_rebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_snap_elements_current)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // One goal per size, with names built to match the registered ones, so a size added above
    // needs adding here too. The factor 0.01 sets a query against a hundredth of the scan: 20
    // microseconds for a scan of 2 milliseconds.
    std::vector<bench::Goal> goals;
    for (const char* n : {"100000", "200000", "1000000"})
        goals.push_back(bench::at_most(std::string("BM_snap_index_query/") + n,
                                       std::string("BM_snap_linear_scan/") + n, 0.01,
                                       std::string("index query against the scan, ") + n
                                           + " segments"));
    return bench::run_with_goals(argc, argv, goals);
}
