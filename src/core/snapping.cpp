#include "snapping.h"

#include "geometry.h"
#include "openings_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace veltrac {

QString snap_type_text(SnapKind kind)
{
    switch (kind) {
    case SnapKind::Endpoint:
        return QStringLiteral("endpoint");
    case SnapKind::Vertex:
        return QStringLiteral("vertex");
    case SnapKind::DxfSegment:
        return QStringLiteral("dxf_segment");
    case SnapKind::ProjectPoint:
        return QStringLiteral("project_point");
    case SnapKind::ProjectSegment:
        return QStringLiteral("project_segment");
    case SnapKind::Intersection:
        return QStringLiteral("intersection");
    }
    return {};
}

namespace {

bool is_segment_kind(SnapKind k)
{
    return k == SnapKind::DxfSegment || k == SnapKind::ProjectSegment;
}

bool kind_enabled(SnapKind k, const SnapSettings& s)
{
    return is_segment_kind(k) ? s.snap_to_segments : s.snap_to_angles;
}

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The elements of a plan that offer snap candidates, in list order.
template <typename F>
void for_each_snap_element(const Project& project, const QString& plan_id,
                           const QString& ignore_id, F&& f)
{
    for (const Surface& s : project.surfaces) {
        if (!s.geometry || s.geometry->source != plan_id || s.geometry->points.empty()
            || s.geometry->type == QLatin1String("polyline") || is_openings_bridge(s))
            continue;
        if (!ignore_id.isEmpty() && s.id == ignore_id)
            continue;
        f(s);
    }
}

// Consecutive pairs plus the closing pair, skipping pairs that touch a gap.
template <typename F>
void for_each_edge(const PointList& pts, F&& f)
{
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (pts[i] && pts[i + 1])
            f(*pts[i], *pts[i + 1]);
    if (n > 0 && pts[n - 1] && pts[0])
        f(*pts[n - 1], *pts[0]);
}

// Threshold in world units, or no value when nothing can snap.
std::optional<double> snap_threshold(Point world, double zoom, const SnapSettings& settings)
{
    if (!settings.snap_to_angles && !settings.snap_to_segments)
        return std::nullopt;
    if (!(zoom > 0.0) || !finite(world))
        return std::nullopt;
    const double r = settings.snap_threshold_pixels / zoom;
    if (!(r > 0.0) || !std::isfinite(r))
        return std::nullopt;
    return r;
}

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

Point to_point(float x, float y)
{
    return {double(x), double(y)};
}

// Two lines that share an end point meet at a corner, which is shown as the end point it is.
SnapKind crossing_kind(bool at_ends)
{
    return at_ends ? SnapKind::Endpoint : SnapKind::Intersection;
}

// How far a drawing line may lie from the pointer and still carry a crossing within r: r, plus
// the rounding of a computed crossing off its lines.
double near_line_distance(double r, Point world)
{
    return r + 1e-9 * (r + std::abs(world.x) + std::abs(world.y));
}

} // namespace

std::optional<Point> segment_crossing(Point a, Point b, Point c, Point d, bool* at_ends)
{
    if (at_ends)
        *at_ends = false;
    const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const double den = cross(rx, ry, sx, sy);
    if (den == 0.0 || !std::isfinite(den))
        return std::nullopt;
    // Lines that meet at an end point meet there exactly, not a rounding away.
    if (a == c || a == d || b == c || b == d) {
        if (at_ends)
            *at_ends = true;
        return a == c || a == d ? a : b;
    }
    const double qx = c.x - a.x, qy = c.y - a.y;
    const double t = cross(qx, qy, sx, sy) / den;
    const double u = cross(qx, qy, rx, ry) / den;
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0))
        return std::nullopt;
    return Point{a.x + t * rx, a.y + t * ry};
}

ProjectSnapGeometry get_all_project_geometry_points_and_segments(const Project& project,
                                                                 const QString& plan_id,
                                                                 const QString& ignore_id)
{
    ProjectSnapGeometry out;
    for_each_snap_element(project, plan_id, ignore_id, [&](const Surface& s) {
        for (const auto& p : s.geometry->points)
            if (p)
                out.points.push_back(*p);
        for_each_edge(s.geometry->points,
                      [&](const Point& a, const Point& b) { out.segments.emplace_back(a, b); });
    });
    return out;
}

namespace {

// A curve's own vertices attract like a polyline's; its ends like a line's. Flattening points
// are no corners: they are not in the list.
SnapKind curve_corner_kind(const DxfRecord& r, std::uint32_t i)
{
    return !r.closed && (i == 0 || i + 1 == r.points.size()) ? SnapKind::Endpoint
                                                              : SnapKind::Vertex;
}

// Edges of a curve: between consecutive points, and back to the first when it is closed.
std::size_t curve_segment_count(const DxfRecord& r)
{
    const std::size_t n = r.points.size();
    return n < 2 ? 0 : r.closed ? n : n - 1;
}

} // namespace

std::optional<SnapResult> snap_linear_scan(const std::vector<DxfRecord>& dxf,
                                           const Project& project, const QString& plan_id,
                                           Point world, double zoom, const SnapSettings& settings,
                                           const QString& ignore_id)
{
    return snap_linear_scan(dxf, {}, project, plan_id, world, zoom, settings, ignore_id);
}

namespace {

// The nearest candidate so far of the linear scan; a later one wins only when strictly nearer.
struct NearestSoFar {
    explicit NearestSoFar(Point world) : wx(world.x), wy(world.y) {}

    double wx, wy;
    std::optional<SnapResult> best;
    double best_d = std::numeric_limits<double>::infinity();

    void offer_point(const Point& p, SnapKind kind)
    {
        const double d = point_distance(wx, wy, p.x, p.y);
        if (d < best_d) {
            best_d = d;
            best = SnapResult{p, kind, d};
        }
    }
    void offer_segment(const Point& a, const Point& b, SnapKind kind)
    {
        const SegmentDistance sd = point_to_segment_distance(wx, wy, a.x, a.y, b.x, b.y);
        if (sd.distance < best_d) {
            best_d = sd.distance;
            best = SnapResult{{sd.x, sd.y}, kind, sd.distance};
        }
    }
};

using DrawingLines = std::vector<std::pair<Point, Point>>;

// Offers the drawing's corners and edges in record order, then the PDF lines; returns the
// drawing lines (the edges of curves left out) for the crossings.
DrawingLines offer_drawing(const std::vector<DxfRecord>& dxf, const LineSegments& lines,
                           const SnapSettings& settings, NearestSoFar& nearest)
{
    DrawingLines drawing;
    auto offer_line = [&](const Point& a, const Point& b) {
        if (settings.snap_to_angles) {
            nearest.offer_point(a, SnapKind::Endpoint);
            nearest.offer_point(b, SnapKind::Endpoint);
        }
        if (settings.snap_to_segments)
            nearest.offer_segment(a, b, SnapKind::DxfSegment);
        drawing.emplace_back(a, b);
    };
    for (const DxfRecord& r : dxf) {
        const auto& pts = r.points;
        if (r.type == DxfRecord::Type::Line) {
            if (pts.size() >= 2)
                offer_line(pts[0], pts[1]);
            continue;
        }
        if (r.type == DxfRecord::Type::Curve) {
            const std::vector<Point> curve(pts.begin(), pts.end()); // as the index walks them
            if (settings.snap_to_angles)
                for (std::uint32_t i : r.corners)
                    if (i < curve.size())
                        nearest.offer_point(curve[i], curve_corner_kind(r, i));
            if (settings.snap_to_segments)
                for (std::size_t i = 0; i < curve_segment_count(r); ++i)
                    nearest.offer_segment(curve[i], curve[(i + 1) % curve.size()],
                                          SnapKind::DxfSegment);
            continue;
        }
        if (settings.snap_to_angles)
            for (const Point& p : pts)
                nearest.offer_point(p, SnapKind::Vertex);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (settings.snap_to_segments)
                nearest.offer_segment(pts[i], pts[(i + 1) % pts.size()], SnapKind::DxfSegment);
            drawing.emplace_back(pts[i], pts[(i + 1) % pts.size()]);
        }
    }
    for (const LineSegment& s : lines)
        offer_line(to_point(s.x1, s.y1), to_point(s.x2, s.y2));
    return drawing;
}

// The nearest crossing of two drawing lines within the threshold.
std::optional<SnapResult> nearest_crossing(const DrawingLines& drawing, Point world,
                                           double threshold)
{
    const double wx = world.x, wy = world.y;
    // A crossing within the threshold lies on two lines within it: only those are paired.
    const double near = near_line_distance(threshold, world);
    std::vector<std::size_t> close;
    for (std::size_t i = 0; i < drawing.size(); ++i) {
        const auto& [a, b] = drawing[i];
        if (point_to_segment_distance(wx, wy, a.x, a.y, b.x, b.y).distance <= near)
            close.push_back(i);
    }
    std::optional<SnapResult> crossing;
    if (close.size() > MAX_CROSSING_LINES)
        close.clear();
    for (std::size_t x = 0; x < close.size(); ++x)
        for (std::size_t y = x + 1; y < close.size(); ++y) {
            const std::size_t i = close[x], j = close[y];
            bool corner = false;
            const auto p = segment_crossing(drawing[i].first, drawing[i].second,
                                            drawing[j].first, drawing[j].second, &corner);
            if (!p)
                continue;
            const double d = point_distance(wx, wy, p->x, p->y);
            if (d <= threshold && (!crossing || d < crossing->distance))
                crossing = SnapResult{*p, crossing_kind(corner), d};
        }
    return crossing;
}

} // namespace

std::optional<SnapResult> snap_linear_scan(const std::vector<DxfRecord>& dxf,
                                           const LineSegments& lines, const Project& project,
                                           const QString& plan_id, Point world, double zoom,
                                           const SnapSettings& settings,
                                           const QString& ignore_id)
{
    const auto threshold = snap_threshold(world, zoom, settings);
    if (!threshold)
        return std::nullopt;
    NearestSoFar nearest(world);
    const DrawingLines drawing = offer_drawing(dxf, lines, settings, nearest);

    if (settings.snap_to_angles) {
        const auto crossing = nearest_crossing(drawing, world, *threshold);
        if (crossing
            && (!nearest.best || nearest.best->kind == SnapKind::DxfSegment
                || crossing->distance < nearest.best_d)) {
            nearest.best = crossing;
            nearest.best_d = crossing->distance;
        }
    }

    const ProjectSnapGeometry g
        = get_all_project_geometry_points_and_segments(project, plan_id, ignore_id);
    if (settings.snap_to_angles)
        for (const Point& p : g.points)
            nearest.offer_point(p, SnapKind::ProjectPoint);
    if (settings.snap_to_segments && nearest.best_d > *threshold)
        for (const auto& [a, b] : g.segments)
            nearest.offer_segment(a, b, SnapKind::ProjectSegment);

    if (nearest.best && nearest.best->distance < *threshold)
        return nearest.best;
    return std::nullopt;
}

namespace {

// One candidate: a point (vertex a) or a segment (vertices a, b), in scan order.
struct Candidate {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::int32_t owner = -1; // element number, -1 for DXF
    SnapKind kind = SnapKind::Endpoint;
};

// One uniform grid; each cell lists the candidates that touch it. Segments are registered in
// every cell they cross (column by column), slightly widened against rounding, and queries are
// widened by the same margin, so no candidate within the radius is missed.
struct GridLevel {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    double cw = 1, ch = 1, inv_cw = 1, inv_ch = 1, mx = 0, my = 0;
    int nx = 1, ny = 1;
    std::vector<std::uint32_t> start; // per cell, into items; one more for the end
    std::vector<std::uint32_t> items;

    void shape(double x0, double y0, double x1, double y1, double cell, double magnitude)
    {
        constexpr double MAX_AXIS = double(1 << 12);
        constexpr int MAX_CELLS = 1 << 18;
        min_x = x0, min_y = y0, max_x = x1, max_y = y1;
        const double w = x1 - x0, h = y1 - y0;
        nx = ny = 1;
        if (cell > 0.0 && std::isfinite(cell) && std::isfinite(w) && std::isfinite(h)) {
            nx = int(std::clamp(std::floor(w / cell) + 1.0, 1.0, MAX_AXIS));
            ny = int(std::clamp(std::floor(h / cell) + 1.0, 1.0, MAX_AXIS));
            while (nx * ny > MAX_CELLS) {
                nx = (nx + 1) / 2;
                ny = (ny + 1) / 2;
            }
        }
        cw = w > 0.0 && nx > 1 ? w / nx : 1.0;
        ch = h > 0.0 && ny > 1 ? h / ny : 1.0;
        inv_cw = 1.0 / cw;
        inv_ch = 1.0 / ch;
        mx = cw * 1e-6 + magnitude * 1e-12;
        my = ch * 1e-6 + magnitude * 1e-12;
    }

    // Cell column and row, clamped to the grid (truncation is floor for the non-negative
    // values that survive the clamp; NaN ends in cell 0).
    int col(double x) const { return cell_of((x - min_x) * inv_cw, nx); }
    int row(double y) const { return cell_of((y - min_y) * inv_ch, ny); }
    static int cell_of(double v, int n)
    {
        if (!(v > 0.0))
            return 0;
        return v >= double(n - 1) ? n - 1 : int(v);
    }
    // Larger of the segment's spans in cells of this level.
    double span_cells(const Point& a, const Point& b) const
    {
        return std::max(std::abs(b.x - a.x) * inv_cw, std::abs(b.y - a.y) * inv_ch);
    }

    template <typename F>
    void rasterize(const std::vector<Point>& verts, const Candidate& c, F&& f) const
    {
        const Point& a = verts[c.a];
        if (!is_segment_kind(c.kind)) {
            f(std::size_t(row(a.y)) * nx + col(a.x));
            return;
        }
        Point p = a, q = verts[c.b];
        if (q.x < p.x)
            std::swap(p, q);
        const double lo_y = std::min(p.y, q.y), hi_y = std::max(p.y, q.y);
        const int ix0 = col(p.x - mx), ix1 = col(q.x + mx);
        const double dx = q.x - p.x;
        const double slope = dx > 0.0 ? (q.y - p.y) / dx : 0.0;
        for (int ix = ix0; ix <= ix1; ++ix) {
            double ya = lo_y, yb = hi_y;
            if (ix0 != ix1 && dx > 0.0) {
                // The part of the segment inside this column, widened by the margin.
                const double xs = std::max(p.x, min_x + ix * cw - mx);
                const double xe = std::min(q.x, min_x + (ix + 1) * cw + mx);
                const double y_s = p.y + (xs - p.x) * slope;
                const double y_e = p.y + (xe - p.x) * slope;
                ya = std::max(lo_y, std::min(y_s, y_e));
                yb = std::min(hi_y, std::max(y_s, y_e));
                if (!(ya <= yb)) // rounding at a near-vertical end
                    ya = lo_y, yb = hi_y;
            }
            const int iy0 = row(ya - my), iy1 = row(yb + my);
            for (int iy = iy0; iy <= iy1; ++iy)
                f(std::size_t(iy) * nx + ix);
        }
    }

    void fill(const std::vector<Point>& verts, const std::vector<Candidate>& cands,
              const std::vector<std::uint32_t>& members)
    {
        // One rasterization into (cell, candidate) pairs, then a two-pass radix sort by cell:
        // scattering straight into the cell lists would miss the cache on every entry.
        std::vector<std::uint64_t> pairs;
        pairs.reserve(members.size() * 2);
        for (std::uint32_t i : members)
            rasterize(verts, cands[i], [&](std::size_t cell) {
                pairs.push_back((std::uint64_t(cell) << 32) | i);
            });
        const std::size_t cells = std::size_t(nx) * ny;
        std::vector<std::uint64_t> sorted(pairs.size());
        for (int shift : {32, 44}) {
            std::vector<std::uint32_t> offset(1u << 12, 0);
            for (std::uint64_t p : pairs)
                ++offset[(p >> shift) & 0xfff];
            std::uint32_t sum = 0;
            for (auto& o : offset)
                sum += std::exchange(o, sum);
            for (std::uint64_t p : pairs)
                sorted[offset[(p >> shift) & 0xfff]++] = p;
            pairs.swap(sorted);
        }
        sorted = {};
        start.assign(cells + 1, 0);
        items.resize(pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            items[k] = std::uint32_t(pairs[k]);
            ++start[(pairs[k] >> 32) + 1];
        }
        for (std::size_t c = 0; c < cells; ++c)
            start[c + 1] += start[c];
    }

    template <typename F>
    void visit(double x0, double y0, double x1, double y1, F&& f) const
    {
        if (items.empty())
            return;
        x0 -= mx, x1 += mx, y0 -= my, y1 += my;
        if (x1 < min_x - mx || x0 > max_x + mx || y1 < min_y - my || y0 > max_y + my)
            return;
        const int ix0 = col(x0), ix1 = col(x1), iy0 = row(y0), iy1 = row(y1);
        for (int iy = iy0; iy <= iy1; ++iy)
            for (int ix = ix0; ix <= ix1; ++ix) {
                const std::size_t c = std::size_t(iy) * nx + ix;
                for (std::uint32_t k = start[c]; k < start[c + 1]; ++k)
                    f(items[k]);
            }
    }
};

// Grids of growing cell size: a segment lives in the finest level where it spans at most a few
// cells, so long lines cost a few coarse cells instead of thousands of fine ones.
class CandidateGrid {
public:
    void build(const std::vector<Point>& verts, const std::vector<Candidate>& cands)
    {
        *this = CandidateGrid{};
        if (cands.empty())
            return;
        // Bounds of the candidates only: vertices with a non-finite coordinate have none.
        double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
        double max_x = -min_x, max_y = -min_x;
        auto widen = [&](const Point& p) {
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
            max_x = std::max(max_x, p.x);
            max_y = std::max(max_y, p.y);
        };
        for (const Candidate& c : cands) {
            widen(verts[c.a]);
            widen(verts[c.b]);
        }
        const double w = max_x - min_x, h = max_y - min_y;
        const double magnitude = std::max({std::abs(min_x), std::abs(max_x), std::abs(min_y),
                                           std::abs(max_y)});
        // About eight candidates per finest cell: smaller cells would cost more cells per
        // segment (build time) and more duplicates per query, larger ones more distances.
        constexpr double MAX_CELLS = double(1 << 18);
        constexpr double CANDS_PER_CELL = 8.0;
        const double target = std::clamp(double(cands.size()) / CANDS_PER_CELL, 1.0, MAX_CELLS);
        double cell = std::sqrt(w * h / target);
        if (!(cell > 0.0) || !std::isfinite(cell)) // all on one line, or an overflow
            cell = std::max(w, h) / std::min(target, 4096.0);
        if (!(cell > 0.0) || !std::isfinite(cell))
            cell = 1.0;

        constexpr double RATIO = 8.0;     // cell size ratio between levels
        constexpr double MAX_SPAN = 64.0; // cells a segment may span in its level
        for (;;) {
            GridLevel level;
            level.shape(min_x, min_y, max_x, max_y, cell, magnitude);
            const bool last = level.nx == 1 && level.ny == 1;
            levels_.push_back(std::move(level));
            if (last || levels_.size() == 12)
                break;
            cell *= RATIO;
        }
        std::vector<std::vector<std::uint32_t>> members(levels_.size());
        for (std::uint32_t i = 0; i < cands.size(); ++i) {
            std::size_t l = 0;
            if (is_segment_kind(cands[i].kind))
                while (l + 1 < levels_.size()
                       && !(levels_[l].span_cells(verts[cands[i].a], verts[cands[i].b])
                            <= MAX_SPAN))
                    ++l;
            members[l].push_back(i);
        }
        for (std::size_t l = 0; l < levels_.size(); ++l)
            levels_[l].fill(verts, cands, members[l]);
        stamp_.assign(cands.size(), 0);
        query_ = 0;
    }

    // Calls f(candidate index) once for each candidate registered in a cell that meets the
    // square of half-size r around (x, y).
    template <typename F>
    void visit(double x, double y, double r, F&& f)
    {
        if (levels_.empty())
            return;
        if (++query_ == 0) { // wrapped: old marks would look current
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        for (const GridLevel& level : levels_)
            level.visit(x - r, y - r, x + r, y + r, [&](std::uint32_t i) {
                if (stamp_[i] == query_)
                    return;
                stamp_[i] = query_;
                f(i);
            });
    }

private:
    std::vector<GridLevel> levels_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t query_ = 0;
};

} // namespace

// The candidates of one source (the DXF drawing or the elements) with their grid.
struct SnapIndex::Part {
    std::vector<Point> verts;
    std::vector<Candidate> cands; // in scan order: the index is the tie-break rank
    CandidateGrid grid;

    std::uint32_t add_vertex(const Point& p)
    {
        verts.push_back(p);
        return std::uint32_t(verts.size() - 1);
    }
    // Candidates with a non-finite coordinate are left out: the scan can never pick them.
    void add_point(std::uint32_t a, SnapKind kind, std::int32_t owner)
    {
        if (finite(verts[a]))
            cands.push_back({a, a, owner, kind});
    }
    void add_segment(std::uint32_t a, std::uint32_t b, SnapKind kind, std::int32_t owner)
    {
        if (finite(verts[a]) && finite(verts[b]))
            cands.push_back({a, b, owner, kind});
    }
    void finish() { grid.build(verts, cands); }
};

namespace {

// The best candidate so far: nearest first, then earliest in scan order.
struct Best {
    double d = std::numeric_limits<double>::infinity();
    std::uint64_t rank = std::numeric_limits<std::uint64_t>::max();
    Point p;
    SnapKind kind = SnapKind::Endpoint;
    bool found = false;

    void offer(double dist, std::uint64_t r, Point at, SnapKind k)
    {
        if (dist < d || (dist == d && r < rank)) {
            d = dist;
            rank = r;
            p = at;
            kind = k;
            found = true;
        }
    }
};

} // namespace

SnapIndex::SnapIndex() : dxf_(std::make_unique<Part>()), elements_(std::make_unique<Part>()) {}
SnapIndex::~SnapIndex() = default;
SnapIndex::SnapIndex(SnapIndex&&) noexcept = default;
SnapIndex& SnapIndex::operator=(SnapIndex&&) noexcept = default;

void SnapIndex::set_dxf(const std::vector<DxfRecord>& dxf, const LineSegments& lines)
{
    auto part = std::make_unique<Part>();
    std::size_t points = 2 * lines.size();
    for (const DxfRecord& r : dxf)
        points += r.points.size();
    part->verts.reserve(points);
    part->cands.reserve(2 * points);
    for (const DxfRecord& r : dxf) {
        const std::uint32_t first = std::uint32_t(part->verts.size());
        for (const Point& p : r.points)
            part->add_vertex(p);
        const std::uint32_t n = std::uint32_t(r.points.size());
        if (r.type == DxfRecord::Type::Line) {
            if (n < 2)
                continue;
            part->add_point(first, SnapKind::Endpoint, -1);
            part->add_point(first + 1, SnapKind::Endpoint, -1);
            part->add_segment(first, first + 1, SnapKind::DxfSegment, -1);
            continue;
        }
        if (r.type == DxfRecord::Type::Curve) {
            for (std::uint32_t i : r.corners)
                if (i < n)
                    part->add_point(first + i, curve_corner_kind(r, i), -1);
            for (std::uint32_t i = 0; i < std::uint32_t(curve_segment_count(r)); ++i)
                part->add_segment(first + i, first + (i + 1) % n, SnapKind::DxfSegment, -1);
            continue;
        }
        for (std::uint32_t i = 0; i < n; ++i)
            part->add_point(first + i, SnapKind::Vertex, -1);
        for (std::uint32_t i = 0; i < n; ++i)
            part->add_segment(first + i, first + (i + 1) % n, SnapKind::DxfSegment, -1);
    }
    for (const LineSegment& s : lines) {
        const std::uint32_t a = part->add_vertex(to_point(s.x1, s.y1));
        const std::uint32_t b = part->add_vertex(to_point(s.x2, s.y2));
        part->add_point(a, SnapKind::Endpoint, -1);
        part->add_point(b, SnapKind::Endpoint, -1);
        part->add_segment(a, b, SnapKind::DxfSegment, -1);
    }
    part->finish();
    dxf_ = std::move(part);
}

void SnapIndex::set_elements(const Project& project, const QString& plan_id)
{
    auto part = std::make_unique<Part>();
    owner_of_.clear();
    // Element vertices come first in scan order, then all element edges.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    std::vector<std::int32_t> edge_owner;
    std::int32_t owner = 0;
    for_each_snap_element(project, plan_id, QString(), [&](const Surface& s) {
        owner_of_.insert(s.id, owner);
        const PointList& pts = s.geometry->points;
        std::vector<std::optional<std::uint32_t>> at(pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (pts[i]) {
                at[i] = part->add_vertex(*pts[i]);
                part->add_point(*at[i], SnapKind::ProjectPoint, owner);
            }
        const std::size_t n = pts.size();
        auto edge = [&](std::size_t i, std::size_t j) {
            if (at[i] && at[j]) {
                edges.emplace_back(*at[i], *at[j]);
                edge_owner.push_back(owner);
            }
        };
        for (std::size_t i = 0; i + 1 < n; ++i)
            edge(i, i + 1);
        if (n > 0)
            edge(n - 1, 0);
        ++owner;
    });
    for (std::size_t i = 0; i < edges.size(); ++i)
        part->add_segment(edges[i].first, edges[i].second, SnapKind::ProjectSegment,
                          edge_owner[i]);
    part->finish();
    elements_ = std::move(part);
    fingerprint_ = snap_elements_fingerprint(project, plan_id);
    plan_id_ = plan_id;
}

void SnapIndex::rebuild(const std::vector<DxfRecord>& dxf, const Project& project,
                        const QString& plan_id, const LineSegments& lines)
{
    set_dxf(dxf, lines);
    set_elements(project, plan_id);
}

bool SnapIndex::elements_current(const Project& project, const QString& plan_id) const
{
    return plan_id == plan_id_ && snap_elements_fingerprint(project, plan_id) == fingerprint_;
}

std::size_t SnapIndex::candidate_count() const
{
    return dxf_->cands.size() + elements_->cands.size();
}

std::optional<SnapResult> SnapIndex::query(Point world, double zoom, const SnapSettings& settings,
                                           const QString& ignore_id)
{
    const auto threshold = snap_threshold(world, zoom, settings);
    if (!threshold)
        return std::nullopt;
    const double r = *threshold, wx = world.x, wy = world.y;
    const std::int32_t ignored = ignore_id.isEmpty() ? -2 : owner_of_.value(ignore_id, -2);

    Best drawing; // DXF candidates
    Best points;  // element vertices
    Best edges;   // element edges, searched only when nothing else lies within r
    Best crossing;
    const bool crossings = settings.snap_to_angles;
    const double near_line = near_line_distance(r, world);
    close_lines_.clear();
    auto visit_part = [&](Part& part, Best& near, bool drawing_part) {
        part.grid.visit(wx, wy, r, [&](std::uint32_t i) {
            const Candidate& c = part.cands[i];
            if (c.owner >= 0 && c.owner == ignored)
                return;
            const bool enabled = kind_enabled(c.kind, settings);
            const Point& a = part.verts[c.a];
            if (!is_segment_kind(c.kind)) {
                if (!enabled)
                    return;
                const double d = point_distance(wx, wy, a.x, a.y);
                if (d <= r)
                    near.offer(d, i, a, c.kind);
                return;
            }
            const bool for_crossing = drawing_part && crossings;
            if (!enabled && !for_crossing)
                return;
            const Point& b = part.verts[c.b];
            const SegmentDistance sd = point_to_segment_distance(wx, wy, a.x, a.y, b.x, b.y);
            if (for_crossing && sd.distance <= near_line)
                close_lines_.push_back(i);
            if (enabled && sd.distance <= r)
                (c.kind == SnapKind::ProjectSegment ? edges : near)
                    .offer(sd.distance, i, {sd.x, sd.y}, c.kind);
        });
    };
    visit_part(*dxf_, drawing, true);
    visit_part(*elements_, points, false);

    if (crossings && close_lines_.size() > 1 && close_lines_.size() <= MAX_CROSSING_LINES) {
        // Pairs in scan order: the lower candidate first.
        std::sort(close_lines_.begin(), close_lines_.end());
        const Part& part = *dxf_;
        for (std::size_t x = 0; x < close_lines_.size(); ++x) {
            const Candidate& ci = part.cands[close_lines_[x]];
            for (std::size_t y = x + 1; y < close_lines_.size(); ++y) {
                const Candidate& cj = part.cands[close_lines_[y]];
                bool corner = false;
                const auto p = segment_crossing(part.verts[ci.a], part.verts[ci.b],
                                                part.verts[cj.a], part.verts[cj.b], &corner);
                if (!p)
                    continue;
                const double d = point_distance(wx, wy, p->x, p->y);
                if (d <= r)
                    crossing.offer(d, (std::uint64_t(close_lines_[x]) << 32) | close_lines_[y],
                                   *p, crossing_kind(corner));
            }
        }
    }

    Best best = drawing;
    if (crossing.found
        && (!best.found || best.kind == SnapKind::DxfSegment || crossing.d < best.d))
        best = crossing;
    if (points.found && (!best.found || points.d < best.d))
        best = points;
    if (!best.found)
        best = edges;
    if (best.found && best.d < r)
        return SnapResult{best.p, best.kind, best.d};
    return std::nullopt;
}

std::uint64_t snap_elements_fingerprint(const Project& project, const QString& plan_id)
{
    // A word-wise multiply-xorshift mix over everything the element candidates depend on.
    std::uint64_t h = 0x243f6a8885a308d3ull;
    auto mix = [&h](std::uint64_t v) {
        h = (h ^ v) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    };
    auto mix_double = [&mix](double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        mix(bits);
    };
    for_each_snap_element(project, plan_id, QString(), [&](const Surface& s) {
        mix(qHash(s.id));
        mix(s.geometry->points.size());
        for (const auto& p : s.geometry->points) {
            if (!p) {
                mix(0x7f4a7c159e3779b9ull);
                continue;
            }
            mix_double(p->x);
            mix_double(p->y);
        }
    });
    return h;
}

} // namespace veltrac
