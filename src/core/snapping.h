#pragma once
// Snapping of the pointer to the drawing of one sheet: DXF end points, vertices and lines, and
// the vertices and edges of the sheet's elements. SnapIndex answers the per-motion query from a
// uniform grid and returns exactly what the plain scan (snap_linear_scan) returns, ties
// included; the canvas rebuilds it only when the sheet's candidates change.

#include "models.h"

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
    enum class Type { Line, Polyline, Curve };
    Type type = Type::Line;
    std::vector<Point> points;
    bool closed = false;                 // drawn with the edge from the last point to the first
    std::int32_t layer = 0;              // index in the drawing's layer list
    std::vector<std::uint32_t> corners;  // Curve: indices of its vertices, in order
};

enum class SnapKind { Endpoint, Vertex, DxfSegment, ProjectPoint, ProjectSegment };
// "endpoint", "vertex", "dxf_segment", "project_point" or "project_segment".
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

// The reference search: every candidate in order, the strictly nearer one replacing the best;
// element edges only when nothing so far lies within the threshold; accepted strictly below
// snap_threshold_pixels / zoom.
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

    // Indexes the DXF records (after a DXF is loaded or cleared).
    void set_dxf(const std::vector<DxfRecord>& dxf);
    // Indexes the elements of a plan (after any element of the sheet is added, moved or edited).
    void set_elements(const Project& project, const QString& plan_id);
    // Both at once.
    void rebuild(const std::vector<DxfRecord>& dxf, const Project& project,
                 const QString& plan_id);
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
};

// Fingerprint of what the snap candidates of a plan depend on.
std::uint64_t snap_elements_fingerprint(const Project& project, const QString& plan_id);

} // namespace veltrac
