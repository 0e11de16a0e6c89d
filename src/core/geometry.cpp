/*
 * Measures, tests and moves the drawn outlines of a project. Point lists may hold gaps (empty
 * optionals): area, signature and containment first collect the solid points, while the length sum
 * treats a gap as a break. The pure functions work in plan pixels; the project-level functions
 * look up the plan, apply its metres-per-pixel scale once for lengths and twice for areas, and
 * store the result in area_gross or in a new dimension. rectangle_within tries candidates through
 * outline_within, which rests on the ring and segment helpers above it. Quarter turn and mirror
 * rewrite the points in place and leave stored measures alone.
 */
#include "geometry.h"

#include "number_format.h"
#include "openings_bridge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace veltrac {

double round6(double value)
{
    return round_decimals(value, 6);
}

double polygon_area(const PointList& points)
{
    std::vector<Point> ring;
    ring.reserve(points.size());
    for (const auto& p : points)
        if (p)
            ring.push_back(*p);
    if (ring.size() < 3)
        return 0.0;
    // Sums the cross products of neighbouring points, which gives twice the signed area; the sign
    // only tells the winding, so the absolute value serves both directions. A 4 by 3 rectangle
    // from the origin adds 0 + 12 + 12 + 0 = 24, hence 12.
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2.0;
}

double point_distance(double ax, double ay, double bx, double by)
{
    const double dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

double polyline_length(const PointList& points)
{
    if (points.size() < 2)
        return 0.0;
    double total = 0.0;
    std::optional<Point> prev;
    for (const auto& p : points) {
        if (p && prev)
            total += point_distance(p->x, p->y, prev->x, prev->y);
        prev = p; // a gap forgets the previous point
    }
    return total;
}

// Working with edge vectors removes the position, but not the starting point, the drawing
// direction or the rotation: the same square listed from another corner gives another sequence.
// Two points yield two opposite vectors, since the ring is closed here too.
std::optional<ShapeSignature> shape_signature(const PointList& points)
{
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (const auto& p : points)
        if (p)
            pts.push_back(*p);
    if (pts.size() < 2)
        return std::nullopt;
    ShapeSignature sig;
    sig.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % pts.size()];
        sig.emplace_back(round6(b.x - a.x), round6(b.y - a.y));
    }
    return sig;
}

SegmentDistance point_to_segment_distance(double px, double py, double p1x, double p1y,
                                          double p2x, double p2y)
{
    const double dx = p2x - p1x, dy = p2y - p1y;
    const double len2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero below, so it is measured as a point.
    if (len2 == 0.0)
        return {point_distance(px, py, p1x, p1y), 0.0, p1x, p1y};
    double t = ((px - p1x) * dx + (py - p1y) * dy) / len2;
    // Clamping keeps the landing point on the segment rather than on its infinite line. For P (5,
    // 3) and the segment (0, 0) to (4, 0), t is 20 / 16 = 1.25, limited to 1, so the distance runs
    // to (4, 0) and is √10.
    t = std::max(0.0, std::min(1.0, t));
    const double qx = p1x + t * dx, qy = p1y + t * dy;
    return {point_distance(px, py, qx, qy), t, qx, qy};
}

ClosestSegmentAndPoint get_closest_segment_and_point(double wx, double wy,
                                                     const PointList& points)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    ClosestSegmentAndPoint r{inf, std::nullopt, inf, std::nullopt};
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = points[i];
        if (!a)
            continue;
        // The point is measured before its successor is looked at, so a point just before a gap
        // can still be the nearest point although no segment starts there.
        const double dp = point_distance(wx, wy, a->x, a->y);
        if (dp < r.point_distance) {
            r.point_distance = dp;
            r.point_index = i;
        }
        const auto& b = points[(i + 1) % n];
        if (!b)
            continue;
        const double ds = point_to_segment_distance(wx, wy, a->x, a->y, b->x, b->y).distance;
        // The strict comparison keeps the lowest index on a tie, for example when the click is
        // nearest to a vertex shared by two segments.
        if (ds < r.segment_distance) {
            r.segment_distance = ds;
            r.segment_index = i;
        }
    }
    return r;
}

double element_measure(const Surface& element, double scale_m_per_pixel)
{
    if (!element.geometry)
        return 0.0;
    const Geometry& g = *element.geometry;
    if (g.type == QLatin1String("polyline"))
        return polyline_length(g.points) * scale_m_per_pixel;
    // Square pixels need the scale twice: 100 by 40 pixels at 0.05 m per pixel is 4000 × 0.0025 =
    // 10 m².
    return polygon_area(g.points) * scale_m_per_pixel * scale_m_per_pixel;
}

namespace {

bool has_points(const Surface& s)
{
    return s.geometry && !s.geometry->points.empty();
}

bool on_plan(const Surface& s, const QString& plan_id)
{
    return s.geometry && s.geometry->source == plan_id;
}

} // namespace

// All the refusals come before the assignment, so a false return leaves the stored area as it was.
// The geometry test must stay ahead of the type test, which dereferences it.
bool update_element_area(Project& project, const QString& element_id, const QString& plan_id)
{
    Surface* element = project.get_surface_by_id(element_id);
    const Plan* plan = project.plans.find(plan_id);
    if (!element || !plan || !element->geometry)
        return false;
    // A polyline with no points measures 0; a polygon without points keeps its stored area.
    if (element->geometry->type != QLatin1String("polyline") && !has_points(*element))
        return false;
    // The openings bridge is the exception: its length comes from the project's openings and not
    // from its own points.
    element->area_gross = is_openings_bridge(*element)
        ? openings_bridge_length(project, plan->scale_m_per_pixel)
        : element_measure(*element, plan->scale_m_per_pixel);
    return true;
}

void recompute_plan_areas(Project& project, const QString& plan_id)
{
    const Plan* plan = project.plans.find(plan_id);
    if (!plan)
        return;
    const double s = plan->scale_m_per_pixel;
    // on_plan goes first because it also establishes that the element has a geometry, which the
    // type test relies on. Elements without points keep their stored area instead of dropping to
    // 0.
    for (Surface& e : project.surfaces) {
        // Polylines hold lengths; recompute_thermal_bridges measures them.
        if (!on_plan(e, plan_id) || !has_points(e)
            || e.geometry->type == QLatin1String("polyline"))
            continue;
        e.area_gross = polygon_area(e.geometry->points) * s * s;
    }
}

void recompute_thermal_bridges(Project& project, const QString& plan_id)
{
    const Plan* plan = project.plans.find(plan_id);
    if (!plan)
        return;
    const double s = plan->scale_m_per_pixel;
    for (Surface& e : project.surfaces) {
        // Tested before on_plan, otherwise the bridge would be skipped whenever its own geometry
        // is missing or names another plan.
        if (is_openings_bridge(e)) {
            // It spans every plan, so a calibration of any plan with openings changes it.
            e.area_gross = openings_bridge_length(project, s);
            continue;
        }
        if (e.cecb_class != QLatin1String("ThermalBridgeLinear") || !on_plan(e, plan_id)
            || !has_points(e))
            continue;
        e.area_gross = polyline_length(e.geometry->points) * s;
    }
}

double dimension_length(const PointList& points, double scale_m_per_pixel)
{
    return polyline_length(points) * scale_m_per_pixel;
}

bool add_dimension(Project& project, const QString& plan_id, const PointList& points)
{
    const Plan* plan = project.plans.find(plan_id);
    // Counts solid points only: a list of one point and several gaps is refused.
    const auto solid = std::count_if(points.begin(), points.end(), [](auto& p) { return p; });
    if (!plan || solid < 2)
        return false;
    Dimension d;
    d.geometry.source = plan_id;
    d.geometry.type = QStringLiteral("polyline");
    d.geometry.points = points;
    // The length is stored and nothing here remeasures it later, so a change of the plan's scale
    // does not reach existing dimensions through the recompute functions above.
    d.length = dimension_length(points, plan->scale_m_per_pixel);
    project.dimensions.push_back(std::move(d));
    return true;
}

double dimension_angle_deg(const PointList& points)
{
    std::optional<Point> first, last;
    std::size_t n = 0;
    for (const auto& p : points) {
        if (!p)
            continue;
        if (!first)
            first = p;
        last = p;
        ++n;
    }
    if (n < 2)
        return 0.0;
    // Only the end points count, not the bends between them. The absolute value folds upward
    // directions onto downward ones, but a reversed line does not always read the same: (0, 0) to
    // (10, 10) gives 45, the way back gives |-135| = 135.
    return std::abs(std::atan2(last->y - first->y, last->x - first->x)) * 180.0
        / std::numbers::pi;
}

QString dimension_label_text(double length_m, double angle_deg)
{
    return format_fixed(length_m, 2) + QStringLiteral(" m\n") + format_fixed(angle_deg, 1)
        + QStringLiteral("°");
}

std::optional<Bounds> point_bounds(const PointList& points)
{
    std::optional<Bounds> b;
    for (const auto& p : points) {
        if (!p)
            continue;
        // The first solid point seeds all four limits, so a single point gives a box of zero size.
        if (!b) {
            b = Bounds{p->x, p->y, p->x, p->y};
            continue;
        }
        b->min_x = std::min(b->min_x, p->x);
        b->min_y = std::min(b->min_y, p->y);
        b->max_x = std::max(b->max_x, p->x);
        b->max_y = std::max(b->max_y, p->y);
    }
    return b;
}

namespace {

std::vector<Point> solid(const PointList& points)
{
    std::vector<Point> out;
    for (const auto& p : points)
        if (p)
            out.push_back(*p);
    return out;
}

// Even-odd ray test; points on the boundary are left to the caller's tolerance test.
bool ring_contains(const std::vector<Point>& ring, Point p)
{
    bool in = false;
    // j trails i by one, starting at the last point, so each edge is visited once, closing edge
    // included. On an empty ring the subtraction wraps around, but the loop does not run and j is
    // not used.
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        // An edge counts only when its ends lie on different sides of the horizontal through p.
        // One strict comparison for both ends makes a ray through a vertex count consistently, and
        // horizontal edges fail it, so the division by b.y - a.y never sees zero.
        if ((a.y > p.y) != (b.y > p.y)
            && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Includes the closing edge; an empty ring gives infinity, which no finite tolerance accepts.
double ring_distance(const std::vector<Point>& ring, Point p)
{
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        d = std::min(d, point_to_segment_distance(p.x, p.y, a.x, a.y, b.x, b.y).distance);
    }
    return d;
}

bool inside_or_on(const std::vector<Point>& ring, Point p, double tolerance)
{
    return ring_contains(ring, p) || ring_distance(ring, p) <= tolerance;
}

// Twice the signed area of the triangle o, a, b. Divided by the length of oa it is the signed
// distance of b from the line through o and a, as segments_cross uses it.
double cross(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Segments that cross each other at a point inside both (touching and overlapping are not).
bool segments_cross(Point a, Point b, Point c, Point d, double tolerance)
{
    const double d1 = cross(c, d, a), d2 = cross(c, d, b);
    const double d3 = cross(a, b, c), d4 = cross(a, b, d);
    const double cd = std::hypot(d.x - c.x, d.y - c.y), ab = std::hypot(b.x - a.x, b.y - a.y);
    // Signed distances of the ends from the other line, against the tolerance.
    const auto side = [tolerance](double area, double length) {
        const double dist = length > 0 ? area / length : 0.0;
        return dist > tolerance ? 1 : dist < -tolerance ? -1 : 0;
    };
    const int s1 = side(d1, cd), s2 = side(d2, cd), s3 = side(d3, ab), s4 = side(d4, ab);
    // Each segment must have its ends strictly on opposite sides of the other's line. An end
    // within the tolerance yields 0, which makes the product 0, so touching, overlapping and
    // zero-length segments do not count as crossing.
    return s1 * s2 < 0 && s3 * s4 < 0;
}

} // namespace

bool outline_within(const PointList& inner, const PointList& outer, double tolerance)
{
    const std::vector<Point> in = solid(inner), out = solid(outer);
    if (in.size() < 3 || out.size() < 3)
        return false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % in.size()];
        // The midpoint catches an edge that leaves the outline without crossing it: across the
        // mouth of a U, from tip to tip, both ends lie on the boundary and the edge only touches,
        // yet its middle is outside.
        const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        if (!inside_or_on(out, a, tolerance) || !inside_or_on(out, mid, tolerance))
            return false;
        for (std::size_t k = 0; k < out.size(); ++k)
            if (segments_cross(a, b, out[k], out[(k + 1) % out.size()], tolerance))
                return false;
    }
    return true;
}

std::optional<PointList> rectangle_within(const PointList& outer, Point at, double width,
                                          double height)
{
    const auto box = point_bounds(outer);
    // Written as !(width > 0) so that NaN is refused together with zero and negative sizes.
    if (!box || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    const double extent = std::max(box->max_x - box->min_x, box->max_y - box->min_y);
    // The tolerance grows with the outline to absorb rounding in large coordinates: an extent of
    // 5000 pixels allows 0.000005 pixel.
    const double tolerance = std::max(extent, 1.0) * 1e-9;
    const auto rect = [](double x, double y, double w, double h) {
        return PointList{Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
    };
    for (int halvings = 0; halvings <= 6; ++halvings) {
        // Limiting the size to the bounding box also keeps the range valid for std::clamp below,
        // whose upper limit max_x - w must not fall under min_x.
        const double w = std::min(width, box->max_x - box->min_x);
        const double h = std::min(height, box->max_y - box->min_y);
        // The pointer at the top-left corner, then at the centre, then at the other corners.
        for (const Point& offset : {Point{0, 0}, Point{w / 2, h / 2}, Point{w, 0}, Point{0, h},
                                    Point{w, h}}) {
            // Shifts the candidate into the bounding box only; a concave or slanted outline can
            // still reject it, hence the test. With x from 0 to 100, a width of 40 and the pointer
            // at 90, the first try starts at 60.
            const double x = std::clamp(at.x - offset.x, box->min_x, box->max_x - w);
            const double y = std::clamp(at.y - offset.y, box->min_y, box->max_y - h);
            PointList candidate = rect(x, y, w, h);
            if (outline_within(candidate, outer, tolerance))
                return candidate;
        }
        // Halves the requested size, not the limited one: 400 in a box 100 wide is tried as 100
        // for three rounds (400, 200, 100) before 50.
        width /= 2;
        height /= 2;
    }
    return std::nullopt;
}

void translate_points(PointList& points, double dx, double dy)
{
    for (auto& p : points)
        if (p) {
            p->x += dx;
            p->y += dy;
        }
}

void rotate_plan_surfaces_90_ccw(Project& project, const QString& plan_id, Point old_center,
                                 Point new_center)
{
    for (Surface& e : project.surfaces) {
        if (!on_plan(e, plan_id))
            continue;
        // The new point is built from both old coordinates before it is assigned; writing x first
        // would feed the turned x into y. On a 100 by 60 sheet, with centres (50, 30) and (30,
        // 50), the top-right corner (100, 0) lands at (0, 0), the new top-left.
        for (auto& p : e.geometry->points)
            if (p)
                *p = Point{new_center.x + (p->y - old_center.y),
                           new_center.y - (p->x - old_center.x)};
    }
}

bool mirror_plan_surfaces_vertical(Project& project, const QString& plan_id)
{
    // The axis needs the extent over all elements of the plan, so a full pass comes before any
    // point moves. lo and hi are set together, so testing lo is enough.
    std::optional<double> lo, hi;
    for (const Surface& e : project.surfaces) {
        if (!on_plan(e, plan_id))
            continue;
        for (const auto& p : e.geometry->points)
            if (p) {
                lo = lo ? std::min(*lo, p->x) : p->x;
                hi = hi ? std::max(*hi, p->x) : p->x;
            }
    }
    if (!lo)
        return false;
    const double cx = (*lo + *hi) / 2.0;
    for (Surface& e : project.surfaces) {
        if (!on_plan(e, plan_id))
            continue;
        for (auto& p : e.geometry->points)
            if (p)
                p->x = 2.0 * cx - p->x;
    }
    return true;
}

} // namespace veltrac
