/*
 * Works out what the plan canvas shows, as plain values and without drawing: the view after a zoom
 * or a fit, the scale bar, surface colours and measurement labels. The functions keep no state, so
 * each result depends on the arguments and the fixed tables. A view maps a plan point to the
 * screen as point × zoom + offset, and a plan's scale in metres per pixel turns plan distances
 * into metres. The scale bar is built in a chain: its length is chosen first, then ticks and texts
 * are derived from it.
 */
#include "canvas_rules.h"

#include "cecb_config.h"
#include "number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrac {

std::optional<ViewTransform> wheel_zoom_step(const ViewTransform& view, bool up, Point pointer,
                                             double min_zoom, double max_zoom)
{
    const double zoom = view.zoom * (up ? 1.1 : 0.9);
    if (zoom < min_zoom || zoom > max_zoom)
        return std::nullopt;
    const Point w = view.screen_to_world(pointer.x, pointer.y);
    // The offset is solved so that the plan point under the pointer stays there: from zoom 1 and
    // offset 0 with the pointer at 100, zoom 1.1 needs offset -10, as 100 × 1.1 - 10 = 100.
    return ViewTransform{zoom, pointer.x - w.x * zoom, pointer.y - w.y * zoom};
}

std::optional<ViewTransform> fit_view(double widget_w, double widget_h, double image_w,
                                      double image_h)
{
    if (widget_w < 50 || widget_h < 50 || image_w <= 0 || image_h <= 0)
        return std::nullopt;
    // The tighter side decides and 5% is left free: a 2000 × 1000 image in a 1000 × 800 widget
    // gets 0.5 × 0.95 = 0.475, with offsets 25 and 162.5.
    const double zoom = std::min(widget_w / image_w, widget_h / image_h) * 0.95;
    return ViewTransform{zoom, (widget_w - image_w * zoom) / 2, (widget_h - image_h * zoom) / 2};
}

std::optional<ViewTransform> fit_view_to_box(double widget_w, double widget_h, double x0,
                                             double y0, double x1, double y1)
{
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))
        || x1 < x0 || y1 < y0)
        return std::nullopt;
    double w = x1 - x0, h = y1 - y0;
    // A flat box would have no usable height or width, so its thin side takes the longer one: 100
    // × 0 is fitted as 100 × 100. The 1e-9 floor gives even a single point a size above zero.
    const double side = std::max({w, h, 1e-9});
    if (w < side * 1e-9)
        w = side;
    if (h < side * 1e-9)
        h = side;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    auto v = fit_view(widget_w, widget_h, w, h);
    if (!v)
        return std::nullopt;
    // fit_view centres an image whose corner is at the plan's origin; this moves the box's corner
    // there. It is taken from the centre, not from x0, because w and h may have been widened.
    v->offset_x -= (cx - w / 2) * v->zoom;
    v->offset_y -= (cy - h / 2) * v->zoom;
    return v;
}

ScaleBarLength scale_bar_length(double scale_m_per_pixel, double zoom)
{
    ScaleBarLength out;
    const double px_per_m = zoom / scale_m_per_pixel;
    if (!(px_per_m > 0) || !std::isfinite(px_per_m))
        return out;
    // Lengths 1, 2 and 5 × 10^k m, the longest whose bar is at most SCALE_BAR_MAX_PX; the
    // next one is at most 2.5 times longer, so the bar is never shorter than 80 pixels.
    int k = int(std::floor(std::log10(SCALE_BAR_MAX_PX / px_per_m)));
    // The first decade normally holds a fit; the lower ones are tried in case rounding in the
    // logarithm made k too large.
    for (int attempt = 0; attempt < 3 && out.length_m == 0; ++attempt, --k) {
        const double decade = std::pow(10.0, k);
        // Longest first, so the first fit wins. The divisions come out round: 5 m in steps of 1, 2
        // m in steps of 0.5, 1 m in steps of 0.2.
        for (const auto& [mantissa, parts] : {std::pair{5.0, 5}, {2.0, 4}, {1.0, 5}}) {
            const double length = mantissa * decade;
            if (length * px_per_m <= SCALE_BAR_MAX_PX * (1 + 1e-9)) {
                out.length_m = length;
                out.divisions = parts;
                break;
            }
        }
    }
    return out;
}

QString scale_bar_text(double metres, double bar_length_m)
{
    static constexpr std::pair<double, const char*> UNITS[] = {
        {1000.0, " km"}, {1.0, " m"}, {0.01, " cm"}, {0.001, " mm"}};
    // The bar's length picks the unit, not the value, so both labels share it: a 1 m bar reads
    // "0.2 m" and "1 m". The search stops before the last entry, which makes millimetres the
    // fallback.
    const auto& [unit, name] = *std::find_if(std::begin(UNITS), std::end(UNITS) - 1, [&](auto u) {
        return bar_length_m >= u.first * (1 - 1e-9);
    });
    const double value = metres / unit;
    // Enough decimals for the leading two digits, then the zeros the rounding left cut.
    const int decimals = value > 0 && std::isfinite(value)
        ? std::clamp(1 - int(std::floor(std::log10(value))), 0, 30)
        : 0;
    QString text = format_fixed(value, decimals);
    // Only zeros after a point may go: "0.20" becomes "0.2", while "100" must stay whole.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text + QLatin1String(name);
}

std::optional<ScaleBarGeometry> scale_bar_geometry(double scale_m_per_pixel, double zoom,
                                                   double widget_h)
{
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale_m_per_pixel > 0) || !std::isfinite(scale_m_per_pixel))
        return std::nullopt;
    const ScaleBarLength len = scale_bar_length(scale_m_per_pixel, zoom);
    if (len.length_m <= 0)
        return std::nullopt;
    const double p = len.length_m / scale_m_per_pixel * zoom;
    const double x0 = 20, y = widget_h - 30;
    ScaleBarGeometry g;
    g.length_m = len.length_m;
    g.division_m = len.length_m / len.divisions;
    g.bar = {x0, y, x0 + p, y};
    for (int i = 0; i <= len.divisions; ++i) {
        const double x = x0 + i * p / len.divisions;
        const double h = (i == 0 || i == len.divisions) ? 14 : 10;
        g.ticks.push_back({x, y - h, x, y + h});
    }
    g.division_text = {x0 + p / len.divisions, y + 15};
    g.length_text = {x0 + p + 10, y};
    g.division_label = scale_bar_text(g.division_m, g.length_m);
    g.length_label = scale_bar_text(g.length_m, g.length_m);
    return g;
}

QString surface_color(const Surface& surface)
{
    // Tested before the table, so such a bridge has the colour of openings whatever its row says.
    if (is_openings_bridge(surface))
        return QStringLiteral("#49B3DA");
    if (surface.xml_type) {
        if (const CecbRow* row = find_cecb_row(surface.kind, *surface.xml_type);
            row && !row->color.isEmpty())
            return row->color;
    }
    switch (surface.kind) {
    case SurfaceKind::Mur: return QStringLiteral("#A0A0A0");
    case SurfaceKind::Toit: return QStringLiteral("#C07070");
    case SurfaceKind::Plancher: return QStringLiteral("#C0B070");
    case SurfaceKind::Ouverture: return QStringLiteral("#49B3DA");
    case SurfaceKind::SRE: return QStringLiteral("#7A00CC");
    case SurfaceKind::PontThermique: break;
    }
    return QStringLiteral("#999999");
}

QString format_length_m(double metres)
{
    return format_fixed(metres, 2) + QStringLiteral(" m");
}

QString format_area_m2(double square_metres)
{
    return format_fixed(square_metres, 1) + QStringLiteral(" m²");
}

std::vector<SegmentLabel> segment_length_labels(const Geometry& geometry, double scale_m_per_pixel)
{
    std::vector<SegmentLabel> out;
    const auto& pts = geometry.points;
    const std::size_t n = pts.size();
    if (n < 2)
        return out;
    const bool open = geometry.type == QLatin1String("polyline");
    const std::size_t segments = open ? n - 1 : n;
    out.reserve(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % n];
        // A missing point drops the segments on both sides of it; its neighbours are not joined,
        // so there can be fewer labels than segments.
        if (!a || !b)
            continue;
        const double len = std::hypot(b->x - a->x, b->y - a->y) * scale_m_per_pixel;
        out.push_back({{(a->x + b->x) / 2, (a->y + b->y) / 2}, format_length_m(len), *a, *b});
    }
    return out;
}

std::optional<QString> area_label_text(const Geometry& geometry, double scale_m_per_pixel)
{
    if (geometry.type == QLatin1String("polyline") || geometry.points.empty())
        return std::nullopt;
    // The scale applies once per dimension: 20000 square pixels at 0.05 m per pixel are 20000 ×
    // 0.0025 = 50 m².
    return format_area_m2(polygon_area(geometry.points) * scale_m_per_pixel * scale_m_per_pixel);
}

std::optional<std::pair<Point, Point>> longest_segment(const Geometry& geometry)
{
    std::optional<std::pair<Point, Point>> best;
    // Starting below zero lets a segment of length 0 count, so two coinciding points still give a
    // result. Among equal lengths the first is kept.
    double best_len = -1;
    const auto& pts = geometry.points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (!pts[i] || !pts[i + 1])
            continue;
        const double len = std::hypot(pts[i + 1]->x - pts[i]->x, pts[i + 1]->y - pts[i]->y);
        if (len > best_len) {
            best_len = len;
            best = std::pair{*pts[i], *pts[i + 1]};
        }
    }
    return best;
}

Point code_label_position(const Geometry& geometry)
{
    return geometry.is_rectangle ? geometry.get_bounding_box_center() : geometry.get_centroid();
}

} // namespace veltrac
