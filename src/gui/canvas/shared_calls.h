#pragma once
// The canvas's thin adapters onto the shared core modules (measures, snapping, the openings
// bridge), in the shapes the tools use.

#include "canvas_rules.h"
#include "dxf_reader.h"
#include "geometry.h"
#include "models.h"
#include "number_format.h"
#include "openings_bridge.h"
#include "snapping.h"

#include <cmath>
#include <limits>
#include <optional>

namespace veltrac::shared {

struct SegmentHit {
    double distance = std::numeric_limits<double>::infinity();
    double t = 0.0;
};

inline SegmentHit point_to_segment(Point p, Point a, Point b)
{
    const auto d = point_to_segment_distance(p.x, p.y, a.x, a.y, b.x, b.y);
    return {d.distance, d.t};
}

// Nearest segment (first minimum wins) and nearest point of a list, gaps skipped. A closed
// outline also has the segment from its last point back to the first; an open line has not.
struct Closest {
    double segment_distance = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> segment_index;
    double segment_t = 0.0;
    double point_distance = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> point_index;
};
inline Closest closest_segment_and_point(Point p, const PointList& pts, bool closed = true)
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
        if (n < 2 || (!closed && i + 1 == n))
            continue;
        const auto& b = pts[(i + 1) % n];
        if (!b)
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

// Whether a geometry's outline closes back on its first point (a polyline does not).
inline bool is_closed_outline(const Geometry& g)
{
    return g.type != QLatin1String("polyline");
}

// Stored measure of an element after its geometry changed (m² or, for a polyline, m).
inline void update_element_measure(Project& project, const QString& element_id,
                                   const QString& plan_id)
{
    veltrac::update_element_area(project, element_id, plan_id);
}

inline void recompute_plan_measures(Project& project, const QString& plan_id)
{
    recompute_plan_areas(project, plan_id);
    recompute_thermal_bridges(project, plan_id);
}

inline double polyline_length_m(const PointList& points, double scale)
{
    return polyline_length(points) * scale;
}

// "3.25 m" over "90.0°": the stored length and the direction from the first to the last point
// (|atan2| in degrees, y down, so 0 to 180).
inline QString dimension_label(double length_m, const PointList& points)
{
    return dimension_label_text(length_m, dimension_angle_deg(points));
}

// Rebuilds the generated bridge along all openings; nothing until that module is present.
inline void update_openings_bridge(Project& project, const QString& plan_id)
{
    veltrac::update_openings_thermal_bridge(project, plan_id);
}

struct Snap {
    Point point;
    QString type;
};

// The snap search of one sheet. With the shared snapping module it answers from its index,
// rebuilt only when the sheet's candidates change; without it nothing snaps.
class Snapper {
public:
    // Indexed at the first search: a sheet imported with others, or opened and never drawn on,
    // does not pay for it.
    void dxf_changed(DxfRecords dxf, const LineSegments& pdf_lines = {})
    {
        pending_ = Pending{std::move(dxf), pdf_lines};
    }
    std::optional<Snap> find(const Project& project, const QString& plan_id, Point world,
                             double zoom, bool angles, bool segments, int threshold_px,
                             const QString& ignore_id)
    {
        if (pending_) {
            index_.set_dxf(pending_->dxf, pending_->pdf_lines);
            pending_.reset();
        }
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
    }

private:
    struct Pending {
        DxfRecords dxf;
        LineSegments pdf_lines;
    };
    SnapIndex index_;
    std::optional<Pending> pending_;
};

} // namespace veltrac::shared
