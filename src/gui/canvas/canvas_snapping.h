#pragma once
// The snap of one canvas: the search over the sheet's elements and line work (its index kept
// by the shared snapping module), the green indicator at the point found, and dropping it when
// it no longer says where the pointer is.

#include "dxf_reader.h"
#include "models.h"

#include <memory>

namespace veltrac {

class CanvasView;
namespace shared {
class Snapper;
}

class CanvasSnapping {
public:
    explicit CanvasSnapping(CanvasView& canvas);
    ~CanvasSnapping();
    CanvasSnapping(const CanvasSnapping&) = delete;
    CanvasSnapping& operator=(const CanvasSnapping&) = delete;

    // Looks for a snap near a world point and shows it; the drawing state keeps the point.
    void snap_to_all(double wx, double wy, const Surface* ignore_element = nullptr);
    // Shows the snap indicator at a world point (the snap search does this itself).
    void show_snap_point(Point world, const QString& type);
    // Drops the snap point, its copies and the indicator.
    void clear_snap_state();
    // Drops the snap indicator of the pointer's last position, which no longer says where the
    // pointer is once it left the canvas or a box covers it; the next move shows it again.
    void clear_pointer_marks();
    // The options of the search, from the sidebar's switches and the settings.
    void set_snap_to_angles(bool value);
    void set_snap_to_segments(bool value);
    void set_snap_threshold(int pixels);
    // The sheet's line work changed: the search indexes the new lines.
    void line_work_changed(DxfRecords dxf, const LineSegments& pdf_lines);

private:
    CanvasView& canvas_;
    std::unique_ptr<shared::Snapper> snapper_;
};

} // namespace veltrac
