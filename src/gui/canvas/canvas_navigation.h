#pragma once
// Where one canvas looks: pans by whole pixels that scroll what is drawn, wheel zoom steps with
// one full redraw after a burst, and the fit to what the sheet shows (kept up while the widget
// gets its size, until the user zooms or pans). The transform itself is the view's.

#include "canvas_rules.h"

#include <QPointF>
#include <QTimer>

#include <utility>

namespace veltrac {

class CanvasView;

class CanvasNavigation {
public:
    explicit CanvasNavigation(CanvasView& canvas);

    void pan_by(double dx, double dy);
    // One wheel step towards the pointer (widget pixels); nothing on the home canvas.
    void wheel_step(bool up, QPointF pointer);
    bool zoom_pending() const { return zoom_job_.isActive(); }

    // Fits the view to what the sheet shows: the raster, else the drawn DXF lines and the
    // elements of the sheet. Nothing on the home canvas, an empty sheet or a widget not laid out.
    bool fit_to_sheet(); // true when it fitted and redrew
    // Fits now and again whenever the widget is resized, until the user zooms or pans: a new
    // sheet gets its real size only once the window has laid it out, later on a loaded machine.
    void fit_until_view_changed();
    bool fit_pending() const { return fit_pending_; }
    // The user set the view: resizes no longer fit.
    void stop_fitting() { fit_pending_ = false; }
    // True once after pans that scrolled pixels instead of repainting.
    bool take_scrolled() { return std::exchange(scrolled_since_repaint_, false); }

    double min_zoom = MIN_ZOOM;
    double max_zoom = MAX_ZOOM;

private:
    CanvasView& canvas_;
    bool fit_pending_ = false;
    bool scrolled_since_repaint_ = false;
    QTimer zoom_job_;
};

} // namespace veltrac
