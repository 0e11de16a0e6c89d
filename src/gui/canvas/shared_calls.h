#pragma once
// The canvas's calls into shared core modules (measures, snapping, the openings bridge). When a
// module is part of the build its functions are used; until then these small stand-ins keep the
// canvas working. All such calls go through here, so switching is one place.

#include "canvas_rules.h"
#include "dxf_reader.h"
#include "models.h"
#include "number_format.h"

#include <cmath>
#include <limits>
#include <optional>

#if __has_include("geometry.h")
#include "geometry.h"
#define VELTRAC_CANVAS_SHARED_GEOMETRY 1
#endif
#if __has_include("openings_bridge.h")
#include "openings_bridge.h"
#define VELTRAC_CANVAS_SHARED_BRIDGE 1
#endif
#if __has_include("snapping.h")
#include "snapping.h"
#define VELTRAC_CANVAS_SHARED_SNAPPING 1
#endif

namespace veltrac::shared {

struct SegmentHit {
    double distance = std::numeric_limits<double>::infinity();
    double t = 0.0;
};

inline SegmentHit point_to_segment(Point p, Point a, Point b)
{
#ifdef VELTRAC_CANVAS_SHARED_GEOMETRY
    const auto d = point_to_segment_distance(p.x, p.y, a.x, a.y, b.x, b.y);
    return {d.distance, d.t};
#else
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0)
        return {std::hypot(p.x - a.x, p.y - a.y), 0.0};
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return {std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)), t};
#endif
}

// Nearest cyclic segment (first minimum wins) and nearest point of a list, gaps skipped.
struct Closest {
    double segment_distance = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> segment_index;
    double segment_t = 0.0;
    double point_distance = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> point_index;
};
inline Closest closest_segment_and_point(Point p, const PointList& pts)
{
    Closest c;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!pts[i])
            continue;
        const double d = std::hypot(p.x - pts[i]->x, p.y - pts[i]->y);
        if (d < c.point_distance) {
            c.point_distance = d;
            c.point_index = i;
        }
        const auto& b = pts[(i + 1) % n];
        if (n < 2 || !b)
            continue;
        const SegmentHit h = point_to_segment(p, *pts[i], *b);
        if (h.distance < c.segment_distance) {
            c.segment_distance = h.distance;
            c.segment_index = i;
            c.segment_t = h.t;
        }
    }
    return c;
}

// Stored measure of an element after its geometry changed (m² or, for a polyline, m).
inline void update_element_measure(Project& project, const QString& element_id,
                                   const QString& plan_id)
{
#ifdef VELTRAC_CANVAS_SHARED_GEOMETRY
    veltrac::update_element_area(project, element_id, plan_id);
#else
    Surface* s = project.get_surface_by_id(element_id);
    const Plan* plan = project.plans.find(plan_id);
    if (!s || !plan || !s->geometry)
        return;
    const double k = plan->scale_m_per_pixel;
    if (s->geometry->type == QLatin1String("polyline")) {
        double len = 0;
        const auto& p = s->geometry->points;
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            if (p[i] && p[i + 1])
                len += std::hypot(p[i + 1]->x - p[i]->x, p[i + 1]->y - p[i]->y);
        s->area_gross = len * k;
    } else if (!s->geometry->points.empty()) {
        s->area_gross = polygon_area(s->geometry->points) * k * k;
    }
#endif
}

inline void recompute_plan_measures(Project& project, const QString& plan_id)
{
#ifdef VELTRAC_CANVAS_SHARED_GEOMETRY
    recompute_plan_areas(project, plan_id);
    recompute_thermal_bridges(project, plan_id);
#else
    for (Surface& s : project.surfaces)
        if (s.geometry && s.geometry->source == plan_id)
            update_element_measure(project, s.id, plan_id);
#endif
}

inline double polyline_length_m(const PointList& points, double scale)
{
#ifdef VELTRAC_CANVAS_SHARED_GEOMETRY
    return polyline_length(points) * scale;
#else
    double len = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i] && points[i + 1])
            len += std::hypot(points[i + 1]->x - points[i]->x, points[i + 1]->y - points[i]->y);
    return len * scale;
#endif
}

// "3.25 m" over "90.0°": the stored length and the direction from the first to the last point
// (|atan2| in degrees, y down, so 0 to 180).
inline QString dimension_label(double length_m, const PointList& points)
{
#ifdef VELTRAC_CANVAS_SHARED_GEOMETRY
    return dimension_label_text(length_m, dimension_angle_deg(points));
#else
    std::optional<Point> first, last;
    for (const auto& p : points)
        if (p) {
            if (!first)
                first = p;
            last = p;
        }
    double angle = 0;
    if (first && last && !(*first == *last))
        angle = std::abs(std::atan2(last->y - first->y, last->x - first->x) * 180.0 / M_PI);
    return format_length_m(length_m) + QLatin1Char('\n') + format_fixed(angle, 1)
        + QStringLiteral("°");
#endif
}

// Rebuilds the generated bridge along all openings; nothing until that module is present.
inline void update_openings_bridge(Project& project, const QString& plan_id)
{
#ifdef VELTRAC_CANVAS_SHARED_BRIDGE
    veltrac::update_openings_thermal_bridge(project, plan_id);
#else
    (void)project;
    (void)plan_id;
#endif
}

struct Snap {
    Point point;
    QString type;
};

// The snap search of one sheet. With the shared snapping module it answers from its index,
// rebuilt only when the sheet's candidates change; without it nothing snaps.
class Snapper {
public:
    void dxf_changed(const DxfRecords& dxf)
    {
#ifdef VELTRAC_CANVAS_SHARED_SNAPPING
        index_.set_dxf(dxf);
#else
        (void)dxf;
#endif
    }
    std::optional<Snap> find(const Project& project, const QString& plan_id, Point world,
                             double zoom, bool angles, bool segments, int threshold_px,
                             const QString& ignore_id)
    {
#ifdef VELTRAC_CANVAS_SHARED_SNAPPING
        if (!index_.elements_current(project, plan_id))
            index_.set_elements(project, plan_id);
        SnapSettings settings;
        settings.snap_to_angles = angles;
        settings.snap_to_segments = segments;
        settings.snap_threshold_pixels = threshold_px;
        const auto r = index_.query(world, zoom, settings, ignore_id);
        if (!r)
            return std::nullopt;
        return Snap{r->point, snap_type_text(r->kind)};
#else
        (void)project, (void)plan_id, (void)world, (void)zoom, (void)angles, (void)segments,
            (void)threshold_px, (void)ignore_id;
        return std::nullopt;
#endif
    }

private:
#ifdef VELTRAC_CANVAS_SHARED_SNAPPING
    SnapIndex index_;
#endif
};

} // namespace veltrac::shared
