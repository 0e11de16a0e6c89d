#pragma once
// Where the labels of an element go on the screen at the current zoom, so that the labels of
// small elements never run into each other: the code and area inside the shape when they fit,
// else beside it; segment lengths outside their segment, and only when they fit its length.
// All sizes and positions in screen pixels.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace veltrac {

// Room kept between a label and the edge it belongs to.
inline constexpr double LABEL_MARGIN = 3.0;

struct CentrePlacement {
    bool inside = true;
    QPointF shift; // added to both labels
};
// The code label is centred on `anchor`, the area label `area_dy` below it (either may be
// empty). Inside when both fit within the shape's box less the margin, away from every box of
// `keep_clear` (the openings drawn over a wall, and their labels): at the anchor, else at the
// nearest place within the shape that is free. Else beside the box, centred on its side:
// right, left, below or above, the first clear of `keep_clear`, right when none is.
CentrePlacement place_centre_labels(const QRectF& shape, QPointF anchor, QSizeF code,
                                    QSizeF area, double area_dy,
                                    const std::vector<QRectF>& keep_clear = {});
// The box the two labels cover once placed.
QRectF centre_labels_box(QPointF anchor, QSizeF code, QSizeF area, double area_dy,
                         const CentrePlacement& placement);

// True when a text fits along the segment from a to b: its extent along the segment plus a
// margin at both ends is no longer than the segment.
bool segment_label_fits(QPointF a, QPointF b, QSizeF text);

// Shift of a label centred on the middle of a to b so that it lies just beside the segment, on
// the side away from `inside` (a point within the shape), or on the segment's left when there
// is none.
QPointF segment_label_shift(QPointF a, QPointF b, QSizeF text, std::optional<QPointF> inside);
// The same, stepped further out from the segment, by the label's own extent at a time up to
// twice, while it would cover a box of `keep_clear` (an opening's labels beside a wall's
// edge); the last step when none is clear.
QPointF segment_label_shift(QPointF a, QPointF b, QSizeF text, std::optional<QPointF> inside,
                            const std::vector<QRectF>& keep_clear);

} // namespace veltrac
