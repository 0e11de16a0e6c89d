#pragma once
// The window's calls into a plan canvas for operations the canvas may not offer yet. Each call
// is made when CanvasView has the operation and falls back to a redraw (or nothing) otherwise,
// so the window builds against every stage of the canvas; once the canvas has them all these
// become plain member calls.

#include <QString>

namespace veltrac::canvas_calls {

template <typename C>
void load_background(C& c)
{
    if constexpr (requires { c.load_image(); })
        c.load_image();
    else
        c.redraw_all();
}

template <typename C>
void fit_to_window(C& c)
{
    if constexpr (requires { c._fit_image_to_canvas(); })
        c._fit_image_to_canvas();
}

template <typename C>
void rotate_90_ccw(C& c)
{
    if constexpr (requires { c.rotate_90_ccw(); })
        c.rotate_90_ccw();
}

template <typename C>
void mirror_vertical(C& c)
{
    if constexpr (requires { c.mirror_surfaces_vertical(); })
        c.mirror_surfaces_vertical();
}

template <typename C>
void update_openings_bridge(C& c)
{
    if constexpr (requires { c.update_openings_thermal_bridge(); })
        c.update_openings_thermal_bridge();
}

template <typename C>
void cancel_current_drawing(C& c)
{
    if constexpr (requires { c._cancel_current_drawing(); })
        c._cancel_current_drawing();
}

template <typename C>
void hand_snap_settings(C& c, bool angles, bool segments, int threshold_px)
{
    if constexpr (requires { c.set_snap_to_angles(angles); })
        c.set_snap_to_angles(angles);
    if constexpr (requires { c.set_snap_to_segments(segments); })
        c.set_snap_to_segments(segments);
    if constexpr (requires { c.set_snap_threshold(threshold_px); })
        c.set_snap_threshold(threshold_px);
}

// Drops the snapping marks of a canvas that was not shown.
template <typename C>
void clear_snap_state(C& c)
{
    if constexpr (requires { c.clear_snap_state(); })
        c.clear_snap_state();
    else if constexpr (requires { c.delete_tag(QString()); })
        c.delete_tag(QStringLiteral("snap"));
}

} // namespace veltrac::canvas_calls
