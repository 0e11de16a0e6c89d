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

} // namespace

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

std::optional<SnapResult> snap_linear_scan(const std::vector<DxfRecord>& dxf,
                                           const Project& project, const QString& plan_id,
                                           Point world, double zoom, const SnapSettings& settings,
                                           const QString& ignore_id)
{
    const auto threshold = snap_threshold(world, zoom, settings);
    if (!threshold)
        return std::nullopt;
    const double wx = world.x, wy = world.y;
    std::optional<SnapResult> best;
    double best_d = std::numeric_limits<double>::infinity();
    auto offer_point = [&](const Point& p, SnapKind kind) {
        const double d = point_distance(wx, wy, p.x, p.y);
        if (d < best_d) {
            best_d = d;
            best = SnapResult{p, kind, d};
        }
    };
    auto offer_segment = [&](const Point& a, const Point& b, SnapKind kind) {
        const SegmentDistance sd = point_to_segment_distance(wx, wy, a.x, a.y, b.x, b.y);
        if (sd.distance < best_d) {
            best_d = sd.distance;
            best = SnapResult{{sd.x, sd.y}, kind, sd.distance};
        }
    };

    for (const DxfRecord& r : dxf) {
        const auto& pts = r.points;
        if (r.type == DxfRecord::Type::Line) {
            if (pts.size() < 2)
                continue;
            if (settings.snap_to_angles) {
                offer_point(pts[0], SnapKind::Endpoint);
                offer_point(pts[1], SnapKind::Endpoint);
            }
            if (settings.snap_to_segments)
                offer_segment(pts[0], pts[1], SnapKind::DxfSegment);
            continue;
        }
        if (settings.snap_to_angles)
            for (const Point& p : pts)
                offer_point(p, SnapKind::Vertex);
        if (settings.snap_to_segments)
            for (std::size_t i = 0; i < pts.size(); ++i)
                offer_segment(pts[i], pts[(i + 1) % pts.size()], SnapKind::DxfSegment);
    }

    const ProjectSnapGeometry g
        = get_all_project_geometry_points_and_segments(project, plan_id, ignore_id);
    if (settings.snap_to_angles)
        for (const Point& p : g.points)
            offer_point(p, SnapKind::ProjectPoint);
    if (settings.snap_to_segments && best_d > *threshold)
        for (const auto& [a, b] : g.segments)
            offer_segment(a, b, SnapKind::ProjectSegment);

    if (best && best->distance < *threshold)
        return best;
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

// Uniform grid over candidates; each cell lists the candidates that touch it. Segments are
// registered in every cell they cross (column by column), slightly widened against rounding,
// and queries are widened by the same margin, so no candidate within the radius is missed.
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
        min_x_ = min_x;
        min_y_ = min_y;
        max_x_ = max_x;
        max_y_ = max_y;
        const double w = max_x - min_x, h = max_y - min_y;
        const double magnitude = std::max({std::abs(min_x), std::abs(max_x), std::abs(min_y),
                                           std::abs(max_y)});
        // About one cell per candidate, bounded so that a degenerate spread stays small.
        constexpr double MAX_CELLS = double(1 << 22);
        constexpr double MAX_AXIS = double(1 << 14);
        const double target = std::min(MAX_CELLS, double(cands.size()));
        nx_ = ny_ = 1;
        if (std::isfinite(w) && std::isfinite(h) && std::isfinite(w * h)) {
            double cell = std::sqrt(w * h / target);
            if (!(cell > 0.0))
                cell = std::max(w, h) / std::min(target, MAX_AXIS);
            if (cell > 0.0 && std::isfinite(cell)) {
                nx_ = int(std::clamp(std::floor(w / cell) + 1.0, 1.0, MAX_AXIS));
                ny_ = int(std::clamp(std::floor(h / cell) + 1.0, 1.0, MAX_AXIS));
                while (double(nx_) * double(ny_) > MAX_CELLS) {
                    nx_ = std::max(1, nx_ / 2);
                    ny_ = std::max(1, ny_ / 2);
                }
            }
        }
        cw_ = w > 0.0 && nx_ > 1 ? w / nx_ : 1.0;
        ch_ = h > 0.0 && ny_ > 1 ? h / ny_ : 1.0;
        mx_ = cw_ * 1e-6 + magnitude * 1e-12;
        my_ = ch_ * 1e-6 + magnitude * 1e-12;

        // Two passes: count per cell, then fill, so the lists are one flat array.
        std::vector<std::uint32_t> counts(std::size_t(nx_) * ny_ + 1, 0);
        for (std::uint32_t i = 0; i < cands.size(); ++i)
            rasterize(verts, cands[i], [&](std::size_t cell) { ++counts[cell]; });
        start_.assign(counts.size(), 0);
        std::uint32_t sum = 0;
        for (std::size_t c = 0; c + 1 < counts.size(); ++c) {
            start_[c] = sum;
            sum += counts[c];
        }
        start_.back() = sum;
        items_.resize(sum);
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t i = 0; i < cands.size(); ++i)
            rasterize(verts, cands[i], [&](std::size_t cell) { items_[fill[cell]++] = i; });
        stamp_.assign(cands.size(), 0);
        query_ = 0;
    }

    // Calls f(candidate index) once for each candidate registered in a cell that meets the
    // square of half-size r around (x, y).
    template <typename F>
    void visit(double x, double y, double r, F&& f)
    {
        if (start_.empty())
            return;
        const double x0 = x - r - mx_, x1 = x + r + mx_;
        const double y0 = y - r - my_, y1 = y + r + my_;
        if (x1 < min_x_ - mx_ || x0 > max_x_ + mx_ || y1 < min_y_ - my_ || y0 > max_y_ + my_)
            return;
        if (++query_ == 0) { // wrapped: old marks would look current
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        const int ix0 = col(x0), ix1 = col(x1), iy0 = row(y0), iy1 = row(y1);
        for (int iy = iy0; iy <= iy1; ++iy)
            for (int ix = ix0; ix <= ix1; ++ix) {
                const std::size_t c = std::size_t(iy) * nx_ + ix;
                for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
                    const std::uint32_t i = items_[k];
                    if (stamp_[i] == query_)
                        continue;
                    stamp_[i] = query_;
                    f(i);
                }
            }
    }

private:
    int col(double x) const
    {
        return int(std::clamp(std::floor((x - min_x_) / cw_), 0.0, double(nx_ - 1)));
    }
    int row(double y) const
    {
        return int(std::clamp(std::floor((y - min_y_) / ch_), 0.0, double(ny_ - 1)));
    }

    template <typename F>
    void rasterize(const std::vector<Point>& verts, const Candidate& c, F&& f) const
    {
        const Point& a = verts[c.a];
        if (!is_segment_kind(c.kind)) {
            f(std::size_t(row(a.y)) * nx_ + col(a.x));
            return;
        }
        Point p = a, q = verts[c.b];
        if (q.x < p.x)
            std::swap(p, q);
        const double lo_y = std::min(p.y, q.y), hi_y = std::max(p.y, q.y);
        const int ix0 = col(p.x - mx_), ix1 = col(q.x + mx_);
        const double dx = q.x - p.x;
        for (int ix = ix0; ix <= ix1; ++ix) {
            double ya = lo_y, yb = hi_y;
            if (ix0 != ix1 && dx > 0.0) {
                // The part of the segment inside this column, widened by the margin.
                const double xs = std::max(p.x, min_x_ + ix * cw_ - mx_);
                const double xe = std::min(q.x, min_x_ + (ix + 1) * cw_ + mx_);
                const double slope = (q.y - p.y) / dx;
                const double y_s = p.y + (xs - p.x) * slope;
                const double y_e = p.y + (xe - p.x) * slope;
                ya = std::max(lo_y, std::min(y_s, y_e));
                yb = std::min(hi_y, std::max(y_s, y_e));
                if (!(ya <= yb)) // rounding at a near-vertical end
                    ya = lo_y, yb = hi_y;
            }
            const int iy0 = row(ya - my_), iy1 = row(yb + my_);
            for (int iy = iy0; iy <= iy1; ++iy)
                f(std::size_t(iy) * nx_ + ix);
        }
    }

    double min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
    double cw_ = 1, ch_ = 1, mx_ = 0, my_ = 0;
    int nx_ = 1, ny_ = 1;
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> items_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t query_ = 0;
};

} // namespace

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

void SnapIndex::set_dxf(const std::vector<DxfRecord>& dxf)
{
    auto part = std::make_unique<Part>();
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
        for (std::uint32_t i = 0; i < n; ++i)
            part->add_point(first + i, SnapKind::Vertex, -1);
        for (std::uint32_t i = 0; i < n; ++i)
            part->add_segment(first + i, first + (i + 1) % n, SnapKind::DxfSegment, -1);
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
                        const QString& plan_id)
{
    set_dxf(dxf);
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

    Best near;  // DXF candidates and element vertices
    Best edges; // element edges, searched only when `near` has nothing within r
    auto visit_part = [&](Part& part, std::uint64_t rank_base) {
        part.grid.visit(wx, wy, r, [&](std::uint32_t i) {
            const Candidate& c = part.cands[i];
            if (!kind_enabled(c.kind, settings) || (c.owner >= 0 && c.owner == ignored))
                return;
            Best& into = c.kind == SnapKind::ProjectSegment ? edges : near;
            const Point& a = part.verts[c.a];
            if (!is_segment_kind(c.kind)) {
                const double d = point_distance(wx, wy, a.x, a.y);
                if (d <= r)
                    into.offer(d, rank_base + i, a, c.kind);
                return;
            }
            const Point& b = part.verts[c.b];
            const SegmentDistance sd = point_to_segment_distance(wx, wy, a.x, a.y, b.x, b.y);
            if (sd.distance <= r)
                into.offer(sd.distance, rank_base + i, {sd.x, sd.y}, c.kind);
        });
    };
    visit_part(*dxf_, 0);
    visit_part(*elements_, std::uint64_t(1) << 32);

    const Best& best = near.found ? near : edges;
    if (best.found && best.d < r)
        return SnapResult{best.p, best.kind, best.d};
    return std::nullopt;
}

std::uint64_t snap_elements_fingerprint(const Project& project, const QString& plan_id)
{
    // FNV-1a over everything the element candidates depend on.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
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
                mix(0x9e3779b97f4a7c15ull);
                continue;
            }
            mix_double(p->x);
            mix_double(p->y);
        }
    });
    return h;
}

} // namespace veltrac
