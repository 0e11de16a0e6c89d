// Rebuilding the inventory of a large project: the core rows alone, and the sidebar's refresh
// (rows plus the list widget), which runs after every change the user makes.

#include "inventory_rows.h"
#include "models.h"
#include "prompter.h"
#include "sidebar.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace veltrac;

namespace {

// A building of `n` elements over four sheets: walls in every orientation with windows inside,
// free windows, pitched roofs, floors, SRE zones with trémies and thermal bridges.
Project large_project(int n)
{
    Project p("bench");
    // Sheet ids handed out in turn through i % 4; the sidebar case opens on "p0".
    const QString plans[] = {"p0", "p1", "p2", "p3"};
    // The index `i` alone sets area, orientation and sheet, so each run measures the same values.
    // For i = 100 the area is 1.0 + 3 * 0.37 = 2.11, the orientation index 4 and the sheet p0.
    auto make = [&](SurfaceKind kind, const char* cls, const char* xml, QString code, int i) {
        Surface s;
        s.kind = kind;
        s.cecb_class = QString::fromLatin1(cls);
        s.xml_type = QString::fromLatin1(xml);
        s.code = std::move(code);
        s.area_gross = 1.0 + (i % 97) * 0.37;
        s.orientation = ALL_ORIENTATIONS[static_cast<std::size_t>(i % 8)];
        s.u_value = 0.25;
        s.b_factor = 1.0;
        s.geometry = Geometry{plans[i % 4], "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}};
        return s;
    };
    // Windows attach to the most recent wall. In each round of ten, cases 0 and 1 add walls and
    // cases 2 to 4 hang three windows on the second, so the first has none. Walls must come first
    // in the round, or the earliest windows would get an empty parent id.
    QString last_wall;
    // Each pass adds exactly one element, so `i` equals the current size and the list ends at
    // exactly `n`, even in the middle of a round. Zero or less gives an empty project.
    for (int i = 0; static_cast<int>(p.surfaces.size()) < n; ++i) {
        switch (i % 10) {
        case 0:
        case 1: {
            Surface w = make(SurfaceKind::Mur, "WallExterior", "Facade", QString("Mu-%1").arg(i % 40), i);
            // Taken before the move below, which leaves `w` without a dependable id.
            last_wall = w.id;
            p.surfaces.push_back(std::move(w));
            break;
        }
        case 2:
        case 3:
        case 4: {
            Surface fe = make(SurfaceKind::Ouverture, "Window", "Window", QString("Fe-%1").arg(i % 25), i);
            fe.parent_id = last_wall;
            p.surfaces.push_back(std::move(fe));
            break;
        }
        case 5:
            // These windows keep the default parent_id. Their i ends in 5, so their code numbers
            // are multiples of 5 (5, 15, 0, 10, 20), which the windows inside walls do not use.
            p.surfaces.push_back(make(SurfaceKind::Ouverture, "Window", "Window", QString("Fe-%1").arg(i % 25), i));
            break;
        case 6: {
            // Only even values of i arrive here, so i % 12 yields six codes. Roofs with one code
            // can face different ways: i = 6 and i = 66 both give To-6, with orientation indices 6
            // and 2.
            Surface r = make(SurfaceKind::Toit, "Roof", "PitchedRoof", QString("To-%1").arg(i % 12), i);
            r.roof_slope_deg = 30.0;
            p.surfaces.push_back(std::move(r));
            break;
        }
        case 7:
            p.surfaces.push_back(make(SurfaceKind::Plancher, "FloorExterior", "Exterior", QString("So-%1").arg(i % 6), i));
            break;
        case 8:
            p.surfaces.push_back(make(SurfaceKind::SRE, "EnergyReferenceArea", "Heated", QString("SRE-%1").arg(i % 9), i));
            break;
        default:
            p.surfaces.push_back(make(SurfaceKind::PontThermique, "ThermalBridgeLinear", "CeilingOrWall",
                                      QString("PCl-%1").arg(i % 15), i));
            break;
        }
    }
    return p;
}

// Lets a Sidebar run without a main window or canvas: requests to the host do nothing, so the
// refresh timing contains no work on the host's side. The prompter is returned by reference to a
// member, so the host must outlive its users.
class NullHost : public SidebarHost {
public:
    ScriptedPrompter prompts;
    QString language() const override { return "fr"; }
    Prompter& prompter() override { return prompts; }
    void record_elements(const QStringList&) override {}
    bool show_plan_tab(const QString&) override { return true; }
    void import_plan() override {}
    void add_plan_blank(Plan) override {}
    void canvas_set_selected_element(const QString&, const QString&) override {}
    void canvas_set_selected_group(const QString&, const QStringList&) override {}
    void canvas_edit_element(const QString&, const QString&) override {}
    void canvas_edit_group(const QString&, const QStringList&) override {}
    void canvas_delete_element(const QString&, const QString&) override {}
    void canvas_propagate_to_children(const QString&, const QString&) override {}
    void canvas_set_draw_mode(const QString&, const QString&) override {}
    void canvas_update_openings_thermal_bridge(const QString&) override {}
};

void BM_build_inventory(benchmark::State& state)
{
    // The argument given by Arg() is the number of elements; the project is built once per run,
    // outside the timing.
    const Project p = large_project(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        InventoryList list = build_inventory(p, "fr");
        benchmark::DoNotOptimize(list.rows.data());
    }
    // Adds a rate in elements per second, which makes sizes comparable: if the cost grows
    // linearly, 200 and 2000 elements show about the same rate.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_build_inventory)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_sidebar_refresh(benchmark::State& state)
{
    Project p = large_project(static_cast<int>(state.range(0)));
    NullHost host;
    // Declared after the host and the project, so it is destroyed before them.
    Sidebar bar(host, p, nullptr, QString("p0"));
    // The project stays unchanged between refreshes and no events are processed in the loop, so
    // work that Qt defers to the event loop, such as repaints, is not counted.
    for (auto _ : state)
        bar.refresh();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_sidebar_refresh)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

// A main of its own is needed because Qt requires a QApplication before any widget, and
// BENCHMARK_MAIN creates none.
int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin on construction. It replaces
    // any value from the environment, so the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and then the benchmark library have removed the arguments they know from argv; anything
    // left over ends the program with 1 before a case runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
