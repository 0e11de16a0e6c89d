// Memory and time of the undo history: 200 recorded changes of a 2000-element project with
// 40 MB of embedded images, each change moving one element. The yardstick is one full copy of
// the project's record, its Base64 texts copied too: 200 changes must cost under a tenth of it.
// Side by side with keeping the whole record form (project_to_dict) per change, which is what
// sharing avoids.

#include "bench_goals.h"
#include "sample_projects.h"
#include "serialization.h"
#include "undo_history.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace veltrac;

namespace {

constexpr int CHANGES = 200;

const Project& base_project()
{
    static const Project p = make_large_project();
    return p;
}

std::size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

// One user action: an element is moved a little.
void change(Project& p, int step)
{
    Surface& s = p.surfaces[std::size_t(step * 37) % p.surfaces.size()];
    for (auto& pt : s.geometry->points)
        if (pt)
            pt->x += 1.0;
}

void report_memory(benchmark::State& state, std::size_t bytes)
{
    state.counters["MB_per_200"] = double(bytes) / 1e6;
    state.counters["KB_per_change"] = double(bytes) / 1e3 / CHANGES;
}

void BM_history_200_changes(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        Project p = base_project();
        const std::size_t before = heap_in_use();
        UndoHistory h;
        h.reset(p);
        for (int i = 0; i < CHANGES; ++i) {
            change(p, i);
            h.push(p);
        }
        bytes = heap_in_use() - before;
        benchmark::DoNotOptimize(h);
        state.PauseTiming(); // freeing is not part of recording
        h = UndoHistory();
        state.ResumeTiming();
    }
    report_memory(state, bytes);
}

void BM_full_records_200_changes(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        Project p = base_project();
        const std::size_t before = heap_in_use();
        std::vector<ProjectRecord> stack;
        stack.push_back(project_to_dict(p));
        for (int i = 0; i < CHANGES; ++i) {
            change(p, i);
            stack.push_back(project_to_dict(p));
        }
        bytes = heap_in_use() - before;
        benchmark::DoNotOptimize(stack);
        state.PauseTiming();
        stack.clear();
        state.ResumeTiming();
    }
    report_memory(state, bytes);
}

// The yardstick: one record of the project with its own copy of every embedded text.
void BM_one_full_copy(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Project& p = base_project();
        const std::size_t before = heap_in_use();
        ProjectRecord rec = project_to_dict(p);
        std::vector<QByteArray> texts;
        for (const QByteArray& t : rec.texts)
            texts.emplace_back(t.constData(), t.size());
        bytes = heap_in_use() - before;
        benchmark::DoNotOptimize(texts);
        state.PauseTiming();
        texts.clear();
        rec = ProjectRecord();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

// One undo: the project of the previous record is rebuilt.
void BM_undo_one_step(benchmark::State& state)
{
    Project p = base_project();
    UndoHistory h;
    h.reset(p);
    change(p, 0);
    h.push(p);
    for (auto _ : state) {
        auto restored = h.undo();
        benchmark::DoNotOptimize(restored);
        state.PauseTiming();
        h.redo();
        state.ResumeTiming();
    }
}

void BM_undo_one_step_from_record(benchmark::State& state)
{
    const ProjectRecord rec = project_to_dict(base_project());
    for (auto _ : state) {
        auto restored = dict_to_project(rec.doc, nullptr);
        benchmark::DoNotOptimize(restored);
    }
}

} // namespace

BENCHMARK(BM_history_200_changes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_one_full_copy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_full_records_200_changes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_undo_one_step)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undo_one_step_from_record)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::run_with_goals(
        argc, argv,
        {bench::at_most("BM_history_200_changes:MB_per_200", "BM_one_full_copy:MB", 0.1,
                        "memory of 200 changes against one full copy"),
         bench::at_most("BM_undo_one_step", "BM_undo_one_step_from_record", 0.25,
                        "one undo against rebuilding the project from its record")});
}
