/*
 * Derives one thermal bridge element from the openings and keeps it in the project's surface list.
 * An update gathers the closed outlines into one polyline with gaps, looks up the existing bridge
 * by class and code, and then creates, refreshes or removes it. The length is summed separately
 * from the openings, because each plan has its own scale. Pointers into the surface list may not
 * survive a creation or removal.
 */
#include "openings_bridge.h"

#include "geometry.h"

#include <algorithm>

namespace veltrac {

namespace {

constexpr double DEFAULT_SCALE = 0.01; // a new blank sheet's scale

double scale_of(const Project& project, const QString& plan_id, double fallback)
{
    const Plan* plan = project.plans.find(plan_id);
    return plan ? plan->scale_m_per_pixel : fallback;
}

// Class and code must match what is_openings_bridge tests; otherwise each update would miss the
// bridge and append another.
Surface new_openings_bridge()
{
    Surface b;
    b.kind = SurfaceKind::PontThermique;
    b.situation = QStringLiteral("Linéaire");
    b.cecb_class = QStringLiteral("ThermalBridgeLinear");
    b.xml_type = QStringLiteral("WindowStop");
    b.u_value = 0.15;
    b.b_factor = 1.0;
    b.code = QString::fromLatin1(OPENINGS_BRIDGE_CODE);
    b.original_code = b.code;
    return b;
}

} // namespace

bool is_openings_bridge(const Surface& element)
{
    return element.cecb_class == QLatin1String("ThermalBridgeLinear")
        && element.code == QLatin1String(OPENINGS_BRIDGE_CODE);
}

Surface* find_openings_bridge(Project& project)
{
    auto it = std::find_if(project.surfaces.begin(), project.surfaces.end(),
                           [](const Surface& s) { return is_openings_bridge(s); });
    return it == project.surfaces.end() ? nullptr : &*it;
}

const Surface* find_openings_bridge(const Project& project)
{
    return find_openings_bridge(const_cast<Project&>(project));
}

PointList opening_outline_polyline(const Surface& opening)
{
    if (!opening.geometry)
        return {};
    PointList outline;
    std::optional<Point> first;
    // Gaps are dropped, so separate runs are joined: A, B, gap, C becomes A, B, C, A.
    for (const auto& p : opening.geometry->points) {
        if (!p)
            continue;
        if (!first)
            first = p;
        outline.push_back(p);
    }
    if (first)
        outline.push_back(first);
    return outline;
}

std::optional<Geometry> build_openings_thermal_bridge_geometry(const Project& project,
                                                               const QString& plan_id)
{
    PointList points;
    for (const Surface& s : project.surfaces) {
        if (s.kind != SurfaceKind::Ouverture)
            continue;
        const PointList outline = opening_outline_polyline(s);
        if (outline.empty())
            continue;
        if (!points.empty())
            points.push_back(std::nullopt); // keeps the outlines apart
        points.insert(points.end(), outline.begin(), outline.end());
    }
    if (points.empty())
        return std::nullopt;
    Geometry g;
    g.source = plan_id;
    g.type = QStringLiteral("polyline");
    g.points = std::move(points);
    g.label = QStringLiteral("Pont thermique ouvertures");
    g.is_rectangle = false;
    return g;
}

// Scaling happens per opening, before adding: an outline of 400 pixels at 0.01 and one of 400 at
// 0.05 give 4 + 20 = 24 metres.
double openings_bridge_length(const Project& project, double fallback_scale)
{
    double total = 0.0;
    for (const Surface& s : project.surfaces) {
        if (s.kind != SurfaceKind::Ouverture || !s.geometry)
            continue;
        total += polyline_length(opening_outline_polyline(s))
            * scale_of(project, s.geometry->source, fallback_scale);
    }
    return total;
}

BridgeUpdate update_openings_thermal_bridge(Project& project, const QString& plan_id)
{
    std::optional<Geometry> geometry = build_openings_thermal_bridge_geometry(project, plan_id);
    Surface* bridge = find_openings_bridge(project);
    if (!geometry) {
        if (!bridge)
            return BridgeUpdate::NoChange;
        // After this call bridge no longer points to the bridge element and must not be used
        // again.
        project.remove_surface(bridge->id);
        return BridgeUpdate::Removed;
    }
    BridgeUpdate result = BridgeUpdate::Updated;
    if (!bridge) {
        project.surfaces.push_back(new_openings_bridge());
        // Taken only after the append, which may move the surfaces to new storage.
        bridge = &project.surfaces.back();
        result = BridgeUpdate::Created;
    }
    bridge->geometry = std::move(geometry);
    // For this element area_gross holds a length in metres. The bridge's own outline is not
    // counted, since the sum takes only openings.
    bridge->area_gross
        = openings_bridge_length(project, scale_of(project, plan_id, DEFAULT_SCALE));
    bridge->description = QStringLiteral("Butée de fenêtre");
    return result;
}

} // namespace veltrac
