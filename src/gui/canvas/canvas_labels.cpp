/*
 * Draws measurement labels, the element dialog's preview, dimension lines and the scale bar as
 * canvas items. Lengths and areas both go through add_overlay_labels, which puts them on the item
 * found for a persistent element or, for a preview, on a fresh item known by its tags alone. The
 * preview shape is rebuilt from preview_data_, so the geometry is stored before draw_preview runs
 * and the labels are added after it. The scale bar is made of screen items and is built anew when
 * the sheet allows one.
 */
#include "canvas/canvas_labels.h"

#include "canvas/shared_calls.h"
#include "canvas_rules.h"
#include "canvas_view.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>

#include <algorithm>

namespace veltrac {

// Leaves the transient labels alone: their ids are not stored, so they go by tag in clear_previews
// or at the next draw_preview.
void CanvasLabels::forget_preview()
{
    preview_data_.reset();
    canvas_.forget_item(preview_id_);
}

void CanvasLabels::clear_previews()
{
    for (const char* tag : {"preview", "preview_polygon", "preview_overlay"})
        canvas_.delete_tag(QString::fromLatin1(tag));
    // The shape behind preview_id_ carries the preview tag and has just been deleted with it, so
    // its id must not be kept.
    DrawingState& st = canvas_.state();
    for (auto* id : {&st.preview_line_id, &st.preview_close_line_id, &preview_id_})
        canvas_.forget_item(*id);
    preview_data_.reset();
}

void CanvasLabels::draw_scale_bar()
{
    if (canvas_.is_home())
        return;
    // The old bar goes before the plan and geometry checks, so a sheet that can have no bar keeps
    // no stale one.
    for (CanvasItemId id : scale_bar_ids_)
        canvas_.delete_item(id);
    scale_bar_ids_.clear();
    const Plan* p = canvas_.plan();
    if (!p)
        return;
    const auto g = scale_bar_geometry(p->scale_m_per_pixel, p->zoom, canvas_.height());
    if (!g)
        return;
    const QStringList tags = {QStringLiteral("ui"), QStringLiteral("scale")};
    // In the colour of the drawing's lines on a plate of the sheet's background, so that it
    // reads on a dark theme's sheet as on a light one, and over a raster of either.
    const QColor ink = canvas_.app().get_dxf_color();
    const QColor paper(canvas_.app().theme_value(QStringLiteral("home_bg")));
    QPen pen(ink, 1);
    pen.setCosmetic(true);
    auto line = [&](const ScreenLine& l) {
        auto* item = new QGraphicsLineItem(l.x1, l.y1, l.x2, l.y2);
        item->setPen(pen);
        scale_bar_ids_.push_back(canvas_.add_screen_item(item, tags));
    };
    // The bar has to be the first item added: the plate takes its z value from
    // scale_bar_ids_.front() below.
    line(g->bar);
    for (const auto& t : g->ticks)
        line(t);
    // Grows to cover both texts and the ticks. Text rectangles are local to their item, hence the
    // shift to its position.
    QRectF extent;
    auto text = [&](const QString& s, Point at, ScreenTextItem::Anchor anchor) {
        auto* item = new ScreenTextItem(s, QFont(), ink, anchor);
        item->setPos(at.x, at.y);
        extent |= item->boundingRect().translated(at.x, at.y);
        scale_bar_ids_.push_back(canvas_.add_screen_item(item, tags));
    };
    text(g->division_label, g->division_text, ScreenTextItem::Anchor::Center);
    text(g->length_label, g->length_text, ScreenTextItem::Anchor::West);
    for (const auto& t : g->ticks)
        extent |= QRectF(QPointF(t.x1, t.y1), QPointF(t.x2, t.y2)).normalized();
    QColor fill = paper.isValid() ? paper : QColor(Qt::white);
    fill.setAlphaF(0.8);
    auto* plate = new QGraphicsRectItem(extent.adjusted(-6, -4, 6, 4));
    plate->setPen(Qt::NoPen);
    plate->setBrush(fill);
    scale_bar_ids_.push_back(canvas_.add_screen_item(plate, tags));
    // New items go on top: the plate goes just under the bar, above what was there before it.
    plate->setZValue(canvas_.item(scale_bar_ids_.front())->zValue() - 0.5);
}

// The first id that resolves to an ElementItem wins; the cast passes over items of other kinds.
// The overlay ids come last, so a label-only item stands in just when the element's shape and
// label ids give none.
ElementItem* CanvasLabels::element_item_of(const Surface& surface) const
{
    if (!surface.geometry)
        return nullptr;
    auto find = [this](CanvasItemId id) { return dynamic_cast<ElementItem*>(canvas_.item(id)); };
    for (CanvasItemId id : surface.geometry->canvas_id)
        if (auto* e = find(id))
            return e;
    if (surface.geometry->label_id)
        if (auto* e = find(*surface.geometry->label_id))
            return e;
    for (CanvasItemId id : surface._overlay_ids)
        if (auto* e = find(id))
            return e;
    return nullptr;
}

ElementItem* CanvasLabels::new_label_item(const QStringList& tags)
{
    auto* e = new ElementItem(QString(), canvas_.view().zoom);
    canvas_.add_world_item(e, tags);
    return e;
}

// Looks the item up before the overlay ids are pruned, since the lookup may go through them. What
// it finds is kept, even a label-only item, so the calls below refill it instead of making a
// second one.
void CanvasLabels::draw_persistent_overlays(Surface& surface)
{
    if (!surface.geometry)
        return;
    ElementItem* e = element_item_of(surface);
    std::vector<CanvasItemId> keep;
    for (CanvasItemId id : surface._overlay_ids) {
        // Label-only items of earlier overlays go; the element's own item stays.
        QGraphicsItem* it = canvas_.item(id);
        // add_overlay_labels also records the id of the element's own item in _overlay_ids, so
        // deleting every listed id would take the element's drawing with it.
        if (it && it == e)
            keep.push_back(id);
        else
            canvas_.delete_item(id);
    }
    surface._overlay_ids = keep;
    if (e)
        e->clear_overlay_labels();
    if (surface.show_lengths)
        draw_segment_lengths(*surface.geometry, &surface);
    if (surface.show_area)
        draw_area_label(*surface.geometry, &surface);
    // Runs even when neither label is shown, since the hosts must also learn that labels have
    // gone.
    element_labels_changed(surface);
}

void CanvasLabels::add_overlay_labels(std::vector<ElementItem::Label> labels,
                                    Surface* persistent_for, const QStringList& transient_tags)
{
    // Kept by the element's own item, or by a label item of their own while transient.
    ElementItem* e = persistent_for ? element_item_of(*persistent_for) : nullptr;
    // With persistent_for set, the new item's id is recorded below and the next call for that
    // surface finds it again. Otherwise each call makes its own item: a preview with lengths and
    // area has two.
    if (!e)
        e = new_label_item(transient_tags);
    // The labels already there are passed back with the new ones, so that the area joins the
    // lengths instead of replacing them.
    std::vector<ElementItem::Label> all = e->labels();
    all.insert(all.end(), labels.begin(), labels.end());
    e->set_labels(std::move(all));
    if (persistent_for) {
        const auto id = e->data(ItemIdKey).toULongLong();
        auto& ids = persistent_for->_overlay_ids;
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
}

void CanvasLabels::draw_segment_lengths(const Geometry& geometry, Surface* persistent_for)
{
    const Plan* p = canvas_.plan();
    const auto segments = segment_length_labels(geometry, p ? p->scale_m_per_pixel : 0.0);
    if (segments.empty())
        return;
    const int style = ElementItem::styles(ElementItem::SegmentStyle);
    // An interior point is given for closed shapes only: an open polyline has no inside, and
    // without solid points there is nothing to take a centroid of.
    std::optional<QPointF> inside;
    if (geometry.type != QLatin1String("polyline") && !geometry.solid_points().empty()) {
        const Point c = geometry.get_centroid();
        inside = QPointF(c.x, c.y);
    }
    std::vector<ElementItem::Label> labels;
    for (const auto& l : segments) {
        ElementItem::Label label{QPointF(l.mid.x, l.mid.y), {}, l.text, style, true};
        label.role = ElementItem::Segment;
        label.segment = QLineF(l.a.x, l.a.y, l.b.x, l.b.y);
        label.inside = inside;
        labels.push_back(label);
    }
    add_overlay_labels(std::move(labels), persistent_for, {QStringLiteral("preview_overlay")});
}

void CanvasLabels::draw_area_label(const Geometry& geometry, Surface* persistent_for)
{
    const Plan* p = canvas_.plan();
    const auto text = area_label_text(geometry, p ? p->scale_m_per_pixel : 0.0);
    if (!text)
        return;
    const Point c = geometry.get_centroid();
    ElementItem::Label label{QPointF(c.x, c.y), QPointF(0, 16), *text,
                             ElementItem::styles(ElementItem::AreaStyle), true};
    label.role = ElementItem::Area;
    label.outside_style = ElementItem::styles(ElementItem::AreaOutsideStyle);
    add_overlay_labels({label},
                       persistent_for,
                       {QStringLiteral("preview"), QStringLiteral("preview_overlay")});
}

// The position comes in screen pixels but is stored in world coordinates, so the text stays on the
// same spot of the drawing when the view moves.
CanvasItemId CanvasLabels::draw_text_with_stroke(double x, double y, const QString& text,
                                               const QFont& font, const QColor& fill,
                                               const QColor& stroke_color, int stroke_radius,
                                               const QStringList& tags)
{
    auto* e = new ElementItem(QString(), canvas_.view().zoom);
    const Point w = canvas_.view().screen_to_world(x, y);
    e->set_labels({{QPointF(w.x, w.y), {}, text,
                    make_label_style(font, fill, stroke_color, stroke_radius), true}});
    return canvas_.add_world_item(e, tags);
}

CanvasItemId CanvasLabels::draw_text_with_stroke(double x, double y, const QString& text,
                                               const QStringList& tags)
{
    return draw_text_with_stroke(x, y, text, QFont(QStringLiteral("Arial"), 9),
                                 QColor(QStringLiteral("#444")), QColor(Qt::white), 1, tags);
}

// Only the points are compared: when they equal the selected element's, the call ends before
// preview_data_ or the drawn preview changes.
void CanvasLabels::preview_geometry(const Geometry& geometry, bool show_lengths, bool show_area)
{
    if (const Surface* s = canvas_.selection().selected_surface();
        s && s->geometry && s->geometry->points == geometry.points)
        return;
    canvas_.delete_tag(QStringLiteral("preview_overlay"));
    canvas_.delete_tag(QStringLiteral("preview_polygon"));
    preview_data_ = geometry;
    // draw_preview deletes everything tagged preview_overlay, so the labels have to follow it.
    draw_preview();
    if (show_lengths)
        draw_segment_lengths(geometry, nullptr);
    if (show_area)
        draw_area_label(geometry, nullptr);
}

void CanvasLabels::draw_preview()
{
    for (const char* tag : {"preview", "preview_polygon", "preview_overlay"})
        canvas_.delete_tag(QString::fromLatin1(tag));
    if (preview_id_)
        canvas_.delete_item(*preview_id_);
    preview_id_.reset();
    if (!preview_data_)
        return;
    QPolygonF pts;
    // Empty entries are skipped and the points on both sides become neighbours: A, gap, B gives
    // the line from A to B.
    for (const auto& p : preview_data_->points)
        if (p)
            pts << QPointF(p->x, p->y);
    if (pts.size() < 2)
        return;
    const bool polyline = preview_data_->type == QLatin1String("polyline");
    auto* item = new PreviewShapeItem(pts, !polyline, Qt::red, 2, true);
    QStringList tags = {QStringLiteral("preview")};
    if (!polyline)
        tags << QStringLiteral("preview_polygon");
    preview_id_ = canvas_.add_world_item(item, tags);
}

void CanvasLabels::draw_dimension(Dimension& dim)
{
    // Drops the ids only; the items they name are not deleted here. With fewer than two points the
    // list stays empty, otherwise it holds the line first and the label second.
    dim.canvas_ids.clear();
    PointList solid;
    double sx = 0, sy = 0;
    for (const auto& p : dim.geometry.points)
        if (p) {
            solid.push_back(p);
            sx += p->x;
            sy += p->y;
        }
    if (solid.size() < 2)
        return;
    dim.canvas_ids.push_back(canvas_.tools().add_shape(
        solid, false, QColor(QStringLiteral("orange")), 2, false, {QStringLiteral("dimension")}));
    // The label sits at the mean of the vertices, not halfway along the length: (0,0), (10,0),
    // (10,4) gives about (6.67, 1.33). draw_text_with_stroke expects screen pixels, hence the
    // conversion.
    const Point at = canvas_.view().world_to_screen(sx / solid.size(), sy / solid.size());
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    const CanvasItemId label = draw_text_with_stroke(at.x, at.y,
                                                     shared::dimension_label(dim.length, solid),
                                                     font, QColor(QStringLiteral("orange")),
                                                     Qt::white, 1, {QStringLiteral("dimension")});
    if (auto* e = dynamic_cast<ElementItem*>(canvas_.item(label)))
        e->set_hit_on_labels(true); // a right click on the length opens the dimension menu
    dim.canvas_ids.push_back(label);
}
} // namespace veltrac
