#pragma once
// Thermal-bridge and dimension modes: points collected by presses, a dashed preview with the
// live segment length, angle and total, handed over when finished.

#include "canvas_tool.h"

#include <optional>

namespace veltrac {

class LinearTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    void on_click(Point world) override;
    bool on_double_click(Point world) override;
    bool on_motion(Point world) override;
    bool cancel_current_drawing() override;
    // Return finishes the line as a double click does.
    void on_return_key() override { _finish_linear(); }

    void update_preview_line(std::optional<Point> pointer = std::nullopt);
    void _finish_linear();
    void exit_linear_mode();
};

} // namespace veltrac
