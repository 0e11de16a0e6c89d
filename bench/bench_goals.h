#pragma once
// The goals of a benchmark program, each a ratio of one of its cases to a peer or floor run in
// the same program: after the runs, one line per goal gives the ratio, the goal and whether it
// holds, so a reader sees at a glance.
//
// A case is named by its function and arguments ("BM_parallel_import/2"); its value is the mean
// real time per iteration, or one of its counters ("BM_x:MB"). A goal without a peer divides by
// one (the value is a ratio already).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Goal {
    std::string ours;
    std::string peer;              // empty: `ours` is the ratio itself
    std::function<double()> limit; // the ratio holds when it is at most this
    std::string what;              // what the ratio says, in a few words
};

// Reports times taken beforehand (in rounds beside the peers) as the iterations' times, in
// seconds; the state runs as many iterations as there are, or repeats them.
inline void report_taken_times(benchmark::State& state, const std::vector<double>& seconds)
{
    std::size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(seconds[i++ % seconds.size()]);
}

inline Goal at_most(std::string ours, std::string peer, double limit, std::string what)
{
    return {std::move(ours), std::move(peer), [limit] { return limit; }, std::move(what)};
}

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            values_[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& [counter, c] : r.counters)
                values_[name + ":" + counter] = c.value;
        }
    }

    const double* value(const std::string& name) const
    {
        const auto it = values_.find(name);
        return it == values_.end() ? nullptr : &it->second;
    }

    // Prints the goal lines; the number of goals that were measured and missed.
    int print_goals(const std::vector<Goal>& goals) const
    {
        int missed = 0;
        std::printf("\n%-72s %8s %10s  %s\n", "goal", "ratio", "limit", "");
        for (const Goal& g : goals) {
            const double* a = value(g.ours);
            const double* b = g.peer.empty() ? nullptr : value(g.peer);
            const double limit = g.limit();
            const std::string label =
                g.peer.empty() ? g.ours : g.ours + " / " + g.peer;
            if (!a || (!g.peer.empty() && (!b || *b <= 0))) {
                std::printf("%-72s %8s %10.3f  not measured (%s)\n", label.c_str(), "-", limit,
                            g.what.c_str());
                continue;
            }
            const double ratio = g.peer.empty() ? *a : *a / *b;
            const bool holds = ratio <= limit;
            missed += holds ? 0 : 1;
            std::printf("%-72s %8.3f %10.3f  %s (%s)\n", label.c_str(), ratio, limit,
                        holds ? "holds" : "MISSED", g.what.c_str());
        }
        std::fflush(stdout);
        return missed;
    }

private:
    std::map<std::string, double> values_;
};

// Runs the selected benchmarks, then prints the goals. Always returns 0: a missed goal is a
// finding to read, not a failed run.
inline int run_with_goals(int argc, char** argv, const std::vector<Goal>& goals)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_goals(goals);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
