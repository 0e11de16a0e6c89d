// The cost of a recovery copy of a 2000-element project with 40 MB of embedded images, split as
// the window splits it: the record built on the GUI thread (which must stay under a frame) and
// the text and atomic file write done on the worker, side by side with doing it all in one go.

#include "bench_goals.h"
#include "recovery.h"
#include "sample_projects.h"
#include "serialization.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace veltrac;

namespace {

const Project& project()
{
    static const Project p = make_large_project();
    return p;
}

const QString& copy_path()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("bench") + RECOVERY_SUFFIX);
    return path;
}

// The GUI thread's share: the record, sharing the image texts.
void BM_RecordOnGuiThread(benchmark::State& state)
{
    for (auto _ : state) {
        ProjectRecord rec = project_to_dict(project());
        benchmark::DoNotOptimize(rec.doc.MemberCount());
    }
}
BENCHMARK(BM_RecordOnGuiThread)->Unit(benchmark::kMillisecond);

// The worker's share: text and atomic write.
void BM_TextAndWriteOnWorker(benchmark::State& state)
{
    const ProjectRecord rec = project_to_dict(project());
    const QDateTime when = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        QString error;
        const bool ok = write_recovery_copy(copy_path(), recovery_bytes(rec.doc, std::nullopt, when),
                                            &error);
        if (!ok)
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_TextAndWriteOnWorker)->Unit(benchmark::kMillisecond);

// Everything on one thread, as a save does: what the window would freeze for without the worker.
void BM_WholeCopyOnOneThread(benchmark::State& state)
{
    for (auto _ : state) {
        const ProjectRecord rec = project_to_dict(project());
        QString error;
        write_recovery_copy(copy_path(),
                            recovery_bytes(rec.doc, std::nullopt, QDateTime::currentDateTimeUtc()),
                            &error);
    }
}
BENCHMARK(BM_WholeCopyOnOneThread)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_with_goals(
        argc, argv,
        {bench::at_most("BM_RecordOnGuiThread", "BM_WholeCopyOnOneThread", 0.05,
                        "the GUI thread's share of a recovery copy")});
}
