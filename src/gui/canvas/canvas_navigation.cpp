#include "canvas/canvas_navigation.h"

#include "canvas/canvas_labels.h"
#include "canvas/sheet_background.h"
#include "canvas_view.h"

#include <QCoreApplication>
#include <QGraphicsScene>

#include <algorithm>
#include <cmath>

namespace veltrac {

CanvasNavigation::CanvasNavigation(CanvasView& canvas) : canvas_(canvas)
{
    zoom_job_.setSingleShot(true);
    zoom_job_.setInterval(50);
    QObject::connect(&zoom_job_, &QTimer::timeout, &canvas_, [this] {
        canvas_.redraw_all();
        canvas_.labels().draw_scale_bar();
    });
}

void CanvasNavigation::pan_by(double dx, double dy)
{
    ViewTransform v = canvas_.view();
    v.offset_x += dx;
    v.offset_y += dy;
    const int ix = int(dx), iy = int(dy);
    // A pan of a shown sheet by whole pixels moves what is drawn and paints the strips it
    // uncovers; anything else repaints the view.
    if (!canvas_.isVisible() || ix != dx || iy != dy || (ix == 0 && iy == 0)
        || std::abs(ix) >= canvas_.width() || std::abs(iy) >= canvas_.height()) {
        canvas_.set_view(v);
        return;
    }
    QGraphicsScene* scene = canvas_.canvas_scene();
    QWidget* viewport = canvas_.viewport();
    const QList<QRect> fixed_before = canvas_.screen_fixed_rects();
    // Changes made before the pan reach the viewport first; taken in the pass below, they
    // would be lost and the scroll would move stale pixels.
    QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
    canvas_.setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    // The scale bar depends on the zoom only: it stays, carried and repainted as the other
    // items fixed on the screen.
    canvas_.scroll_view(v);
    // The scene's pass over what moved runs now, while this view takes no updates from it.
    QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
    canvas_.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    viewport->scroll(ix, iy);
    // Items fixed on the screen moved with the pixels: painted again where they were carried
    // and where they are.
    for (const QRect& r : fixed_before)
        viewport->update(r.translated(ix, iy));
    for (const QRect& r : canvas_.screen_fixed_rects())
        viewport->update(r);
    scrolled_since_repaint_ = true;
}

void CanvasNavigation::wheel_step(bool up, QPointF pointer)
{
    if (canvas_.is_home())
        return;
    const auto next = wheel_zoom_step(canvas_.view(), up, {pointer.x(), pointer.y()}, min_zoom,
                                      max_zoom);
    if (!next)
        return;
    canvas_.set_view(*next);
    zoom_job_.start(); // restarts: one full redraw 50 ms after the last step of a burst
}

void CanvasNavigation::fit_until_view_changed()
{
    fit_pending_ = true;
    fit_to_sheet();
}

bool CanvasNavigation::fit_to_sheet()
{
    if (canvas_.is_home())
        return false;
    SheetBackground& background = canvas_.background();
    if (background.has_raster()) {
        return background.fit_image_to_canvas();
    }
    const QRectF box = background.extents(); // the lines on shown layers
    bool any = box.width() > 0 || box.height() > 0;
    double x0 = box.left(), y0 = box.top(), x1 = box.right(), y1 = box.bottom();
    for (const Surface& s : canvas_.project().surfaces) {
        if (!s.geometry || s.geometry->source != canvas_.plan_id())
            continue;
        for (const Point& q : s.geometry->solid_points()) {
            if (!any) {
                x0 = x1 = q.x;
                y0 = y1 = q.y;
                any = true;
            }
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
    }
    if (!any)
        return false;
    const auto v = fit_view_to_box(canvas_.width(), canvas_.height(), x0, y0, x1, y1);
    if (!v)
        return false;
    // A drawing in metres or in millimetres may need a zoom beyond the raster's limits.
    min_zoom = std::min(MIN_ZOOM, v->zoom / 4);
    max_zoom = std::max(MAX_ZOOM, v->zoom * 400);
    if (Plan* p = canvas_.plan()) {
        p->zoom = v->zoom;
        p->offset_x = v->offset_x;
        p->offset_y = v->offset_y;
    }
    canvas_.redraw_all();
    canvas_.labels().draw_scale_bar();
    return true;
}

} // namespace veltrac
