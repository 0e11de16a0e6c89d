/*
 * Turns two press-and-release pairs into the scale of a sheet. A press notes that a point is being
 * set, the release adds it to the drawing state, and between the two points each motion redraws a
 * preview from the first. The second point leads straight to the distance question, whose answer
 * sets the metres per pixel. The points and marks live in the shared DrawingState, so every way
 * out has to clear them through delete_calibration().
 */
#include "calibration_tool.h"

#include "canvas_host.h"
#include "canvas/drawing_state.h"
#include "i18n.h"
#include "number_format.h"
#include "prompter.h"
#include "shared_calls.h"

#include <cmath>

namespace veltrac {

namespace {
const QStringList CALIBRATION = {QStringLiteral("calibration")};
}

void CalibrationTool::on_click(Point world)
{
    DrawingState& s = st();
    // The current snap point wins over a locked one; the raw position serves when neither is set.
    const Point at = s.snap_point.value_or(s.snap_locked.value_or(world));
    canvas_.set_cursor_name(QStringLiteral("bottom_tee"));
    s.calibration_start = at;
}

void CalibrationTool::on_release(Point world)
{
    DrawingState& s = st();
    const Point at = s.snap_locked.value_or(world);
    s.snap_locked.reset();
    _handle_calibration_release(at.x, at.y);
    canvas_.set_cursor_name(QString());
}

bool CalibrationTool::on_motion(Point world)
{
    if (st().calibration_points.size() != 1)
        return false;
    canvas_.set_cursor_name(QStringLiteral("bottom_tee"));
    _update_calibration_preview(world.x, world.y);
    return true;
}

bool CalibrationTool::cancel_current_drawing()
{
    _cancel_calibration();
    return true;
}

void CalibrationTool::_handle_calibration_release(double x, double y)
{
    DrawingState& s = st();
    // A release without a press of this tool adds no point. Only the presence of the start counts
    // here, as the release brings its own position.
    if (!s.calibration_start)
        return;
    s.calibration_start.reset();
    s.calibration_points.push_back({x, y});
    s.calibration_marks.push_back(
        canvas_.add_marker({x, y}, false, 4, Qt::blue, Qt::blue, 0, CALIBRATION));
    canvas_.forget_item(s.calibration_preview_point);
    canvas_.forget_item(s.calibration_preview_line);
    if (s.calibration_points.size() == 2) {
        s.calibration_line = canvas_.add_shape({s.calibration_points[0], s.calibration_points[1]},
                                               false, Qt::blue, 2, true, CALIBRATION);
        canvas_.set_cursor_name(QString());
        _finish_calibration();
    }
}

void CalibrationTool::_update_calibration_preview(double x, double y)
{
    DrawingState& s = st();
    // The old preview goes before the points are checked, so none is left behind when there is no
    // first point.
    canvas_.forget_item(s.calibration_preview_point);
    canvas_.forget_item(s.calibration_preview_line);
    if (s.calibration_points.empty())
        return;
    s.calibration_preview_point =
        canvas_.add_marker({x, y}, false, 4, Qt::blue, QColor(), 2, CALIBRATION, 100, true);
    s.calibration_preview_line = canvas_.add_shape({s.calibration_points[0], Point{x, y}}, false,
                                                   Qt::blue, 2, true, CALIBRATION);
}

void CalibrationTool::delete_calibration()
{
    DrawingState& s = st();
    canvas_.delete_tag(QStringLiteral("calibration"));
    s.calibration_marks.clear();
    s.calibration_line.reset();
    s.calibration_preview_point.reset();
    s.calibration_preview_line.reset();
    s.calibration_points.clear();
    s.calibration_start.reset();
}

void CalibrationTool::_finish_calibration()
{
    DrawingState& s = st();
    const Point a = s.calibration_points[0], b = s.calibration_points[1];
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    Prompter& prompter = canvas_.prompter();
    const QString lang = canvas_.app().language();
    const QString title = tr(lang, QStringLiteral("calibration_title"));
    // Refusing distances below 1 also keeps the division by d away from zero. The mode stays on in
    // this case.
    if (d < 1) {
        prompter.warn(canvas_.dialog_parent(), title,
                      tr(lang, QStringLiteral("calibration_too_close")));
        // Both points are discarded; the next two presses make a new pair.
        delete_calibration();
        return;
    }
    const auto answer = prompter.ask_text(canvas_.dialog_parent(), title,
                                          tr(lang, QStringLiteral("calibration_distance")), QString());
    double metres = 0;
    const bool valid = answer && parse_user_number(*answer, &metres) && metres > 0;
    if (valid) {
        // Points 200 apart and an answer of 5 give 0.025 metres per pixel. The scale must be set
        // before the measures are recomputed from it.
        if (Plan* plan = canvas_.plan())
            plan->scale_m_per_pixel = metres / d;
        shared::recompute_plan_measures(canvas_.project(), canvas_.plan_id());
        // Records the step once the measures follow the new scale.
        canvas_.plan_calibrated();
    }
    // Reached with or without a valid answer: a dismissed question, unreadable text or a distance
    // of zero leaves the scale alone but still ends the mode.
    delete_calibration();
    canvas_.set_draw_mode(QStringLiteral("rectangle"));
    canvas_.redraw_all();
    canvas_.draw_scale_bar();
    if (valid)
        canvas_.refresh_sidebar();
}

void CalibrationTool::_cancel_calibration()
{
    delete_calibration();
    canvas_.set_draw_mode(QStringLiteral("rectangle"));
    canvas_.set_cursor_name(QString());
    canvas_.redraw_all();
}

} // namespace veltrac
