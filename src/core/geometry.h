#pragma once
// Plane geometry of the plan sheets and the measures derived from it: areas in m² and lengths
// in m from a sheet's scale, shape signatures for the family rules, distances for snapping and
// hit hints, and the point transforms applied to a whole sheet. World units are plan pixels.

#include "models.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

// Rounds to 6 decimals the way the decimal text does, so values equal in print compare equal.
double round6(double value);

// Shoelace area of the closed ring in world units², gaps dropped; 0.0 below three points.
double polygon_area(const PointList& points);
// Sum of the segment lengths in world units; a gap breaks the line (nothing measured across it).
double polyline_length(const PointList& points);

// Edge vectors (point i to point i+1, the last back to the first), each rounded to 6 decimals.
using ShapeSignature = std::vector<std::pair<double, double>>;
// Position-independent shape; no value below two points. Gaps are dropped.
std::optional<ShapeSignature> shape_signature(const PointList& points);

// Distance from a point to a segment, with where it lands on the segment.
struct SegmentDistance {
    double distance = 0.0;
    double t = 0.0; // projection parameter on P1P2, limited to [0, 1]
    double x = 0.0, y = 0.0; // the projected point P1 + t (P2 - P1)
};
// Distance from P to the segment P1P2 and the clamped projection parameter; a degenerate
// segment measures to P1 with t = 0.
SegmentDistance point_to_segment_distance(double px, double py, double p1x, double p1y,
                                          double p2x, double p2y);
// Euclidean distance between two points.
double point_distance(double ax, double ay, double bx, double by);

// The nearest segment and the nearest point of a point list.
struct ClosestSegmentAndPoint {
    double segment_distance = 0.0;
    std::optional<std::size_t> segment_index; // segment i runs from point i to point i+1 (cyclic)
    double point_distance = 0.0;
    std::optional<std::size_t> point_index;
};
// Nearest cyclic segment and nearest point of a list; gaps skipped; the first minimum wins.
// Distances are infinite and indices empty when nothing qualifies.
ClosestSegmentAndPoint get_closest_segment_and_point(double wx, double wy,
                                                     const PointList& points);

// Stored measure of an element at a scale: m for a polyline, m² for a polygon.
double element_measure(const Surface& element, double scale_m_per_pixel);
// Remeasures one element after its geometry changed, with the scale of the given plan (the
// openings bridge with the scale of each opening's plan). Openings also change the openings
// bridge; callers update it (see openings_bridge.h).
// Returns false when the element or the plan is missing, or a polygon has no points.
bool update_element_area(Project& project, const QString& element_id, const QString& plan_id);
// Remeasures the area of every polygon element of a plan (after calibration).
void recompute_plan_areas(Project& project, const QString& plan_id);
// Remeasures every linear thermal bridge of a plan; the openings bridge is remeasured from the
// openings themselves, each with the scale of its own plan.
void recompute_thermal_bridges(Project& project, const QString& plan_id);

// Length in metres of a dimension line drawn on a plan: its polyline length times the scale.
double dimension_length(const PointList& points, double scale_m_per_pixel);
// Appends a dimension of the given points on a plan, measured once with the plan's scale.
// Returns false (and adds nothing) below two solid points or when the plan is missing.
bool add_dimension(Project& project, const QString& plan_id, const PointList& points);
// Direction of a dimension from its first to its last solid point: |atan2| in degrees, in
// [0, 180] (y points down, so a line drawn straight down reads 90); 0.0 below two points.
double dimension_angle_deg(const PointList& points);
// The two-line label of a dimension: the length with 2 decimals and " m" over the angle with 1
// decimal and "°", both rounded half-to-even.
QString dimension_label_text(double length_m, double angle_deg);

// Axis-aligned bounds of a point list.
struct Bounds {
    double min_x, min_y, max_x, max_y;
};
// Smallest and largest x and y of the solid points; no value without any.
std::optional<Bounds> point_bounds(const PointList& points);
// Whether the outline `inner` lies within the closed outline `outer`, its boundary included
// (within `tolerance` plan units): every vertex and every edge midpoint inside, and no edge
// crossing one of `outer`. False when either has fewer than three solid points.
bool outline_within(const PointList& inner, const PointList& outer, double tolerance);
// A `width` × `height` rectangle (top-left, top-right, bottom-right, bottom-left) inside the
// closed outline `outer`, as near as it comes to having its top-left corner at `at`: shifted
// into the outline, and halved (down to 1/64) where it does not fit. No value when no try fits.
std::optional<PointList> rectangle_within(const PointList& outer, Point at, double width,
                                          double height);
// Moves every solid point by (dx, dy); gaps stay.
void translate_points(PointList& points, double dx, double dy);

// Quarter turn counter-clockwise on screen of every element of a plan about the raster centre
// before the turn, moved to the centre after it: (x, y) -> (c1x + (y - c0y), c1y - (x - c0x)).
void rotate_plan_surfaces_90_ccw(Project& project, const QString& plan_id, Point old_center,
                                 Point new_center);
// Mirrors every element of a plan about the vertical line through the middle of their points.
// Returns false when the plan has no element points.
bool mirror_plan_surfaces_vertical(Project& project, const QString& plan_id);

} // namespace veltrac
