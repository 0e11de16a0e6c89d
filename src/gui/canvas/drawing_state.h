#pragma once
// What the drawing tools of one canvas share while the user draws or edits: the current mode,
// the shape under construction, the vertex being dragged, the right-button pan and the snap.
// Owned by the CanvasView; the tools read and write it.

#include "models.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

struct DrawingState {
    QString draw_mode = QStringLiteral("rectangle");
    std::optional<double> start_x, start_y;
    std::optional<CanvasItemId> current_shape;
    bool drawing_started = false;
    std::vector<Point> temp_points;
    std::vector<CanvasItemId> construction_points;
    std::optional<CanvasItemId> preview_line_id, preview_close_line_id;
    bool preview_locked = false;
    std::vector<std::pair<CanvasItemId, int>> editing_points; // (handle, vertex index)
    std::optional<int> dragging_point_index;
    std::optional<Point> drag_start_point;
    std::optional<QString> dragging_element; // surface id
    double drag_start_x = 0, drag_start_y = 0;
    bool is_dragging = false;
    std::optional<QPointF> pan_start;
    std::optional<QPointF> right_click_start;
    bool right_click_dragged = false;
    double right_click_world_x = 0, right_click_world_y = 0;
    std::optional<QString> current_element; // surface id under the pointer
    std::vector<Point> calibration_points;
    std::vector<CanvasItemId> calibration_marks;
    std::optional<Point> calibration_start;
    std::optional<CanvasItemId> calibration_line, calibration_preview_point,
        calibration_preview_line;

    // Snapping
    bool snap_to_angles = true;
    bool snap_to_segments = true;
    double snap_threshold_pixels = 10;
    std::optional<Point> snap_point;
    QString snap_type;
    std::optional<Point> snap_locked;
    std::optional<Point> last_valid_snap_point;
    std::optional<CanvasItemId> snap_line_id;
    bool angle_lock = false; // Shift held at the last pointer event
};

} // namespace veltrac
