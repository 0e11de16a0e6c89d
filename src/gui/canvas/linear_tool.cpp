/*
 * Builds an open line from presses, keeping its points in the canvas's shared DrawingState so that
 * each press or pointer move can redraw the preview from them. In dimension mode the second point
 * finishes the line; otherwise it grows until a double click or Return. Finishing locks the
 * preview and hands the canvas a copy of the points. The lock and the points stay in the state
 * until the drawing is cancelled or exit_linear_mode puts the canvas back in rectangle mode.
 */
#include "linear_tool.h"

#include "angle_lock.h"
#include "canvas_rules.h"
#include "canvas/drawing_state.h"
#include "number_format.h"
#include "shared_calls.h"
#include "canvas_host.h"
#include "sidebar.h"

#include <cmath>

namespace veltrac {

void LinearTool::on_click(Point world)
{
    DrawingState& s = st();
    canvas_.set_cursor_name(QStringLiteral("pencil"));
    // A snap point wins over the angle lock; without one, the press goes through the lock, which
    // is given the points placed so far.
    s.temp_points.push_back(
        s.snap_point.value_or(angle_locked_point(world, s.temp_points, s.angle_lock)));
    if (canvas_.draw_mode() == QLatin1String("dimension") && s.temp_points.size() == 2)
        _finish_linear();
    else
        update_preview_line();
}

bool LinearTool::on_double_click(Point)
{
    _finish_linear();
    return true;
}

bool LinearTool::on_motion(Point world)
{
    if (st().temp_points.empty())
        return false;
    canvas_.set_cursor_name(QStringLiteral("pencil"));
    update_preview_line(angle_locked_point(world, st().temp_points, st().angle_lock));
    return true;
}

bool LinearTool::cancel_current_drawing()
{
    // A locked preview counts as a drawing in progress, so a finished line that still waits for
    // its outcome can be cancelled too.
    if (st().temp_points.empty() && !st().preview_locked)
        return false;
    canvas_.cancel_construction();
    return true;
}

void LinearTool::update_preview_line(std::optional<Point> pointer)
{
    DrawingState& s = st();
    // After the finish the preview stays as last drawn; going on would delete it and draw it anew
    // with every move.
    if (s.preview_locked)
        return;
    canvas_.delete_tag(QStringLiteral("preview"));
    const auto& pts = s.temp_points;
    if (pts.empty())
        return;
    const Plan* plan = canvas_.plan();
    // Without a plan the scale is zero: lengths then read as zero, while the angle is still right.
    const double scale = plan ? plan->scale_m_per_pixel : 0.0;
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    auto text = [&](Point world, const QString& t) {
        const Point at = canvas_.world_to_screen(world.x, world.y);
        canvas_.draw_text_with_stroke(at.x, at.y, t, font, QColor(QStringLiteral("orange")),
                                      Qt::white, 1,
                                      {QStringLiteral("preview"),
                                       QStringLiteral("preview_line_length")});
    };
    if (pts.size() >= 2)
        canvas_.add_shape(PointList(pts.begin(), pts.end()), false, Qt::red, 2, true,
                          {QStringLiteral("preview"), QStringLiteral("preview_line_main")});
    if (pointer) {
        const Point a = pts.back();
        canvas_.add_shape({a, *pointer}, false, Qt::red, 2, true,
                          {QStringLiteral("preview"), QStringLiteral("preview_line_cursor")});
        const double dx = pointer->x - a.x, dy = pointer->y - a.y;
        // The angle is taken from the horizontal without its sign, from 0 to 180 degrees: dx 5
        // with dy 5 or -5 reads 45.0, and dx -5 with dy 0 reads 180.0.
        const double angle = std::abs(std::atan2(dy, dx) * 180.0 / M_PI);
        text({(a.x + pointer->x) / 2, (a.y + pointer->y) / 2},
             format_length_m(std::hypot(dx, dy) * scale) + QLatin1Char('\n')
                 + format_fixed(angle, 1) + QStringLiteral("°"));
    }
    // The total covers the placed points only, not the piece out to the pointer. It sits midway
    // between the first and last point, which may be off the line: for (0,0), (30,0), (30,40) it
    // is drawn at (15,20).
    if (pts.size() >= 2) {
        const PointList list(pts.begin(), pts.end());
        text({(pts.front().x + pts.back().x) / 2, (pts.front().y + pts.back().y) / 2},
             format_length_m(shared::polyline_length_m(list, scale)));
    }
}

void LinearTool::_finish_linear()
{
    DrawingState& s = st();
    // With a single point the call does nothing and the drawing goes on.
    if (s.temp_points.size() < 2)
        return;
    // Locked before the hand-over, so that pointer moves arriving while the canvas deals with the
    // line leave the preview alone.
    s.preview_locked = true;
    canvas_.set_cursor_name(QString());
    const PointList points(s.temp_points.begin(), s.temp_points.end());
    canvas_.on_linear_created(points, canvas_.draw_mode() == QLatin1String("dimension")
                                           ? QStringLiteral("dimension")
                                           : QStringLiteral("thermal"));
}

void LinearTool::exit_linear_mode()
{
    DrawingState& s = st();
    s.draw_mode = QStringLiteral("rectangle");
    // Without this the next line would show no preview, as update_preview_line returns at once
    // while the lock is set.
    s.preview_locked = false;
    canvas_.clear_previews();
    s.temp_points.clear();
    canvas_.set_cursor_name(QString());
    canvas_.set_draw_mode(QStringLiteral("rectangle"));
}

} // namespace veltrac
