#pragma once
// Calibration mode: two points (each taken at the release) and their real distance set the
// sheet's scale; every measure of the sheet follows.

#include "canvas_tool.h"

namespace veltrac {

class CalibrationTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    void on_click(Point world) override;
    void on_release(Point world) override;
    bool on_motion(Point world) override;
    bool cancel_current_drawing() override;

    void _handle_calibration_release(double x, double y);
    void _update_calibration_preview(double x, double y);
    void _finish_calibration();
    void _cancel_calibration();
    // Deletes the calibration marks and lines and forgets the points.
    void delete_calibration();
};

} // namespace veltrac
