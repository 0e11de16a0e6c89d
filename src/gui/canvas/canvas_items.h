#pragma once
// The few item classes of a plan canvas. World items are children of the canvas's WorldRoot
// and keep plan coordinates, so a pan or zoom only changes the root's transform; texts, pens
// and stipples are painted in screen pixels so they keep their size at every zoom.

#include "models.h"
#include "label_layout.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QImage>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace veltrac {

struct DxfRecord;
struct LineSegment;
struct DxfText;

// Keys of the data stored on every item of a canvas.
enum CanvasItemData { ItemTagsKey = 0, ItemIdKey = 1 };

// Parent of every world item; its transform is the view (zoom and offsets). Paints nothing.
class WorldRoot : public QGraphicsItem {
public:
    WorldRoot() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// A text with an optional halo, rendered once into an image and shared by every label that
// shows the same text in the same style.
struct LabelStyle {
    QFont font;
    QColor fill;
    QColor stroke; // invalid: no halo
    int stroke_radius = 1;
};
// Styles are registered once and then named by number, so labels never copy or compare fonts.
int make_label_style(const QFont& font, const QColor& fill, const QColor& stroke,
                     int stroke_radius);
const LabelStyle& label_style(int id);
const QImage& label_image(const QString& text, int style, qreal dpr = 1.0);

// Tk-like stipple fills: 50 or 25 percent of the pixels in the colour, on the screen grid.
QBrush stipple_brush(const QColor& color, int percent);

// One envelope element: its shape, code label, segment lengths and area label in one paint.
class ElementItem : public QGraphicsItem {
public:
    // The code and area labels are white inside the shape; beside it, on the sheet, they are
    // dark with a white halo.
    enum Style { CodeStyle, SegmentStyle, AreaStyle, CodeOutsideStyle, AreaOutsideStyle,
                 StyleCount };
    // How a label is placed at paint time (label_layout.h): freely where it is anchored; as the
    // code or area label of the shape, inside it when they fit, else beside it; as a segment
    // length beside its segment, left out when it does not fit the segment.
    enum Role { Free, Code, Area, Segment };
    struct Label {
        QPointF world;      // anchor (centre of the text) in plan coordinates
        QPointF screen_dy;  // extra shift in screen pixels
        QString text;
        int style = 0;       // make_label_style number
        bool overlay = true; // a measurement label, not the code label
        Role role = Free;
        QLineF segment;      // plan coordinates: of a segment length, or of a line's code label
        std::optional<QPointF> inside; // a plan point within the shape (segment lengths)
        int outside_style = -1;        // style beside the shape; -1: the same style
    };

    ElementItem(QString surface_id, double zoom);

    const QString& surface_id() const { return surface_id_; }
    // A filled polygon (fewer than three points: none) or open runs of a polyline.
    void set_polygon(const QPolygonF& polygon);
    void set_runs(std::vector<QPolygonF> runs);
    void set_colors(const QColor& fill, const QColor& outline);
    // Width of the outline (or of the lines) in screen pixels: 2, or 3 when selected.
    void set_pen_width(double pixels);
    double pen_width() const { return pen_width_; }
    void set_labels(std::vector<Label> labels);
    void clear_overlay_labels(); // keeps the code label
    bool has_shape() const { return !polygon_.isEmpty() || !runs_.empty(); }
    bool has_overlays() const;
    // A label-only item that the pointer hits on its texts (a dimension's length); other
    // labels let clicks through to the shapes below.
    void set_hit_on_labels(bool on);
    const QPolygonF& polygon() const { return polygon_; }
    const std::vector<QPolygonF>& runs() const { return runs_; }
    const std::vector<Label>& labels() const { return labels_; }
    // The labels as painted through device transform `t` at one device pixel per pixel:
    // each one's role and the box it covers.
    std::vector<std::pair<Role, QRectF>> painted_label_boxes(const QTransform& t) const;
    QColor fill_color() const { return fill_; }
    QColor outline_color() const { return outline_; }
    // Shapes drawn over this one (the openings of a wall) with their code, area and length
    // labels: this one's code and area keep clear of them and of wherever their labels go.
    struct Neighbour {
        QPolygonF polygon;
        std::vector<Label> labels;
        // Another opening of the same wall: this one's side lengths are left out where they
        // would run into its code or area.
        bool sibling = false;
    };
    void set_keep_clear(std::vector<Neighbour> neighbours);
    // Moves every point by (dx, dy) plan units (element drag).
    void translate_world(double dx, double dy);

    void set_zoom(double zoom);
    static int styles(Style style);
    // While it lies wholly outside the view the item waits under `holder`, hidden and never
    // moved, so a pan touches only what the view shows; nullptr brings it back under the
    // parent it had. Any change of its geometry brings it back.
    void set_parked(QGraphicsItem* holder);
    bool parked() const { return parked_from_ != nullptr; }
    // Counts changes of geometry or of parking of every element item, so that lists of their
    // bounds know when to read them again.
    static std::uint64_t changes() { return changes_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    void geometry_changing();
    void update_bounds();
    // Where each label is painted in device pixels, and with which style; hidden labels are
    // left out.
    struct PlacedLabel {
        QPointF centre;
        const Label* label;
        int style;
    };
    std::vector<PlacedLabel> place_labels(const QTransform& t, double k, qreal dpr) const;
    // Where the code and area labels of a shape go, and the box they cover.
    struct CentreLayout {
        const Label* code = nullptr;
        const Label* area = nullptr;
        QPointF anchor;
        double area_dy = 0;
        CentrePlacement placement;
        QRectF box;
    };
    // Where a segment length goes beside its segment, clear of `keep_clear` where it can be;
    // none when it does not fit the segment.
    static std::optional<QRectF> segment_label_box(const Label& l, const QTransform& t, double k,
                                                   qreal dpr,
                                                   const std::vector<QRectF>& keep_clear = {});
    static CentreLayout layout_centre(const std::vector<Label>& labels, const QPolygonF& polygon,
                                      const QTransform& t, double k, qreal dpr,
                                      const std::vector<QRectF>& keep_clear);

    QString surface_id_;
    double zoom_;
    QPolygonF polygon_;
    std::vector<QPolygonF> runs_;
    QColor fill_, outline_;
    double pen_width_ = 2;
    std::vector<Label> labels_;
    std::vector<Neighbour> keep_clear_;
    QRectF world_bounds_;
    double margin_px_ = 0; // how far labels reach beyond the shape, in screen pixels
    bool hit_on_labels_ = false;
    QGraphicsItem* parked_from_ = nullptr;
    static inline std::uint64_t changes_ = 0;
    // The shape scaled to device pixels and its stroked outline, for one device scale: a pan
    // only translates them, so the outline is not stroked again.
    double cached_scale_ = -1;
    double cached_pen_ = -1;
    QPolygonF scaled_polygon_;
    QPainterPath scaled_outline_;
    // Where the labels went at the last paint, without its translation: a pan by whole pixels
    // moves them unchanged, so they are not laid out again.
    struct PlacedCache {
        bool valid = false;
        double m11 = 0, m22 = 0, k = 0, dpr = 0, frac_x = 0, frac_y = 0;
        std::vector<PlacedLabel> placed;
    };
    PlacedCache placed_cache_;
    const std::vector<PlacedLabel>& placed_for_paint(const QTransform& t, double k, qreal dpr);
};

// The scaled copy of a raster for one zoom and target size; owned by the canvas so that it
// survives the items of a full redraw.
struct RasterCache {
    double zoom = -1; // -1: empty
    QImage image;
    int rebuilds = 0;
    // Makes the copy of a premultiplied raster for a target size.
    void rebuild(const QImage& source, QSize target, double for_zoom);
};

// The background raster, painted from the canvas's scaled copy. It keeps its place while its
// picture is not decoded (a sheet not shown): it then paints nothing.
class RasterItem : public QGraphicsItem {
public:
    // cache owned by the canvas; size: the picture's, also while display_image is null
    RasterItem(QImage display_image, RasterCache* cache, QSize size = {});
    const QImage& image() const { return image_; }
    void set_image(QImage display_image);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

private:
    QImage image_; // premultiplied ARGB
    RasterCache* cache_;
    QSize size_;
};

// The segments of a DXF drawing with a uniform grid over them; built once per loaded file.
// Closed records include their closing edge. Hidden layers are a mask by layer index.
class DxfSegmentIndex {
public:
    explicit DxfSegmentIndex(const std::vector<DxfRecord>& records);
    // A PDF sheet's line work: segments without layers.
    explicit DxfSegmentIndex(const std::vector<LineSegment>& lines);
    std::size_t size() const { return segments_.size(); }
    const std::vector<QLineF>& segments() const { return segments_; }
    const QRectF& bounds() const { return bounds_; }
    // Bounds of the segments on shown layers; null when none is shown.
    QRectF visible_bounds(const std::vector<char>& hidden) const;
    // Segments whose bounds meet a world rectangle, each once, leaving out hidden layers.
    void query(const QRectF& world, std::vector<QLineF>& out,
               const std::vector<char>* hidden = nullptr) const;

private:
    bool shown(std::uint32_t i, const std::vector<char>* hidden) const
    {
        if (!hidden)
            return true;
        const std::int32_t l = layer_[i];
        return l < 0 || std::size_t(l) >= hidden->size() || !(*hidden)[std::size_t(l)];
    }
    void build_grid();
    std::vector<QLineF> segments_;
    std::vector<std::int32_t> layer_; // per segment
    QRectF bounds_;
    int grid_ = 1;
    double cell_w_ = 1, cell_h_ = 1;
    std::vector<std::uint32_t> cell_start_; // grid_ * grid_ + 1 offsets into cell_items_
    std::vector<std::uint32_t> cell_items_;
    mutable std::vector<std::uint32_t> stamp_; // GUI thread only
    mutable std::uint32_t frame_ = 0;
};

// All DXF lines of a sheet in one item, drawn by culling through the index.
class DxfLinesItem : public QGraphicsItem {
public:
    DxfLinesItem(std::shared_ptr<const DxfSegmentIndex> index, const QColor& color,
                 std::shared_ptr<const std::vector<char>> hidden = nullptr);
    QColor color() const { return color_; }
    // Painted only while the view enlarges the world more than this (a PDF sheet's lines over
    // its picture, which blurs only then); 0: at every zoom.
    void set_min_zoom(double zoom) { min_zoom_ = zoom; }
    QRectF boundingRect() const override { return index_->bounds().adjusted(-1, -1, 1, 1); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

private:
    std::shared_ptr<const DxfSegmentIndex> index_;
    QColor color_;
    std::shared_ptr<const std::vector<char>> hidden_; // layers left out, by index
    double min_zoom_ = 0;
};

// The texts of a DXF drawing in one item, each in its own frame; texts too small to read at the
// current zoom and those on hidden layers are left out.
class DxfTextsItem : public QGraphicsItem {
public:
    DxfTextsItem(std::shared_ptr<const std::vector<DxfText>> texts, const QColor& color,
                 std::shared_ptr<const std::vector<char>> hidden = nullptr);
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;
    // Indices of the texts drawn for a world rectangle at a zoom (screen pixels per unit).
    std::vector<std::size_t> shown_texts(const QRectF& world, double zoom) const;

private:
    std::shared_ptr<const std::vector<DxfText>> texts_;
    std::vector<QRectF> boxes_; // world bounds of each text, generous
    QRectF bounds_;
    QColor color_;
    std::shared_ptr<const std::vector<char>> hidden_;
};

// How far from an open line's middle, in screen pixels, the pointer still hits it.
inline constexpr double LINE_PICK_PX = 4.0;

// A dashed outline or open line in plan coordinates, pen in screen pixels.
class PreviewShapeItem : public QGraphicsItem {
public:
    PreviewShapeItem(const QPolygonF& points, bool closed, const QColor& color, double width,
                     bool dashed);
    void set_points(const QPolygonF& points);
    const QPolygonF& points() const { return points_; }
    // Fills a closed shape with a stipple of the colour (invalid colour: no fill).
    void set_fill(const QColor& color, int stipple_percent);
    QRectF boundingRect() const override;
    // An open line is hit along itself, within LINE_PICK_PX of its middle.
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QPolygonF points_;
    bool closed_;
    QColor color_;
    double width_;
    bool dashed_;
    QColor fill_;
    int stipple_ = 25;
};

// A mark of constant screen size at a plan point: vertex handles, construction marks, the snap
// indicator, calibration points.
class MarkerItem : public QGraphicsItem {
public:
    enum class Shape { Circle, Square };
    // half_size: radius or half side in pixels; stipple_percent 100 fills solid.
    MarkerItem(Shape shape, double half_size, const QColor& outline, const QColor& fill,
               double width, int stipple_percent = 100, bool dashed = false);
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    Shape shape_;
    double half_;
    QColor outline_, fill_;
    double width_;
    int stipple_;
    bool dashed_;
};

// A text in screen coordinates, anchored at its centre or at the middle of its left side.
class ScreenTextItem : public QGraphicsItem {
public:
    enum class Anchor { Center, West };
    ScreenTextItem(const QString& text, const QFont& font, const QColor& color, Anchor anchor,
                   Qt::Alignment justify = Qt::AlignHCenter);
    // The same with the size measure() gave for it before: laying a long text out is the costly
    // part of making one.
    ScreenTextItem(const QString& text, const QFont& font, const QColor& color, Anchor anchor,
                   Qt::Alignment justify, QSizeF size);
    static QSizeF measure(const QString& text, const QFont& font, Qt::Alignment justify);
    const QString& text() const { return text_; }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Qt::Alignment justify_;
    QRectF rect_;
};

} // namespace veltrac
