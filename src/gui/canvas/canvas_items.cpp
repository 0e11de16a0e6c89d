/*
 * Draws what a sheet shows: its raster, DXF lines and texts, the elements with their labels, and
 * preview shapes, markers and screen texts. Label texts are rendered into images once per style
 * and pixel ratio and kept in a cache that all elements share. When the shape or labels of an
 * element change, the scene is told first, then the data changes, then the bounds are recomputed,
 * which also drops what painting had kept. Painting keeps shapes scaled to device pixels and label
 * positions, so a pan reuses them. The static caches have no lock and belong to the GUI thread.
 */
#include "canvas_items.h"

#include "dxf_reader.h"
#include "label_layout.h"
#include "pdf_vectors.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <utility>
#include <deque>
#include <cmath>

namespace veltrac {

// Tiles a pattern of 4 by 2 pixels: 25 percent colours 2 of the 8, any other value 4 of the 8 as a
// checkerboard. A value of 100 is therefore not solid here; MarkerItem deals with it before
// calling.
QBrush stipple_brush(const QColor& color, int percent)
{
    static QHash<quint64, QBrush> cache;
    // The percentage takes the low 8 bits under the 32-bit colour, so it must stay below 256 for
    // the keys to remain distinct.
    const quint64 key = (quint64(color.rgba()) << 8) | quint64(percent);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage pattern(4, 2, QImage::Format_ARGB32_Premultiplied);
    pattern.fill(Qt::transparent);
    if (percent == 25) { // every fourth pixel, rows shifted by two
        pattern.setPixelColor(3, 0, color);
        pattern.setPixelColor(1, 1, color);
    } else { // every other pixel
        for (int x = 0; x < 4; ++x)
            pattern.setPixelColor(x, (x % 2), color);
    }
    QBrush brush(pattern);
    // Brushes are handed out by value, so emptying the cache does not touch those already in use.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, brush);
    return brush;
}

namespace {

// Device pixels per screen pixel: 1 on screen, other values when rendered at another size.
double device_scale(const QTransform& t, double zoom)
{
    // With a zoom of 2 and a transform that scales by 3 the result is 1.5, and pen widths and
    // labels, which are given in screen pixels, grow by that factor. Using hypot keeps the value
    // right under rotation.
    return zoom > 0 ? std::hypot(t.m11(), t.m12()) / zoom : 1.0;
}

// What of an item can show: its exposed part within the painter's device, in item coordinates.
// A scene rendered into an image reports the whole item as exposed.
QRectF visible_rect(QPainter* painter, const QStyleOptionGraphicsItem* option, const QRectF& all)
{
    QRectF r = option ? option->exposedRect : all;
    if (const QPaintDevice* dev = painter->device()) {
        QRectF device(0, 0, dev->width(), dev->height());
        if (painter->hasClipping())
            device &= painter->clipBoundingRect().isEmpty()
                ? device
                : painter->worldTransform().mapRect(painter->clipBoundingRect());
        bool invertible = false;
        const QTransform inv = painter->worldTransform().inverted(&invertible);
        // A transform that cannot be inverted leaves the rectangle uncut, which draws too much
        // rather than too little.
        if (invertible)
            r &= inv.mapRect(device);
    }
    return r;
}

void draw_label_image(QPainter* painter, const QPointF& centre, const QImage& img, double k)
{
    // The size counts in logical pixels: an image 90 pixels wide with a pixel ratio of 1.5 is 60
    // wide, then multiplied by k. Its corner is rounded to a whole position so that the text does
    // not blur between pixels.
    const QSizeF size = QSizeF(img.size()) / img.devicePixelRatio() * k;
    const QPointF top_left(std::round(centre.x() - size.width() / 2),
                           std::round(centre.y() - size.height() / 2));
    if (std::abs(k - 1.0) < 1e-9)
        painter->drawImage(top_left, img);
    else
        painter->drawImage(QRectF(top_left, size), img);
}

} // namespace

namespace {
std::deque<LabelStyle>& style_registry()
{
    // A deque, because push_back on it leaves references to existing elements valid; label_style()
    // hands such references out while new styles may still be added.
    static std::deque<LabelStyle> styles;
    return styles;
}
} // namespace

// Gives equal styles the same number, which is the index in the registry. Styles are only added,
// so a number stays valid for the whole run and can serve as a cache key.
int make_label_style(const QFont& font, const QColor& fill, const QColor& stroke,
                     int stroke_radius)
{
    static QHash<QString, int> ids;
    // Without a stroke colour the radius has no effect, so it is set to 0 and styles that differ
    // only there share one number.
    const int r = stroke.isValid() ? std::max(0, stroke_radius) : 0;
    const QString key = font.key() + QChar(0x1f) + QString::number(fill.rgba()) + QChar(0x1f)
        + QString::number(stroke.isValid() ? stroke.rgba() : 0u) + QChar(0x1f)
        + QString::number(r);
    auto it = ids.constFind(key);
    if (it != ids.constEnd())
        return *it;
    auto& reg = style_registry();
    reg.push_back(LabelStyle{font, fill, stroke, r});
    return *ids.insert(key, int(reg.size()) - 1);
}

const LabelStyle& label_style(int id)
{
    auto& reg = style_registry();
    // An empty registry first gets a plain black style, so that the clamp below has a valid range.
    // A number out of range then gives the nearest existing style instead of failing.
    if (reg.empty())
        make_label_style(QFont(), Qt::black, QColor(), 0);
    return reg[std::size_t(std::clamp(id, 0, int(reg.size()) - 1))];
}

// Returns the text drawn in the given style, rendering it at the first request. The reference
// points into the cache, and a later call may clear or move the entry: copy the image when another
// one is requested while it is in use, as update_bounds() does.
const QImage& label_image(const QString& text, int style_id, qreal dpr)
{
    // Keyed by style number and pixel ratio, then by text.
    static QHash<quint64, QHash<QString, QImage>> cache;
    static int entries = 0;
    const LabelStyle& style = label_style(style_id);
    // The pixel ratio is kept to two decimals in the low 16 bits, so 1.25 is stored as 125, with
    // the style number above it.
    const quint64 outer = (quint64(style_id) << 16) | quint64(std::lround(dpr * 100) & 0xffff);
    QHash<QString, QImage>& texts = cache[outer];
    auto it = texts.constFind(text);
    if (it != texts.constEnd())
        return *it;
    // Only the inner tables are emptied. Removing the outer entries would leave the reference
    // `texts`, used again below, without its table.
    if (entries > 50000) {
        for (auto& t : cache)
            t.clear();
        entries = 0;
    }
    ++entries;
    const QFontMetricsF fm(style.font);
    const int r = style.stroke.isValid() ? style.stroke_radius : 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // Room for the halo on both sides plus one spare pixel each: a width of 40.3 with radius 1
    // gives 41 + 2 + 2 = 45. The text starts at r + 1 to match.
    const QSizeF size(std::ceil(width) + 2 * r + 2,
                      std::ceil(fm.lineSpacing() * (lines.size() - 1) + fm.height()) + 2 * r + 2);
    QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setFont(style.font);
        for (int i = 0; i < lines.size(); ++i) {
            // Lines centred on each other.
            const QPointF base(r + 1 + (width - fm.horizontalAdvance(lines[i])) / 2,
                               r + 1 + fm.ascent() + i * fm.lineSpacing());
            // The halo goes first, so that the fill drawn after it covers its inner part and the
            // letters keep their shape.
            if (r > 0) {
                // The halo: the text in the stroke colour at the eight neighbouring offsets.
                p.setPen(style.stroke);
                for (int dx : {-r, 0, r})
                    for (int dy : {-r, 0, r})
                        if (dx != 0 || dy != 0)
                            p.drawText(base + QPointF(dx, dy), lines[i]);
            }
            p.setPen(style.fill);
            p.drawText(base, lines[i]);
        }
    }
    return *texts.insert(text, img);
}

// ---------------------------------------------------------------- ElementItem

ElementItem::ElementItem(QString surface_id, double zoom)
    : surface_id_(std::move(surface_id)), zoom_(zoom > 0 ? zoom : 1.0)
{
    setFlag(ItemUsesExtendedStyleOption, false);
}

int ElementItem::styles(Style style)
{
    // Built once, at the first call. The style's own value is the index, so the entries must stand
    // in the order of the Style enumeration.
    static const int table[StyleCount] = {
        [] {
            QFont f(QStringLiteral("Arial"), 10);
            f.setBold(true);
            return make_label_style(f, QColor(Qt::white), QColor(), 0);
        }(),
        make_label_style(QFont(QStringLiteral("Arial"), 9), QColor(QStringLiteral("#333")),
                         QColor(QStringLiteral("#ffffff")), 1),
        [] {
            QFont f(QStringLiteral("Arial"), 10);
            f.setItalic(true);
            return make_label_style(f, QColor(Qt::white), QColor(), 0);
        }(),
        [] {
            QFont f(QStringLiteral("Arial"), 10);
            f.setBold(true);
            return make_label_style(f, QColor(QStringLiteral("#222")), QColor(Qt::white), 1);
        }(),
        [] {
            QFont f(QStringLiteral("Arial"), 10);
            f.setItalic(true);
            return make_label_style(f, QColor(QStringLiteral("#222")), QColor(Qt::white), 1);
        }(),
    };
    return table[std::clamp(int(style), 0, int(StyleCount) - 1)];
}

// Moves the item under the holder and remembers its parent, or with null puts it back. The
// remembered parent is also the mark for being parked, so the item needs a parent beforehand;
// parking twice or releasing an item that is not parked moves nothing.
void ElementItem::set_parked(QGraphicsItem* holder)
{
    ++changes_;
    if (holder && !parked_from_) {
        parked_from_ = parentItem();
        setParentItem(holder);
    } else if (!holder && parked_from_) {
        // Its own stacking value puts it back among the others exactly where it was.
        setParentItem(std::exchange(parked_from_, nullptr));
    }
}

// Must run before the data changes: prepareGeometryChange has to see the old bounding rectangle,
// or the scene's index would keep the item in its former place and leave traces on the screen.
void ElementItem::geometry_changing()
{
    set_parked(nullptr); // the changed item may now lie in the view
    ++changes_;
    prepareGeometryChange();
}

void ElementItem::set_polygon(const QPolygonF& polygon)
{
    geometry_changing();
    // Fewer than three points enclose no area and leave the item without a polygon. An item has
    // either a polygon or runs, so each of the two setters empties the other's data.
    polygon_ = polygon.size() >= 3 ? polygon : QPolygonF();
    runs_.clear();
    update_bounds();
}

void ElementItem::set_runs(std::vector<QPolygonF> runs)
{
    geometry_changing();
    polygon_.clear();
    runs_.clear();
    for (auto& r : runs)
        if (r.size() >= 2)
            runs_.push_back(std::move(r));
    update_bounds();
}

void ElementItem::set_colors(const QColor& fill, const QColor& outline)
{
    fill_ = fill;
    outline_ = outline;
    // Colours are not part of the kept outline or label positions, so a repaint is enough.
    update();
}

void ElementItem::set_pen_width(double pixels)
{
    if (pixels == pen_width_)
        return;
    // update_bounds() is not needed for the outline: paint() compares the pen width with the one
    // its kept outline was made for.
    geometry_changing();
    pen_width_ = pixels;
}

void ElementItem::set_labels(std::vector<Label> labels)
{
    geometry_changing();
    labels_ = std::move(labels);
    update_bounds();
}

void ElementItem::clear_overlay_labels()
{
    geometry_changing();
    labels_.erase(std::remove_if(labels_.begin(), labels_.end(),
                                 [](const Label& l) { return l.overlay; }),
                  labels_.end());
    update_bounds();
}

bool ElementItem::has_overlays() const
{
    return std::any_of(labels_.begin(), labels_.end(),
                       [](const Label& l) { return l.overlay; });
}

void ElementItem::translate_world(double dx, double dy)
{
    geometry_changing();
    polygon_.translate(dx, dy);
    for (auto& r : runs_)
        r.translate(dx, dy);
    for (auto& l : labels_)
        l.world += QPointF(dx, dy);
    update_bounds();
}

// Zoom values of zero or below are ignored, which keeps the divisions by zoom_ in boundingRect()
// and shape() valid. The world bounds stay as they are, since the label margin is stored in pixels
// and converted on demand.
void ElementItem::set_zoom(double zoom)
{
    if (zoom <= 0 || zoom == zoom_)
        return;
    geometry_changing();
    zoom_ = zoom;
    placed_cache_.valid = false;
}

void ElementItem::update_bounds()
{
    QRectF r = polygon_.boundingRect();
    for (const auto& run : runs_)
        r |= run.boundingRect();
    margin_px_ = 2;
    for (const auto& l : labels_) {
        r |= QRectF(l.world, QSizeF(0, 0));
        QImage img = label_image(l.text, l.style);
        // Placement decides later which of the two styles is painted, so the wider image sets the
        // margin.
        if (l.outside_style >= 0) {
            const QImage& outside = label_image(l.text, l.outside_style);
            img = outside.width() > img.width() ? outside : img;
        }
        // Half the diagonal of the label, with its screen offset added to each half side. An image
        // of 40 by 16 pixels without offset reaches hypot(20, 8), about 21.5 pixels from its
        // anchor.
        double reach = std::hypot(img.width() / 2.0 + std::abs(l.screen_dy.x()),
                                  img.height() / 2.0 + std::abs(l.screen_dy.y()));
        // Placed beside its edge or beside the shape: up to a label's size further out.
        if (l.role != Free)
            reach += img.width() + img.height() + LABEL_MARGIN;
        margin_px_ = std::max(margin_px_, reach);
    }
    world_bounds_ = r;
    // What the paint kept of the old shape and labels is stale.
    cached_scale_ = -1;
    placed_cache_.valid = false;
}

QRectF ElementItem::boundingRect() const
{
    // Label sizes are fixed on screen, so their margin in world units grows as the zoom shrinks:
    // 22 pixels at zoom 0.5 become (22 + 2) / 0.5 = 48 units.
    const double m = (margin_px_ + 2) / zoom_;
    return world_bounds_.adjusted(-m, -m, m, m);
}

void ElementItem::set_hit_on_labels(bool on)
{
    geometry_changing();
    hit_on_labels_ = on;
}

// The area that reacts to the mouse. A polygon counts with its whole inside, runs as a band 2
// screen pixels wide, and an item without a shape by the boxes of its labels when that is switched
// on. Those boxes sit at the labels' own anchors, not where place_labels() may have moved them.
QPainterPath ElementItem::shape() const
{
    QPainterPath path;
    if (hit_on_labels_ && !has_shape()) {
        for (const auto& l : labels_) {
            const QImage& img = label_image(l.text, l.style);
            const QSizeF size = QSizeF(img.size()) / img.devicePixelRatio() / zoom_;
            const QPointF centre = l.world + l.screen_dy / zoom_;
            path.addRect(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
        }
        return path;
    }
    if (!polygon_.isEmpty()) {
        path.addPolygon(polygon_);
        path.closeSubpath();
        return path;
    }
    for (const auto& run : runs_)
        path.addPolygon(run);
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 / zoom_);
    return stroker.createStroke(path);
}

// Draws in device pixels: first the shape, from a copy scaled once per zoom, then the labels as
// images on top. The painter's state is saved and restored because the transform is replaced twice
// on the way.
void ElementItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QTransform t = painter->worldTransform();
    const double k = device_scale(t, zoom_);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    if (has_shape()) {
        const double s = t.m11();
        // The kept copy is valid only for one positive scale shared by both axes; with anything
        // else the points are mapped afresh at each paint.
        if (t.type() > QTransform::TxScale || s <= 0 || t.m22() != s) {
            // Rotated or sheared devices are never used for a sheet; draw plainly.
            painter->resetTransform();
            painter->setPen(QPen(outline_, pen_width_ * k, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            if (!polygon_.isEmpty()) {
                painter->setBrush(stipple_brush(fill_, 50));
                painter->drawPolygon(t.map(polygon_));
            }
            painter->setBrush(Qt::NoBrush);
            for (const auto& run : runs_)
                painter->drawPolyline(t.map(run));
        } else {
            // Translation is deliberately no part of this test: a pan leaves the scale unchanged
            // and reuses the paths, while a new zoom or pen width builds them again.
            if (s != cached_scale_ || pen_width_ * k != cached_pen_) {
                cached_scale_ = s;
                cached_pen_ = pen_width_ * k;
                const QTransform scale = QTransform::fromScale(s, s);
                QPainterPath path;
                if (!polygon_.isEmpty()) {
                    scaled_polygon_ = scale.map(polygon_);
                    path.addPolygon(scaled_polygon_);
                    path.closeSubpath();
                } else {
                    scaled_polygon_.clear();
                    for (const auto& run : runs_)
                        path.addPolygon(scale.map(run));
                }
                // The outline is stored as a fillable path, so the costly stroking with its mitred
                // corners happens once and later paints only fill it.
                QPainterPathStroker stroker;
                stroker.setWidth(cached_pen_);
                stroker.setJoinStyle(Qt::MiterJoin);
                stroker.setCapStyle(Qt::SquareCap);
                scaled_outline_ = stroker.createStroke(path);
            }
            // The paths already carry the scale, so only the translation is left to apply.
            painter->setTransform(QTransform::fromTranslate(t.dx(), t.dy()));
            // A view paints only the strips a pan uncovers: a shape wholly outside them, there
            // for its labels, is not rasterised for nothing.
            const QPaintEngine* engine = painter->paintEngine();
            const QRegion clip = engine ? engine->systemClip() : QRegion();
            // An empty region means that the system sets no clip, so the shape is drawn. The
            // outline box gets 2 pixels more on each side so that rounding and soft edges are not
            // cut off.
            if (clip.isEmpty()
                || clip.intersects(painter->deviceTransform()
                                       .mapRect(scaled_outline_.boundingRect())
                                       .toAlignedRect()
                                       .adjusted(-2, -2, 2, 2))) {
                if (!scaled_polygon_.isEmpty()) {
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(stipple_brush(fill_, 50));
                    painter->setBrushOrigin(-t.dx(), -t.dy()); // keep the stipple on the screen grid
                    painter->drawPolygon(scaled_polygon_);
                }
                painter->fillPath(scaled_outline_, outline_);
            }
        }
    }
    painter->resetTransform();
    // Kept label positions leave out the translation, which is added back here for the current
    // paint.
    const QPointF shift(t.dx(), t.dy());
    for (const PlacedLabel& p : placed_for_paint(t, k, dpr))
        draw_label_image(painter, p.centre + shift, label_image(p.label->text, p.style, dpr), k);
    painter->restore();
}

// Label positions for this transform, reused while only whole-pixel moves happen. The entries
// point into labels_, so whatever changes that list must mark the cache as invalid before the next
// paint, as update_bounds() does.
const std::vector<ElementItem::PlacedLabel>& ElementItem::placed_for_paint(const QTransform& t,
                                                                            double k, qreal dpr)
{
    PlacedCache& c = placed_cache_;
    // The fractions of the translation are part of the key: only whole-pixel moves reuse it.
    const double frac_x = t.dx() - std::floor(t.dx()), frac_y = t.dy() - std::floor(t.dy());
    // A move from dx 10.25 to 13.25 keeps the fraction 0.25 and the kept positions; a move to 13.5
    // changes it, and the labels are placed again.
    if (t.type() > QTransform::TxScale || !c.valid || c.m11 != t.m11() || c.m22 != t.m22()
        || c.k != k || c.dpr != dpr || c.frac_x != frac_x || c.frac_y != frac_y) {
        c.placed = place_labels(t, k, dpr);
        const QPointF shift(t.dx(), t.dy());
        for (PlacedLabel& p : c.placed)
            p.centre -= shift;
        // With rotation or shear the key does not describe the whole transform, so that result
        // serves this one paint and is never reused.
        c.valid = t.type() <= QTransform::TxScale;
        c.m11 = t.m11();
        c.m22 = t.m22();
        c.k = k;
        c.dpr = dpr;
        c.frac_x = frac_x;
        c.frac_y = frac_y;
    }
    return c.placed;
}

// Places the code and area labels of one shape as a block and reports where the block ends up. It
// depends on its arguments alone, so place_labels() can also run it for neighbours. The result
// points into `labels`, which must outlive it.
ElementItem::CentreLayout ElementItem::layout_centre(const std::vector<Label>& labels,
                                                    const QPolygonF& polygon,
                                                    const QTransform& t, double k, qreal dpr,
                                                    const std::vector<QRectF>& keep_clear)
{
    auto size_of = [&](const Label& l, int style) {
        const QImage& img = label_image(l.text, style, dpr);
        return QSizeF(img.size()) / img.devicePixelRatio() * k;
    };
    auto anchor_of = [&](const Label& l) { return t.map(l.world) + l.screen_dy * k; };
    auto outside = [](const Label* l) { return l->outside_style >= 0 ? l->outside_style : l->style; };

    // The code and area labels of a shape move together.
    CentreLayout c;
    // With several labels of one role the last one counts. A code that has a segment belongs to a
    // line and is left to place_labels().
    for (const auto& l : labels) {
        if (l.role == Code && l.segment.isNull())
            c.code = &l;
        else if (l.role == Area)
            c.area = &l;
    }
    const QRectF shape_px = polygon.isEmpty() ? QRectF() : t.map(polygon).boundingRect();
    // Without either label, or without a shape of some extent, the placement keeps its initial
    // state and the box stays empty; callers test for that.
    if ((!c.code && !c.area) || shape_px.isEmpty())
        return c;
    // The anchor is that of the code label. With an area label alone its vertical offset is taken
    // out again: with an offset of 14 pixels and k of 1 the anchor lies 14 pixels above it and
    // area_dy is 14.
    c.anchor = c.code ? anchor_of(*c.code) : anchor_of(*c.area) - QPointF(0, c.area->screen_dy.y() * k);
    c.area_dy = c.area ? (anchor_of(*c.area) - c.anchor).y() : 0.0;
    c.placement = place_centre_labels(shape_px, c.anchor,
                                      c.code ? size_of(*c.code, c.code->style) : QSizeF(),
                                      c.area ? size_of(*c.area, c.area->style) : QSizeF(),
                                      c.area_dy, keep_clear);
    // The decision was made with the sizes of the inside style. A block that goes outside is
    // painted in the outside style, so its box is measured with that one.
    const bool in = c.placement.inside;
    c.box = centre_labels_box(c.anchor,
                              c.code ? size_of(*c.code, in ? c.code->style : outside(c.code)) : QSizeF(),
                              c.area ? size_of(*c.area, in ? c.area->style : outside(c.area)) : QSizeF(),
                              c.area_dy, c.placement);
    return c;
}

// The box of a length label beside its segment, in device pixels, or no value when the segment is
// too short for the text at this scale. The middle of the segment is the starting point, and the
// shift moves the label off the line.
std::optional<QRectF> ElementItem::segment_label_box(const Label& l, const QTransform& t,
                                                     double k, qreal dpr,
                                                     const std::vector<QRectF>& keep_clear)
{
    const QPointF a = t.map(l.segment.p1()), b = t.map(l.segment.p2());
    const QImage& img = label_image(l.text, l.style, dpr);
    const QSizeF size = QSizeF(img.size()) / img.devicePixelRatio() * k;
    if (!segment_label_fits(a, b, size))
        return std::nullopt;
    std::optional<QPointF> inside;
    if (l.inside)
        inside = t.map(*l.inside);
    const QPointF at = (a + b) / 2 + segment_label_shift(a, b, size, inside, keep_clear);
    return QRectF(at - QPointF(size.width() / 2, size.height() / 2), size);
}

// Reports the label boxes for a given transform by running the same placement as the paint, at a
// pixel ratio of 1. It works on a fresh result and leaves the paint's cache alone. Labels that
// were dropped are missing here too.
std::vector<std::pair<ElementItem::Role, QRectF>>
ElementItem::painted_label_boxes(const QTransform& t) const
{
    const double k = device_scale(t, zoom_);
    std::vector<std::pair<Role, QRectF>> out;
    for (const PlacedLabel& p : place_labels(t, k, 1.0)) {
        const QImage& img = label_image(p.label->text, p.style, 1.0);
        const QSizeF size = QSizeF(img.size()) / img.devicePixelRatio() * k;
        out.emplace_back(p.label->role,
                         QRectF(p.centre - QPointF(size.width() / 2, size.height() / 2), size));
    }
    return out;
}

void ElementItem::set_keep_clear(std::vector<Neighbour> neighbours)
{
    keep_clear_ = std::move(neighbours);
    // The neighbours influence where labels go, so the kept positions are no longer right even
    // though this item did not change.
    placed_cache_.valid = false;
    update();
}

// Decides for each label where it is painted and in which style, or drops it. It gathers the boxes
// to avoid from the neighbours, places the code and area block, then goes through the labels in
// order, since length labels must give way to that block.
std::vector<ElementItem::PlacedLabel> ElementItem::place_labels(const QTransform& t, double k,
                                                                qreal dpr) const
{
    auto size_of = [&](const Label& l, int style) {
        const QImage& img = label_image(l.text, style, dpr);
        return QSizeF(img.size()) / img.devicePixelRatio() * k;
    };
    auto anchor_of = [&](const Label& l) { return t.map(l.world) + l.screen_dy * k; };

    // The shapes drawn over this one, and their labels wherever they go.
    std::vector<QRectF> keep_clear, sibling_labels;
    for (const Neighbour& n : keep_clear_) {
        if (n.polygon.isEmpty())
            continue;
        // A sibling's shape is no obstacle. Its label block is only used further down, to drop
        // length labels that would run into it.
        if (n.sibling) {
            const CentreLayout theirs = layout_centre(n.labels, n.polygon, t, k, dpr, {});
            if (!theirs.box.isEmpty())
                sibling_labels.push_back(theirs.box);
            continue;
        }
        keep_clear.push_back(t.map(n.polygon).boundingRect());
        // Neighbours are laid out with nothing to keep clear of. Taking their own neighbours into
        // account would make two overlapping shapes depend on each other without end.
        const CentreLayout theirs = layout_centre(n.labels, n.polygon, t, k, dpr, {});
        if (!theirs.box.isEmpty())
            keep_clear.push_back(theirs.box);
        for (const Label& l : n.labels)
            if (l.role == Segment && !l.segment.isNull())
                if (const auto box = segment_label_box(l, t, k, dpr))
                    keep_clear.push_back(*box);
    }
    const CentreLayout c = layout_centre(labels_, polygon_, t, k, dpr, keep_clear);
    const Label* code = c.code;
    const Label* area = c.area;
    const CentrePlacement& centre = c.placement;
    const QRectF shape_px = polygon_.isEmpty() ? QRectF() : t.map(polygon_).boundingRect();
    const QRectF centre_block = centre.inside ? QRectF() : c.box;

    std::vector<PlacedLabel> out;
    out.reserve(labels_.size());
    for (const auto& l : labels_) {
        // The test for an empty shape matters: layout_centre() sets the label pointers even then,
        // but computes no shift. Such labels fall through to the last case and stay at their
        // anchor.
        if ((&l == code || &l == area) && !shape_px.isEmpty()) {
            const int style = centre.inside || l.outside_style < 0 ? l.style : l.outside_style;
            out.push_back({anchor_of(l) + centre.shift, &l, style});
        } else if (l.role == Segment && !l.segment.isNull()) {
            const auto box = segment_label_box(l, t, k, dpr, keep_clear);
            // A length label is left out when it does not fit its segment, meets this shape's
            // block outside the shape, or meets a sibling's block. A block inside the shape is not
            // tested, as centre_block is then empty.
            if (!box || (!centre_block.isEmpty() && box->intersects(centre_block))
                || std::any_of(sibling_labels.begin(), sibling_labels.end(),
                               [&](const QRectF& r) { return box->intersects(r); }))
                continue;
            out.push_back({box->center(), &l, l.style});
        } else if (l.role == Code && !l.segment.isNull()) {
            // A line's code: beside its segment, on the other side from the lengths.
            const QPointF a = t.map(l.segment.p1()), b = t.map(l.segment.p2());
            const int style = l.outside_style >= 0 ? l.outside_style : l.style;
            out.push_back({(a + b) / 2 + segment_label_shift(b, a, size_of(l, style), {}), &l,
                           style});
        } else {
            out.push_back({anchor_of(l), &l, l.style});
        }
    }
    return out;
}

// ---------------------------------------------------------------- RasterItem

namespace {
// Beyond this many pixels the scaled copy would cost more memory than it saves time: the
// visible part is then scaled straight from the raster at each paint.
constexpr qint64 MAX_CACHED_PIXELS = 6000LL * 6000LL;
}

// Scales the whole source to the target size, which is slow for large sheets. The zoom is noted
// with the image, so that RasterItem::paint() can tell when the copy no longer matches.
void RasterCache::rebuild(const QImage& source, QSize target, double for_zoom)
{
    image = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    zoom = for_zoom;
    ++rebuilds;
}

RasterItem::RasterItem(QImage display_image, RasterCache* cache, QSize size)
    : cache_(cache), size_(size)
{
    // Makes Qt report the really exposed part in the style option; without the flag it would be
    // the whole bounding rectangle, and paint() would scale more than can be seen.
    setFlag(ItemUsesExtendedStyleOption);
    set_image(std::move(display_image));
}

void RasterItem::set_image(QImage display_image)
{
    image_ = std::move(display_image);
    // Converted once here to the premultiplied format that QPainter blends directly, which saves a
    // conversion at each paint.
    if (!image_.isNull() && image_.format() != QImage::Format_ARGB32_Premultiplied)
        image_ = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image keeps the former size, so the item still takes up its room on the sheet while
    // paint() draws nothing.
    if (!image_.isNull())
        size_ = image_.size();
    update();
}

QRectF RasterItem::boundingRect() const
{
    return QRectF(0, 0, size_.width(), size_.height());
}

void RasterItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (image_.isNull())
        return;
    const QTransform t = painter->worldTransform();
    const QPointF p0 = t.map(QPointF(0, 0));
    const QPointF p1 = t.map(QPointF(image_.width(), image_.height()));
    // The target is the size of the image on the device, cut to whole pixels. Zoomed out so far
    // that a side falls below one pixel, nothing is drawn.
    const QSize target(int(std::abs(p1.x() - p0.x())), int(std::abs(p1.y() - p0.y())));
    if (target.width() <= 0 || target.height() <= 0)
        return;
    const double zoom = t.m11();
    painter->save();
    painter->resetTransform();
    // A raster of 5000 by 4000 pixels at zoom 1 has 20 million target pixels and is cached; at
    // zoom 1.5 it has 45 million, above the limit of 36 million, and only its visible part is
    // scaled.
    if (qint64(target.width()) * target.height() <= MAX_CACHED_PIXELS) {
        // A pan changes only p0, so the scaled copy is made again just for another zoom or size.
        if (cache_->zoom != zoom || cache_->image.isNull() || cache_->image.size() != target)
            cache_->rebuild(image_, target, zoom);
        painter->drawImage(p0, cache_->image);
    } else {
        const QRectF dest(p0, QSizeF(target));
        const QRectF exposed = t.mapRect(visible_rect(painter, option, boundingRect()));
        const QRectF vis = dest & exposed;
        if (!vis.isEmpty()) {
            // Source pixels per device pixel in each direction. They carry the visible rectangle
            // back into the raster: with a raster of 6000 over 9000 device pixels, a strip
            // starting 300 pixels in is read from 200 on.
            const double sx = image_.width() / dest.width(), sy = image_.height() / dest.height();
            const QRectF src((vis.left() - dest.left()) * sx, (vis.top() - dest.top()) * sy,
                             vis.width() * sx, vis.height() * sy);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(vis, image_, src);
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------- DXF lines

DxfSegmentIndex::DxfSegmentIndex(const std::vector<DxfRecord>& records)
{
    for (const auto& r : records) {
        const std::size_t n = r.points.size();
        // A single point makes no segment, and front() below needs at least one point.
        if (n < 2)
            continue;
        const Point first = r.points.front();
        Point a = first;
        for (auto it = ++r.points.begin(); it != r.points.end(); ++it) {
            const Point b = *it;
            segments_.emplace_back(a.x, a.y, b.x, b.y);
            a = b;
        }
        // Closing needs three points; with two, the closing segment would lie on the first one.
        if (r.closed && n > 2)
            segments_.emplace_back(a.x, a.y, first.x, first.y);
        // Keeps layer_ in step with segments_, one entry per segment: a closed record of 4 points
        // adds 4 entries, an open one 3.
        layer_.insert(layer_.end(), r.closed && n > 2 ? n : n - 1, r.layer);
    }
    build_grid();
}

DxfSegmentIndex::DxfSegmentIndex(const std::vector<LineSegment>& lines)
{
    segments_.reserve(lines.size());
    for (const LineSegment& l : lines)
        segments_.emplace_back(l.x1, l.y1, l.x2, l.y2);
    // These lines come without layers. The list is still filled, with -1, so that both vectors
    // keep the same length.
    layer_.assign(segments_.size(), -1);
    build_grid();
}

// Sorts the segments into a square grid of cells, so that query() looks only at those near the
// visible part. The lists of all cells lie one after the other in cell_items_, with cell_start_
// saying where each begins, which takes far less memory than a vector per cell.
void DxfSegmentIndex::build_grid()
{
    if (segments_.empty())
        return;
    double x0 = segments_[0].x1(), x1 = x0, y0 = segments_[0].y1(), y1 = y0;
    for (const auto& s : segments_) {
        x0 = std::min({x0, s.x1(), s.x2()});
        x1 = std::max({x1, s.x1(), s.x2()});
        y0 = std::min({y0, s.y1(), s.y2()});
        y1 = std::max({y1, s.y1(), s.y2()});
    }
    bounds_ = QRectF(x0, y0, x1 - x0, y1 - y0);

    // About eight segments per cell; a segment is listed in every cell its bounding box covers.
    // Long diagonals cover many cells, so the grid is coarsened until the listing stays within
    // a few entries per segment: a drawing of long crossing lines cannot exhaust memory or
    // overflow the 32-bit offsets.
    int g = std::clamp(int(std::sqrt(double(segments_.size()) / 8.0)), 1, 1024);
    // Gives the columns a to b and rows c to d that the segment's box covers. The clamp is needed
    // at the far edge: with 50 columns 2 units wide, a point 100 units in would fall into column
    // 50, and 49 is the last.
    auto cells = [&](const QLineF& s, int& a, int& b, int& c, int& d) {
        a = std::clamp(int((std::min(s.x1(), s.x2()) - x0) / cell_w_), 0, g - 1);
        b = std::clamp(int((std::max(s.x1(), s.x2()) - x0) / cell_w_), 0, g - 1);
        c = std::clamp(int((std::min(s.y1(), s.y2()) - y0) / cell_h_), 0, g - 1);
        d = std::clamp(int((std::max(s.y1(), s.y2()) - y0) / cell_h_), 0, g - 1);
    };
    int a, b, c, d;
    // Room for 16 entries per segment plus about a million, so small drawings never need a coarser
    // grid. For 20000 segments, which start with 50 by 50 cells, that is 1368576 entries.
    const std::size_t budget = 16 * segments_.size() + (std::size_t(1) << 20);
    for (;;) {
        // A drawing that is one horizontal or vertical line has no extent in one direction; the
        // lower limit avoids a division by zero.
        cell_w_ = std::max(bounds_.width() / g, 1e-12);
        cell_h_ = std::max(bounds_.height() / g, 1e-12);
        std::size_t listed = 0;
        for (const auto& s : segments_) {
            cells(s, a, b, c, d);
            listed += std::size_t(b - a + 1) * std::size_t(d - c + 1);
            if (listed > budget)
                break;
        }
        // A grid of one cell lists each segment once and is accepted in any case, so the loop
        // ends.
        if (listed <= budget || g == 1)
            break;
        g = std::max(1, g / 2);
    }
    grid_ = g;
    std::vector<std::uint32_t> counts(std::size_t(g) * g, 0);
    for (const auto& s : segments_) {
        cells(s, a, b, c, d);
        for (int y = c; y <= d; ++y)
            for (int x = a; x <= b; ++x)
                ++counts[std::size_t(y) * g + x];
    }
    // Running sums turn the counts into offsets: counts of 2, 0 and 3 give 0, 2, 2, 5. The extra
    // last entry lets query() read the end of a cell as the start of the next.
    cell_start_.assign(counts.size() + 1, 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
        cell_start_[i + 1] = cell_start_[i] + counts[i];
    cell_items_.resize(cell_start_.back());
    // A copy of the offsets that moves on as the cells fill up; cell_start_ itself must stay as it
    // is.
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::uint32_t i = 0; i < segments_.size(); ++i) {
        cells(segments_[i], a, b, c, d);
        for (int y = c; y <= d; ++y)
            for (int x = a; x <= b; ++x)
                cell_items_[fill[std::size_t(y) * g + x]++] = i;
    }
    stamp_.assign(segments_.size(), 0);
}

// Bounds of the segments on layers that are shown. With no layer hidden the stored bounds answer
// at once, otherwise all segments are read. The result is an empty rectangle when nothing is left.
QRectF DxfSegmentIndex::visible_bounds(const std::vector<char>& hidden) const
{
    if (std::none_of(hidden.begin(), hidden.end(), [](char h) { return h != 0; }))
        return segments_.empty() ? QRectF() : bounds_;
    QRectF box;
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::uint32_t i = 0; i < segments_.size(); ++i) {
        if (!shown(i, &hidden))
            continue;
        const QLineF& s = segments_[i];
        // The first segment shown sets the starting values. Starting from zero would pull the box
        // towards the origin.
        if (!any) {
            x0 = x1 = s.x1();
            y0 = y1 = s.y1();
            any = true;
        }
        x0 = std::min({x0, s.x1(), s.x2()});
        x1 = std::max({x1, s.x1(), s.x2()});
        y0 = std::min({y0, s.y1(), s.y2()});
        y1 = std::max({y1, s.y1(), s.y2()});
    }
    if (any)
        box = QRectF(x0, y0, x1 - x0, y1 - y0);
    return box;
}

// Fills `out` with the shown segments whose boxes touch the given rectangle, replacing its former
// content. Though const, it writes stamp_ and frame_, so two queries on one index must not run at
// the same time.
void DxfSegmentIndex::query(const QRectF& world, std::vector<QLineF>& out,
                            const std::vector<char>* hidden) const
{
    out.clear();
    if (segments_.empty() || world.right() < bounds_.left() || world.left() > bounds_.right()
        || world.bottom() < bounds_.top() || world.top() > bounds_.bottom())
        return;
    if (hidden && std::none_of(hidden->begin(), hidden->end(), [](char h) { return h != 0; }))
        hidden = nullptr;
    // With the whole drawing in view the grid saves nothing, so the list is copied or filtered
    // directly.
    if (world.contains(bounds_)) {
        if (!hidden) {
            out = segments_;
            return;
        }
        for (std::uint32_t i = 0; i < segments_.size(); ++i)
            if (shown(i, hidden))
                out.push_back(segments_[i]);
        return;
    }
    // Each query has its own number, which spares clearing the stamps every time. When the counter
    // wraps round to 0, old stamps could match again, so they are cleared once and counting
    // restarts at 1, as 0 means not yet seen.
    if (++frame_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        frame_ = 1;
    }
    const double bx = bounds_.left(), by = bounds_.top();
    const int cx0 = std::clamp(int((world.left() - bx) / cell_w_), 0, grid_ - 1);
    const int cx1 = std::clamp(int((world.right() - bx) / cell_w_), 0, grid_ - 1);
    const int cy0 = std::clamp(int((world.top() - by) / cell_h_), 0, grid_ - 1);
    const int cy1 = std::clamp(int((world.bottom() - by) / cell_h_), 0, grid_ - 1);
    for (int y = cy0; y <= cy1; ++y)
        for (int x = cx0; x <= cx1; ++x) {
            const std::size_t cell = std::size_t(y) * grid_ + x;
            for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
                const std::uint32_t i = cell_items_[k];
                // A segment is listed in several cells when its box covers them; the stamp lets it
                // through only once.
                if (stamp_[i] == frame_)
                    continue;
                stamp_[i] = frame_;
                if (!shown(i, hidden))
                    continue;
                const QLineF& s = segments_[i];
                // Cells reach beyond the rectangle, hence this finer test. It compares boxes only,
                // so a diagonal that passes a corner outside may still be returned, and the
                // painter clips it.
                if (std::max(s.x1(), s.x2()) < world.left()
                    || std::min(s.x1(), s.x2()) > world.right()
                    || std::max(s.y1(), s.y2()) < world.top()
                    || std::min(s.y1(), s.y2()) > world.bottom())
                    continue;
                out.push_back(s);
            }
        }
}

DxfLinesItem::DxfLinesItem(std::shared_ptr<const DxfSegmentIndex> index, const QColor& color,
                           std::shared_ptr<const std::vector<char>> hidden)
    : index_(std::move(index)), color_(color), hidden_(std::move(hidden))
{
    setFlag(ItemUsesExtendedStyleOption);
}

void DxfLinesItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // At or below the minimum zoom these lines are left out; a value of 0 sets no such limit.
    if (min_zoom_ > 0) {
        const QTransform& t = painter->worldTransform();
        if (std::hypot(t.m11(), t.m12()) <= min_zoom_)
            return;
    }
    static std::vector<QLineF> visible; // reused between frames; GUI thread only
    index_->query(visible_rect(painter, option, boundingRect()), visible, hidden_.get());
    if (visible.empty())
        return;
    QPen pen(color_, 1);
    // A cosmetic pen keeps the lines one pixel wide at any zoom, while their coordinates remain in
    // world units.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLines(visible.data(), int(visible.size()));
}

// ---------------------------------------------------------------- DXF texts

namespace {

// Text frames drawn with a font of this pixel size, scaled to the text's height.
constexpr int TEXT_FONT_PIXELS = 100;
// Below this height on screen a text cannot be read and is not drawn.
constexpr double MIN_TEXT_PIXELS = 2.0;
// Baselines of MTEXT lines lie 5/3 of the text height apart.
constexpr double LINE_STEP = 5.0 / 3.0;

double length(Point v) { return std::hypot(v.x, v.y); }

} // namespace

DxfTextsItem::DxfTextsItem(std::shared_ptr<const std::vector<DxfText>> texts, const QColor& color,
                           std::shared_ptr<const std::vector<char>> hidden)
    : texts_(std::move(texts)), color_(color), hidden_(std::move(hidden))
{
    setFlag(ItemUsesExtendedStyleOption);
    boxes_.reserve(texts_->size());
    for (const DxfText& t : *texts_) {
        // Without measuring: a character is at most about one and a half heights wide.
        qsizetype longest = 0, lines = 1;
        qsizetype run = 0;
        for (const QChar c : t.text) {
            if (c == QLatin1Char('\n')) {
                ++lines;
                run = 0;
            } else {
                longest = std::max(longest, ++run);
            }
        }
        // Measured in text heights, as along and up are used as vectors of one height. A text of
        // two lines with at most 4 characters gets 6 heights along and (2 + 1) * 5/3 = 5 heights
        // up.
        const double w = double(longest) * 1.5, h = (double(lines) + 1) * LINE_STEP;
        const double a = length(t.along) > 0 ? 1.0 : 0.0;
        QRectF box;
        // The box reaches the same distance to both sides of the insertion point, so it covers the
        // text whatever its alignment.
        for (const double u : {-w, w})
            for (const double v : {-h, h}) {
                const QPointF p(t.at.x + a * u * t.along.x + v * t.up.x,
                                t.at.y + a * u * t.along.y + v * t.up.y);
                // united() ignores a rectangle without any size, so each corner gets a tiny one;
                // otherwise the corners would not add up to a box.
                const QRectF dot(p, QSizeF(1e-9, 1e-9));
                box = box.isNull() ? dot : box.united(dot);
            }
        boxes_.push_back(box);
        bounds_ = bounds_.isNull() ? box : bounds_.united(box);
    }
}

std::vector<std::size_t> DxfTextsItem::shown_texts(const QRectF& world, double zoom) const
{
    std::vector<std::size_t> out;
    const auto& texts = *texts_;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::int32_t l = texts[i].layer;
        // Texts without a layer, or with a number beyond the list, count as shown.
        if (hidden_ && l >= 0 && std::size_t(l) < hidden_->size() && (*hidden_)[std::size_t(l)])
            continue;
        // A text 0.5 units high is skipped at zoom 3, where it measures 1.5 pixels, and drawn at
        // zoom 4, where it reaches 2.
        if (length(texts[i].up) * zoom < MIN_TEXT_PIXELS || !boxes_[i].intersects(world))
            continue;
        out.push_back(i);
    }
    return out;
}

void DxfTextsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QTransform world = painter->worldTransform();
    // The square root of the determinant is the mean scale of the transform, also when it rotates
    // or mirrors.
    const double zoom = std::sqrt(std::abs(world.determinant()));
    const auto shown = shown_texts(visible_rect(painter, option, boundingRect()), zoom);
    if (shown.empty())
        return;
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(TEXT_FONT_PIXELS);
    font.setHintingPreference(QFont::PreferNoHinting); // scaled to any size: no pixel grid
    painter->setFont(font);
    painter->setPen(color_);
    const QFontMetricsF fm(font);
    // The height of a text is that of its capitals, so the font is scaled by it. Fonts that report
    // no capital height get 0.7 of the ascent in its place.
    const double cap = fm.capHeight() > 0 ? fm.capHeight() : fm.ascent() * 0.7;
    for (const std::size_t i : shown) {
        const DxfText& t = (*texts_)[i];
        // Font units to world: x along the text, y (downwards in the font) against its up axis.
        const QTransform frame(t.along.x / cap, t.along.y / cap, -t.up.x / cap, -t.up.y / cap,
                               t.at.x, t.at.y);
        // Built on the transform saved in `world`, not on the painter's current one, so the frames
        // of successive texts do not pile up.
        painter->setWorldTransform(frame * world);
        const QStringList lines = t.text.split(QLatin1Char('\n'));
        const double step = cap * LINE_STEP;
        const double block = cap + step * double(lines.size() - 1);
        double baseline = 0;
        // Sets the first baseline, y pointing down: 1 puts the bottom of the last line on the
        // insertion point, 2 the middle of the block, 3 the top of the capitals. For 2, a capital
        // height of 70 and three lines make a block of 303.3, so the first baseline is at -81.7
        // and the last at 151.7. Other values put the first baseline itself on the point.
        switch (t.valign) {
        case 1: baseline = -fm.descent() - step * double(lines.size() - 1); break;
        case 2: baseline = cap - block / 2; break;
        case 3: baseline = cap; break;
        default: break;
        }
        for (const QString& line : lines) {
            const double w = fm.horizontalAdvance(line);
            // Each line is aligned by its own width: 1 centres it, 2 ends it at the insertion
            // point, other values start it there.
            const double x = t.halign == 1 ? -w / 2 : t.halign == 2 ? -w : 0.0;
            painter->drawText(QPointF(x, baseline), line);
            baseline += step;
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------- PreviewShapeItem

PreviewShapeItem::PreviewShapeItem(const QPolygonF& points, bool closed, const QColor& color,
                                   double width, bool dashed)
    : points_(points), closed_(closed), color_(color), width_(width), dashed_(dashed)
{
}

void PreviewShapeItem::set_points(const QPolygonF& points)
{
    // Has to come before the points change, while boundingRect() still gives the old area.
    prepareGeometryChange();
    points_ = points;
}

QRectF PreviewShapeItem::boundingRect() const
{
    // The outline is painted in screen pixels while the bounds are in the parent's units, so the
    // margin is divided by the parent's scale. Without a parent the scale counts as 1.
    const double zoom = parentItem() ? parentItem()->transform().m11() : 1.0;
    const double m = (width_ + 2) / (zoom > 0 ? zoom : 1.0);
    return points_.boundingRect().adjusted(-m, -m, m, m);
}

QPainterPath PreviewShapeItem::shape() const
{
    // A closed shape uses Qt's default, its bounding rectangle, for picking.
    if (closed_)
        return QGraphicsItem::shape();
    const double zoom = parentItem() ? parentItem()->transform().m11() : 1.0;
    QPainterPath path;
    path.addPolygon(points_);
    QPainterPathStroker stroker;
    // Widens an open line by LINE_PICK_PX screen pixels on both sides, so that a thin line can be
    // hit at any zoom.
    stroker.setWidth((width_ + 2 * LINE_PICK_PX) / (zoom > 0 ? zoom : 1.0));
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(path);
}

void PreviewShapeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QTransform t = painter->worldTransform();
    painter->save();
    // From here on the points are mapped by hand, so that pen, dashes and stipple keep their size
    // in pixels at any zoom.
    painter->resetTransform();
    QPen pen(color_, width_);
    if (dashed_) // 4 pixels on, 2 off; Qt counts dashes in pen widths
        pen.setDashPattern({4.0 / width_, 2.0 / width_});
    painter->setPen(pen);
    // Without a valid fill colour only the outline is drawn.
    painter->setBrush(fill_.isValid() ? stipple_brush(fill_, stipple_) : QBrush(Qt::NoBrush));
    const QPolygonF dev = t.map(points_);
    if (closed_)
        painter->drawPolygon(dev);
    else
        painter->drawPolyline(dev);
    painter->restore();
}

void PreviewShapeItem::set_fill(const QColor& color, int stipple_percent)
{
    fill_ = color;
    stipple_ = stipple_percent;
    update();
}

// ---------------------------------------------------------------- MarkerItem

MarkerItem::MarkerItem(Shape shape, double half_size, const QColor& outline, const QColor& fill,
                       double width, int stipple_percent, bool dashed)
    : shape_(shape), half_(half_size), outline_(outline), fill_(fill), width_(width),
      stipple_(stipple_percent), dashed_(dashed)
{
    // The half size and pen width thereby count in screen pixels, and only the position follows
    // the zoom.
    setFlag(ItemIgnoresTransformations);
}

QRectF MarkerItem::boundingRect() const
{
    const double m = half_ + width_;
    return QRectF(-m, -m, 2 * m, 2 * m);
}

QPainterPath MarkerItem::shape() const
{
    QPainterPath p;
    const QRectF r(-half_, -half_, 2 * half_, 2 * half_);
    if (shape_ == Shape::Square)
        p.addRect(r);
    else
        p.addEllipse(r);
    return p;
}

void MarkerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(outline_, width_);
    if (dashed_)
        pen.setDashPattern({2.0 / width_, 2.0 / width_});
    // A width of 0 means no outline. This must be stated, because Qt draws a pen of width 0 as a
    // line one pixel wide; it also leaves the dash pattern, divided by the width, unused.
    painter->setPen(width_ > 0 ? pen : QPen(Qt::NoPen));
    if (!fill_.isValid())
        painter->setBrush(Qt::NoBrush);
    else if (stipple_ == 100)
        painter->setBrush(fill_);
    else
        painter->setBrush(stipple_brush(fill_, stipple_));
    const QRectF r(-half_, -half_, 2 * half_, 2 * half_);
    if (shape_ == Shape::Square)
        painter->drawRect(r);
    else
        painter->drawEllipse(r);
}

// ---------------------------------------------------------------- ScreenTextItem

ScreenTextItem::ScreenTextItem(const QString& text, const QFont& font, const QColor& color,
                               Anchor anchor, Qt::Alignment justify)
    : ScreenTextItem(text, font, color, anchor, justify, measure(text, font, justify))
{
}

ScreenTextItem::ScreenTextItem(const QString& text, const QFont& font, const QColor& color,
                               Anchor anchor, Qt::Alignment justify, QSizeF s)
    : text_(text), font_(font), color_(color), justify_(justify)
{
    // The item's origin is the middle of the text for the Center anchor, otherwise the middle of
    // its left edge.
    rect_ = anchor == Anchor::Center ? QRectF(QPointF(-s.width() / 2, -s.height() / 2), s)
                                     : QRectF(QPointF(0, -s.height() / 2), s);
}

QSizeF ScreenTextItem::measure(const QString& text, const QFont& font, Qt::Alignment justify)
{
    const QFontMetricsF fm(font);
    // The measuring area is so large that no line wraps; only line breaks in the text itself
    // count. The 2 pixels added to the width leave room for rounding, so that the text does not
    // wrap or lose its edge when drawn into rect_.
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), int(justify), text);
    return QSizeF(std::ceil(r.width()) + 2, std::ceil(r.height()));
}

void ScreenTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setFont(font_);
    painter->setPen(color_);
    painter->drawText(rect_, int(justify_ | Qt::AlignVCenter), text_);
}

} // namespace veltrac
