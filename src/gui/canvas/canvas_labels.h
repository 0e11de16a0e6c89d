#pragma once
// What a plan canvas draws over its elements: the measurement labels of the elements (kept by
// the element's own item), the element dialog's preview shape with its labels, the dimension
// lines and the scale bar. The labels follow the sheet's scale; the canvas decides when.

#include "canvas/canvas_items.h"
#include "models.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

class CanvasView;

class CanvasLabels {
public:
    explicit CanvasLabels(CanvasView& canvas) : canvas_(canvas) {}

    // The lengths and the area an element shows, drawn again.
    void draw_persistent_overlays(Surface& surface);
    // Labels of a geometry: kept with the element when `persistent_for` names it, else
    // transient labels that the next preview clears.
    void draw_segment_lengths(const Geometry& geometry, Surface* persistent_for);
    void draw_area_label(const Geometry& geometry, Surface* persistent_for);
    // Text with a halo at a screen position; returns the item.
    CanvasItemId draw_text_with_stroke(double x, double y, const QString& text,
                                       const QFont& font, const QColor& fill,
                                       const QColor& stroke_color, int stroke_radius,
                                       const QStringList& tags);
    CanvasItemId draw_text_with_stroke(double x, double y, const QString& text,
                                       const QStringList& tags = {});
    void draw_dimension(Dimension& dim);

    void draw_scale_bar();
    const std::vector<CanvasItemId>& scale_bar_ids() const { return scale_bar_ids_; }
    // The canvas deleted every item: the bar's ids are stale.
    void forget_scale_bar() { scale_bar_ids_.clear(); }

    // The element dialog's preview: a shape, with lengths and area when asked. Nothing when it
    // is the selected element's own outline.
    void preview_geometry(const Geometry& geometry, bool show_lengths, bool show_area);
    void draw_preview();
    // Forgets the geometry the element dialog previews (its items stay until cleared).
    void forget_preview_geometry() { preview_data_.reset(); }
    // The preview shape goes, items and geometry.
    void forget_preview();
    // Every preview of the canvas goes, the tools' preview lines too.
    void clear_previews();

    // The item that draws the element (and keeps its labels), or nullptr.
    ElementItem* element_item_of(const Surface& surface) const;

    // An element's labels were drawn again: the labels of its hosts keep clear of them, at once
    // or, while held for a full redraw, in one pass when released.
    void element_labels_changed(const Surface& surface);
    void hold_host_labels(bool hold);

private:
    ElementItem* new_label_item(const QStringList& tags);
    // Tells the element items of hosts (walls, roofs) where their openings and those labels
    // are, so that a host's labels keep clear of them: the hosts of `changed` and `changed`
    // itself, or every host when null.
    void keep_host_labels_clear(const Surface* changed);
    void add_overlay_labels(std::vector<ElementItem::Label> labels, Surface* persistent_for,
                            const QStringList& transient_tags);

    CanvasView& canvas_;
    std::vector<CanvasItemId> scale_bar_ids_;
    std::optional<Geometry> preview_data_;
    std::optional<CanvasItemId> preview_id_;
    bool host_labels_held_ = false;
};

} // namespace veltrac
