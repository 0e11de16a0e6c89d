#pragma once
// Snapping of the pointer to the drawing of one sheet: DXF end points, vertices and lines (a PDF
// sheet's line work counts as DXF lines), the crossings of two drawing lines, and the vertices
// and edges of the sheet's elements. SnapIndex answers the per-motion query from a
// uniform grid and returns exactly what the plain scan (snap_linear_scan) returns, ties
// included; the canvas rebuilds it only when the sheet's candidates change.

#include "dxf_points.h"
#include "models.h"
#include "pdf_vectors.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

// One DXF record of a sheet: a line (its two points), a polyline (its vertices, in order) or a
// curve (an arc, circle, ellipse, spline or bulged polyline flattened to points, of which only
// those listed in corners are vertices of the drawing).
struct DxfRecord {
    enum class Type : std::uint8_t { Line, Polyline, Curve };
    Type type = Type::Line;
    DxfPoints points;
    bool closed = false;                 // drawn with the edge from the last point to the first
    std::int32_t layer = 0;              // index in the drawing's layer list
    std::vector<std::uint32_t> corners;  // Curve: indices of its vertices, in order
};

enum class SnapKind { Endpoint, Vertex, DxfSegment, ProjectPoint, ProjectSegment, Intersection };
// "endpoint", "vertex", "dxf_segment", "project_point", "project_segment" or "intersection".
QString snap_type_text(SnapKind kind);

// The canvas's snapping switches.
struct SnapSettings {
    bool snap_to_angles = true;   // DXF end points and vertices, element vertices
    bool snap_to_segments = true; // points on DXF lines and element edges
    int snap_threshold_pixels = 10;
};

// The snap point found for a pointer position.
struct SnapResult {
    Point point;     // world coordinates
    SnapKind kind;
    double distance; // world units from the pointer
};

// Element vertices and edges offered to snapping.
struct ProjectSnapGeometry {
    std::vector<Point> points;
    std::vector<std::pair<Point, Point>> segments;
};
// Vertices and edges (closing edge included, pairs touching a gap skipped) of the elements of a
// plan in list order, without the ignored element, the openings bridge, polylines and empty
// geometries.
ProjectSnapGeometry get_all_project_geometry_points_and_segments(const Project& project,
                                                                 const QString& plan_id,
                                                                 const QString& ignore_id = {});

inline constexpr std::size_t MAX_CROSSING_LINES = 64;

// The crossing point of two segments, or no value when they do not meet or are parallel. Two
// segments with a common end point meet exactly there, and *at_ends tells so.
std::optional<Point> segment_crossing(Point a, Point b, Point c, Point d, bool* at_ends = nullptr);

// The reference search: every candidate in order, the strictly nearer one replacing the best;
// the drawing lines are the DXF records followed by `lines` (each as a DXF line). Then, with
// snap_to_angles, the crossings of two drawing lines within the threshold, in the order of
// their pairs ("intersection", or "endpoint" where two lines share an end): a crossing is a
// corner, so it beats a point on a line however near, and a nearer end point or vertex beats
// it. Crossings are only looked for while at most MAX_CROSSING_LINES drawing lines lie within
// the threshold: denser than that (a zoomed-out dense sheet) they cannot be told apart on
// screen, and pairing them all would cost every motion. Element edges only when nothing so far
// lies within the
// threshold; accepted strictly below snap_threshold_pixels / zoom.
std::optional<SnapResult> snap_linear_scan(const std::vector<DxfRecord>& dxf,
                                           const LineSegments& lines, const Project& project,
                                           const QString& plan_id, Point world, double zoom,
                                           const SnapSettings& settings,
                                           const QString& ignore_id = {});
std::optional<SnapResult> snap_linear_scan(const std::vector<DxfRecord>& dxf,
                                           const Project& project, const QString& plan_id,
                                           Point world, double zoom, const SnapSettings& settings,
                                           const QString& ignore_id = {});

// Grid over the snap candidates of one sheet. The DXF part and the element part are rebuilt
// separately: a DXF is loaded rarely and is large, elements change often and are few.
// Not thread-safe: a query marks visited candidates in the index.
class SnapIndex {
public:
    SnapIndex();
    ~SnapIndex();
    SnapIndex(SnapIndex&&) noexcept;
    SnapIndex& operator=(SnapIndex&&) noexcept;

    // Indexes the drawing: the DXF records and a PDF sheet's line work (after either is
    // loaded or cleared).
    void set_dxf(const std::vector<DxfRecord>& dxf, const LineSegments& lines = {});
    // Indexes the elements of a plan (after any element of the sheet is added, moved or edited).
    void set_elements(const Project& project, const QString& plan_id);
    // Both at once.
    void rebuild(const std::vector<DxfRecord>& dxf, const Project& project,
                 const QString& plan_id, const LineSegments& lines = {});
    // True while the plan's elements are those last indexed (compares a fingerprint, cheap).
    bool elements_current(const Project& project, const QString& plan_id) const;
    // The snap point for a world position, as snap_linear_scan would find it.
    std::optional<SnapResult> query(Point world, double zoom, const SnapSettings& settings,
                                    const QString& ignore_id = {});
    // Number of candidates held (points and segments).
    std::size_t candidate_count() const;

    struct Part;

private:
    std::unique_ptr<Part> dxf_;
    std::unique_ptr<Part> elements_;
    QHash<QString, std::int32_t> owner_of_; // element id -> owner number in elements_
    std::uint64_t fingerprint_ = 0;
    QString plan_id_;
    std::vector<std::uint32_t> close_lines_; // per query: drawing lines near the pointer
};

// Fingerprint of what the snap candidates of a plan depend on.
std::uint64_t snap_elements_fingerprint(const Project& project, const QString& plan_id);

} // namespace veltrac
