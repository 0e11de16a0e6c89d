/*
 * Turns a pointer position in world coordinates into a snap. Each search wipes the last result
 * from the shared DrawingState, asks the Snapper, and on a hit stores the point and draws its
 * green marker. The marker carries the "snap" tag and its id sits in the state, so a new marker
 * replaces the old one. The search index is refreshed separately when the line work changes, while
 * the option setters only write the state that the next search reads.
 */
#include "canvas/canvas_snapping.h"

#include "canvas/canvas_tools.h"
#include "canvas/drawing_state.h"
#include "canvas/polygon_tool.h"
#include "canvas/shared_calls.h"
#include "canvas_view.h"

namespace veltrac {

CanvasSnapping::CanvasSnapping(CanvasView& canvas)
    : canvas_(canvas), snapper_(std::make_unique<shared::Snapper>())
{
}

CanvasSnapping::~CanvasSnapping() = default;

void CanvasSnapping::line_work_changed(DxfRecords dxf, const LineSegments& pdf_lines)
{
    snapper_->dxf_changed(std::move(dxf), pdf_lines);
}

void CanvasSnapping::snap_to_all(double wx, double wy, const Surface* ignore_element)
{
    if (canvas_.is_home())
        return;
    DrawingState& state = canvas_.state();
    // The old result goes before the search, so a miss leaves no stale point for the next press to
    // lock.
    canvas_.delete_tag(QStringLiteral("snap"));
    state.snap_line_id.reset();
    state.snap_point.reset();
    state.snap_type.clear();
    const auto snap = snapper_->find(canvas_.project(), canvas_.plan_id(), {wx, wy},
                                     canvas_.view().zoom, state.snap_to_angles,
                                     state.snap_to_segments, int(state.snap_threshold_pixels),
                                     ignore_element ? ignore_element->id : QString());
    if (!snap)
        return;
    show_snap_point(snap->point, snap->type);
    // Needs at least one placed vertex; the preview then ends at the snapped point instead of the
    // raw pointer position.
    if (state.draw_mode == QLatin1String("polygon") && !state.temp_points.empty())
        canvas_.tools().polygon().update_polygon_preview(snap->point.x, snap->point.y);
}

void CanvasSnapping::show_snap_point(Point world, const QString& type)
{
    DrawingState& state = canvas_.state();
    canvas_.delete_tag(QStringLiteral("snap"));
    state.snap_point = world;
    state.snap_type = type;
    state.snap_line_id = canvas_.tools().add_marker(world, false, 4, Qt::green, Qt::green, 2,
                                                    {QStringLiteral("snap")});
}

void CanvasSnapping::clear_snap_state()
{
    DrawingState& state = canvas_.state();
    canvas_.delete_tag(QStringLiteral("snap"));
    // Goes further than clear_pointer_marks: the point locked by the last press and the last valid
    // one are dropped too.
    state.snap_point.reset();
    state.snap_locked.reset();
    state.last_valid_snap_point.reset();
    if (state.snap_line_id)
        canvas_.delete_item(*state.snap_line_id);
    state.snap_line_id.reset();
}

void CanvasSnapping::clear_pointer_marks()
{
    DrawingState& state = canvas_.state();
    if (!state.snap_line_id && !state.snap_point)
        return;
    canvas_.delete_tag(QStringLiteral("snap"));
    state.snap_line_id.reset();
    state.snap_point.reset();
    state.snap_type.clear();
}

void CanvasSnapping::set_snap_to_angles(bool value) { canvas_.state().snap_to_angles = value; }
void CanvasSnapping::set_snap_to_segments(bool value) { canvas_.state().snap_to_segments = value; }
void CanvasSnapping::set_snap_threshold(int pixels)
{
    canvas_.state().snap_threshold_pixels = pixels;
}

} // namespace veltrac
