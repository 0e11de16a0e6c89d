// Start-up to the first painted main window, side by side with a bare window of the same
// shape (a main window holding a tab widget with a graphics view). Each iteration starts a
// fresh process of this program, so one-time costs (style, fonts, the emoji font, icons) count
// as they do when a user starts the application; the child reports the time from entering
// main() to its first paint.
//
// The window keeps pictures of its emoji glyphs in the user's cache folder between runs. The
// warm case starts with that cache filled by an earlier start (as every start after the first
// one); the cold case gives each start an empty cache folder (the first start, or one after a
// font update). Both are compared with the bare window.

#include "bench_goals.h"
#include "config.h"
#include "font_configuration.h"
#include "glyph_pictures.h"
#include "main_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QMainWindow>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

char* g_program = nullptr;

class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

enum class Child { Bare, Main, Prime };

// Child side: builds one window, waits for its first paint, prints the microseconds taken. A
// priming child also writes the glyph pictures' cache, as the window does after its first paint.
int run_child(Child kind, int argc, char** argv, const QElapsedTimer& since_main)
{
    const bool full = kind != Child::Bare;
    if (full) // as the program's main() does
        veltrac::start_loading_font_configuration();
    QApplication app(argc, argv);
    QString error;
    if (full && !veltrac::load_app_config(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PaintWatch watch;
    std::unique_ptr<QMainWindow> w;
    if (full) {
        w = std::make_unique<veltrac::MainWindow>();
    } else {
        w = std::make_unique<QMainWindow>();
        auto* tabs = new QTabWidget(w.get());
        tabs->addTab(new QGraphicsView(tabs), QStringLiteral("Accueil"));
        w->setCentralWidget(tabs);
    }
    w->installEventFilter(&watch);
    w->resize(1280, 800);
    w->show();
    while (!watch.painted && since_main.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("%lld\n", static_cast<long long>(since_main.nsecsElapsed() / 1000));
    std::fflush(stdout);
    if (kind == Child::Prime && !veltrac::GlyphPictures::shared().save_if_changed())
        return 1;
    std::_Exit(0); // teardown is not part of start-up
}

// One start of a child in `mode`, with its settings in `appdata` and its cache under `cache`
// (both out of the user's folders); its time in microseconds, or nothing.
std::optional<double> start_child(const char* mode, const QString& appdata, const QString& cache)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appdata);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QString::fromLocal8Bit(g_program), {QString::fromLatin1(mode)});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double us = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(us) : std::nullopt;
}

constexpr int ROUNDS = 20;

// Every start of the three cases, taken in rounds of one start each: the host's speed, which
// can change within a minute, then weighs on the window and its peer alike.
struct Starts {
    std::vector<double> bare, warm, cold; // seconds
    bool ok = false;
};

const Starts& starts()
{
    static const Starts taken = [] {
        Starts s;
        QTemporaryDir appdata, warm;
        if (!start_child("--child-prime", appdata.path(), warm.path()))
            return s;
        for (int i = 0; i < ROUNDS; ++i) {
            QTemporaryDir bare_cache, cold;
            const std::optional<double> bare =
                start_child("--child-bare", appdata.path(), bare_cache.path());
            const std::optional<double> main_warm =
                start_child("--child-main", appdata.path(), warm.path());
            const std::optional<double> main_cold =
                start_child("--child-main", appdata.path(), cold.path());
            if (!bare || !main_warm || !main_cold)
                return s;
            s.bare.push_back(*bare / 1e6);
            s.warm.push_back(*main_warm / 1e6);
            s.cold.push_back(*main_cold / 1e6);
        }
        s.ok = true;
        return s;
    }();
    return taken;
}

void report(benchmark::State& state, std::vector<double> Starts::*which)
{
    const Starts& s = starts();
    if (!s.ok) {
        state.SkipWithError("a start failed or reported no time");
        return;
    }
    bench::report_taken_times(state, s.*which);
}

void BM_bare_window(benchmark::State& state)
{
    report(state, &Starts::bare);
}

void BM_main_window(benchmark::State& state)
{
    report(state, &Starts::warm);
}

void BM_main_window_cold(benchmark::State& state)
{
    report(state, &Starts::cold);
}

} // namespace

BENCHMARK(BM_bare_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);
BENCHMARK(BM_main_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);
BENCHMARK(BM_main_window_cold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS);

int main(int argc, char** argv)
{
    QElapsedTimer since_main;
    since_main.start();
    if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0)
        return run_child(Child::Bare, argc, argv, since_main);
    if (argc > 1 && std::strcmp(argv[1], "--child-main") == 0)
        return run_child(Child::Main, argc, argv, since_main);
    if (argc > 1 && std::strcmp(argv[1], "--child-prime") == 0)
        return run_child(Child::Prime, argc, argv, since_main);
    g_program = argv[0];
    QCoreApplication app(argc, argv);
    return bench::run_with_goals(
        argc, argv,
        {bench::at_most("BM_main_window", "BM_bare_window", 1.5,
                        "start-up to first paint, glyph cache warm"),
         bench::at_most("BM_main_window_cold", "BM_bare_window", 1.5,
                        "start-up to first paint, glyph cache cold")});
}
