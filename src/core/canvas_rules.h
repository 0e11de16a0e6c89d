#pragma once
// The rules of a plan canvas that need no widget: the view transform, wheel-zoom steps, the fit
// of a raster, the scale bar's geometry, quarter-turn rotation and mirroring of element points,
// element colours, and the texts of the measurement labels.

#include "models.h"

#include "geometry.h"
#include "openings_bridge.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace veltrac {

// Zoom (screen pixels per plan unit) and the screen position of the world origin.
struct ViewTransform {
    double zoom = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;

    Point world_to_screen(double x, double y) const
    {
        return {x * zoom + offset_x, y * zoom + offset_y};
    }
    Point screen_to_world(double x, double y) const
    {
        return {(x - offset_x) / zoom, (y - offset_y) / zoom};
    }
};

inline constexpr double MIN_ZOOM = 0.01;
inline constexpr double MAX_ZOOM = 5.0;

// One wheel step (factor 1.1 up, 0.9 down) anchored at the pointer; no value when the new zoom
// would leave [min_zoom, max_zoom] (the step is refused, never clamped).
std::optional<ViewTransform> wheel_zoom_step(const ViewTransform& view, bool up, Point pointer,
                                             double min_zoom = MIN_ZOOM,
                                             double max_zoom = MAX_ZOOM);

// The raster centred in the widget with a 5 % margin; no value for a widget under 50 pixels.
std::optional<ViewTransform> fit_view(double widget_w, double widget_h, double image_w,
                                      double image_h);
// The same fit for a world rectangle anywhere (a drawing's extents, the elements of a blank
// sheet); a box without width or height is fitted as a square around its centre.
std::optional<ViewTransform> fit_view_to_box(double widget_w, double widget_h, double x0,
                                             double y0, double x1, double y1);

struct ScreenLine {
    double x1, y1, x2, y2;
};
struct ScaleBarGeometry {
    double length_m = 0;   // the whole bar
    double division_m = 0; // one division, its length named under the first
    ScreenLine bar;
    std::vector<ScreenLine> ticks; // at both ends and between the divisions
    Point division_text; // centre of the first division's length
    Point length_text;   // left middle of the whole length
    QString division_label; // "0.5 m", in the unit of the whole length
    QString length_label;   // "2 m"
};
// The bar never grows beyond this many pixels, nor shrinks below 80 (see scale_bar_length).
inline constexpr double SCALE_BAR_MAX_PX = 200.0;
struct ScaleBarLength {
    double length_m = 0; // 0: no bar
    int divisions = 0;
};
// The round length the bar shows at a scale and zoom: 1, 2 or 5 × 10^k metres, 80 to 200 pixels
// long, cut into 5 (1 and 5) or 4 (2) divisions.
ScaleBarLength scale_bar_length(double scale_m_per_pixel, double zoom);
// A length on a scale bar as written: a plain decimal (never in exponent notation, whatever the
// locale) in the unit the whole bar's length reads best in: km from 1 km, m from 1 m, cm from
// 1 cm, mm below ("0.5 mm", "5 cm", "2 m", "1 km").
QString scale_bar_text(double metres, double bar_length_m);
// The scale bar in screen pixels; no value when the scale is zero.
std::optional<ScaleBarGeometry> scale_bar_geometry(double scale_m_per_pixel, double zoom,
                                                   double widget_h);

// "#RRGGBB" colour of an element: the openings bridge, then the catalogue pair, then the kind.
QString surface_color(const Surface& surface);

// "3.25 m" and "12.5 m²".
QString format_length_m(double metres);
QString format_area_m2(double square_metres);

struct SegmentLabel {
    Point mid; // world coordinates of the segment's middle
    QString text;
    Point a, b; // the segment's ends
};
// One label per measured segment: consecutive points, closing back to the first unless the
// geometry is a polyline; segments touching a gap are skipped.
std::vector<SegmentLabel> segment_length_labels(const Geometry& geometry, double scale_m_per_pixel);

// Text of the area label, or no value for a polyline or a geometry without points.
std::optional<QString> area_label_text(const Geometry& geometry, double scale_m_per_pixel);

// The longest segment between consecutive points of a line (where its code label goes); no
// value without one.
std::optional<std::pair<Point, Point>> longest_segment(const Geometry& geometry);

// Where the code label sits: the bounding-box centre of a rectangle, else the mean vertex.
Point code_label_position(const Geometry& geometry);

} // namespace veltrac
