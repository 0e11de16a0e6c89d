/*
 * Builds one project in memory: the plans come first because each element's geometry names a plan
 * by its id. Element kinds repeat in a cycle of four. A generator with a fixed seed supplies
 * images, coordinates and values, so adding or reordering a draw changes the data that follows it.
 */
#pragma once
// The large project the benchmarks work on: 3 plans with 40 MB of embedded images in total
// (random bytes, so nothing compresses) and 2000 elements with realistic fields.

#include "models.h"

#include <QRandomGenerator>

namespace veltrac {

inline constexpr qsizetype IMAGE_BYTES_PER_PLAN = 10'000'000; // 13.3 MB of Base64 each

inline Project make_large_project()
{
    QRandomGenerator rng(42);
    Project p(QStringLiteral("Immeuble Léman"));
    for (int i = 0; i < 3; ++i) {
        Plan plan(QStringLiteral("Étage %1").arg(i));
        // The bytes start uninitialised and are filled as whole 32-bit words, so the size must
        // stay a multiple of 4: 10,000,000 / 4 gives 2,500,000 words.
        QByteArray raw(IMAGE_BYTES_PER_PLAN, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
        plan.image_data = raw.toBase64();
        plan.scale_m_per_pixel = 0.0123 + i * 1e-5;
        p.plan_order << plan.id;
        p.plans.insert(std::move(plan));
    }
    const QStringList plan_ids = p.plans.ids();
    auto coord = [&] { return rng.generateDouble() * 3000.0; };
    for (int i = 0; i < 2000; ++i) {
        Surface s;
        const int kind = i % 4;
        s.kind = kind == 0 ? SurfaceKind::Mur
               : kind == 1 ? SurfaceKind::Ouverture
               : kind == 2 ? SurfaceKind::Toit
                           : SurfaceKind::PontThermique;
        s.code = QStringLiteral("Mu-%1").arg(i / 4 + 1);
        s.situation = QStringLiteral("Mur extérieur");
        s.cecb_class = QStringLiteral("WallExterior");
        s.xml_type = QStringLiteral("WallExteriorAgainstOutside");
        s.u_value = 0.2 + rng.generateDouble();
        s.b_factor = 1.0;
        s.orientation = ALL_ORIENTATIONS[std::size_t(i) % ALL_ORIENTATIONS.size()];
        s.area_gross = rng.generateDouble() * 80.0;
        s.description = QStringLiteral("Façade côté lac");
        if (kind == 1) {
            // Kind 1 directly follows kind 0, so the last stored element is the Mur of the same
            // cycle, and the list is not empty.
            s.parent_id = p.surfaces.back().id;
            s.ff_params = {{"ff", 0.3}, {"width", 1.2}, {"height", 1.5}, {"nb_vert", 2.0}};
        }
        Geometry g;
        g.source = plan_ids[i % 3];
        g.type = kind == 3 ? QStringLiteral("polyline") : QStringLiteral("polygon");
        for (int k = 0; k < 6; ++k)
            g.points.emplace_back(Point{coord(), coord()});
        // An empty entry at index 3 parts the six points into three and three; code walking the
        // points must test each one.
        if (kind == 3)
            g.points.insert(g.points.begin() + 3, std::nullopt);
        g.label = s.code;
        s.geometry = std::move(g);
        p.surfaces.push_back(std::move(s));
    }
    return p;
}

} // namespace veltrac
