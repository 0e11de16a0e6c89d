// Export speed on a large project: 2000 elements in families, with openings and cut-outs
// inside walls and floors, SRE zones and thermal bridges.
#include "export_word.h"
#include "export_xml.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace veltrac;

namespace {

// Builds an element with the fields that the cases share; callers then add what is specific to a
// kind, such as parent_id or the roof slope. A null `cls` is allowed and leaves cecb_class at its
// default, which is how the trémies are made.
Surface make(SurfaceKind kind, const char* cls, const char* type, const QString& code, double area,
             std::optional<Orientation> o = std::nullopt)
{
    Surface s;
    s.kind = kind;
    if (cls)
        s.cecb_class = QString::fromLatin1(cls);
    // UTF-8 here, unlike the class above, because "Trémie" holds a non-ASCII letter that Latin-1
    // decoding would split into two characters.
    s.xml_type = QString::fromUtf8(type);
    s.code = code;
    s.area_gross = area;
    s.orientation = o;
    s.u_value = 0.25;
    s.b_factor = 1.0;
    // Each element gets the same rectangle, so area_gross is independent of the drawn shape. The
    // id "p1" has to match the plan set up in large_project().
    s.geometry = Geometry{"p1", "polygon", {Point{0, 0}, Point{100, 0}, Point{100, 50}, Point{0, 50}},
                          {}, code, true};
    return s;
}

// 400 walls in 40 families, each with two windows and one trémie (1600 elements), 200 roofs,
// 100 floors with a trémie each, 50 SRE zones and 50 thermal bridges: 2000 elements.
const Project& large_project()
{
    // Built on the first call and then shared as const, so that no case can change what another
    // one measures.
    static const Project p = [] {
        Project p("Bench");
        Plan plan("Plan");
        plan.id = "p1";
        p.plans.insert(plan);
        // 400 walls with 3 children each make 1600, plus 200 roofs, 50 floors with their 50
        // trémies, 50 zones and 50 bridges: 2000.
        p.surfaces.reserve(2000);
        for (int i = 0; i < 400; ++i) {
            // Since 40 is a multiple of 8, walls with the same code also face the same way: i = 3
            // and i = 43 both give Mu-4 with orientation index 3, but areas of 23 and 21.
            const auto o = ALL_ORIENTATIONS[std::size_t(i % 8)];
            Surface w = make(SurfaceKind::Mur, "WallExterior", "Facade",
                             QStringLiteral("Mu-%1").arg(i % 40 + 1), 20.0 + i % 7, o);
            // The id is copied before the move, since the children need it once `w` has been
            // emptied.
            const QString wid = w.id;
            p.surfaces.push_back(std::move(w));
            for (int k = 0; k < 2; ++k) {
                // The 60 window codes do not line up with the 8 orientations: i = 0 and i = 60
                // both give Fe-1, with orientation indices 0 and 4.
                Surface fe = make(SurfaceKind::Ouverture, "Window", "Window",
                                  QStringLiteral("Fe-%1").arg(i % 60 + 1), 1.5, o);
                fe.parent_id = wid;
                p.surfaces.push_back(std::move(fe));
            }
            Surface tr = make(SurfaceKind::Mur, nullptr, "Trémie", QStringLiteral("Tr-%1").arg(i + 1), 0.5);
            tr.parent_id = wid;
            p.surfaces.push_back(std::move(tr));
        }
        for (int i = 0; i < 200; ++i) {
            Surface r = make(SurfaceKind::Toit, "Roof", "PitchedRoof",
                             QStringLiteral("To-%1").arg(i % 10 + 1), 30.0, Orientation::South);
            r.roof_slope_deg = 30.0;
            p.surfaces.push_back(std::move(r));
        }
        for (int i = 0; i < 50; ++i) {
            Surface f = make(SurfaceKind::Plancher, "FloorOther", "TowardsEarthUpToTwoMeters",
                             QStringLiteral("Sx-%1").arg(i % 5 + 1), 60.0);
            const QString fid = f.id;
            p.surfaces.push_back(std::move(f));
            // Numbering from 500 keeps these codes apart from Tr-1 to Tr-400 in the walls.
            Surface tr = make(SurfaceKind::Plancher, nullptr, "Trémie",
                              QStringLiteral("Tr-%1").arg(500 + i), 2.0);
            tr.parent_id = fid;
            p.surfaces.push_back(std::move(tr));
        }
        for (int i = 0; i < 50; ++i)
            p.surfaces.push_back(make(SurfaceKind::SRE, "EnergyReferenceArea", "Heated",
                                      QStringLiteral("SRE-%1").arg(i + 1), 80.0));
        for (int i = 0; i < 50; ++i)
            p.surfaces.push_back(make(SurfaceKind::PontThermique, "ThermalBridgeLinear",
                                      "BuildingBase", QStringLiteral("PCl-%1").arg(i % 5 + 1), 12.0));
        return p;
    }();
    return p;
}

// Encodes one blank white picture, which PNG compresses very well, so its byte count is far below
// that of a real drawing of this size.
QByteArray sheet_png()
{
    QImage img(1600, 1000, QImage::Format_RGB32);
    img.fill(Qt::white);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

void BM_cecb_xml(benchmark::State& state)
{
    // Fetched before the loop, so that the first call's construction of the project stays out of
    // the measured time.
    const Project& p = large_project();
    for (auto _ : state) {
        QByteArray xml = cecb_xml_bytes(p);
        benchmark::DoNotOptimize(xml);
    }
    state.counters["elements"] = double(p.surfaces.size());
}
BENCHMARK(BM_cecb_xml)->Unit(benchmark::kMillisecond);

void BM_annex_rows(benchmark::State& state)
{
    const Project& p = large_project();
    for (auto _ : state) {
        // One iteration covers both steps, the element rows and then the totals derived from them.
        auto rows = add_total_rows(build_all_rows(p, "fr"), p, "fr");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_annex_rows)->Unit(benchmark::kMillisecond);

// The whole package in memory with ten sheet pictures of 1600 × 1000 pixels.
void BM_annex_package(benchmark::State& state)
{
    const Project& p = large_project();
    const QByteArray png = sheet_png();
    std::vector<SheetPicture> sheets;
    for (int i = 0; i < 10; ++i)
        sheets.push_back({QStringLiteral("Plan %1").arg(i + 1), png});
    // Building the document and serialising it are timed together; encoding the PNG is not, as the
    // sheets are prepared above and reused.
    for (auto _ : state) {
        QString error;
        const auto doc = build_word_annex(p, "fr", sheets, &error);
        QByteArray bytes = doc->to_bytes(&error);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_annex_package)->Unit(benchmark::kMillisecond);

} // namespace

// The generated main creates no Qt application object, so whatever is measured here has to work
// without one.
BENCHMARK_MAIN();
