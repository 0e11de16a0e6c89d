#pragma once
// Reads what a DXF drawing shows in model space into plain records: lines, polylines (closed
// ones closed), and arcs, circles, ellipses, splines and bulged polyline segments flattened to
// points, with the content of block references (nested, scaled, mirrored, rotated, in arrays)
// and of the blocks dimensions draw; and its texts. Also its layers and its unit. Binary files
// are first turned into the equivalent group stream. Nothing here throws: a failure is a null result plus a
// message, and every count the file announces is checked before it is trusted.

#include "models.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "snapping.h" // DxfRecord, shared with the snap search

namespace veltrac {

// "line", "polyline" or "curve".
QString dxf_record_type_name(const DxfRecord& record);

using DxfRecords = std::vector<DxfRecord>;

struct DxfLayer {
    QString name;
    QString color;             // "#rrggbb" of the layer's colour
    int entities = 0;          // records of the drawing on this layer
    bool hidden_in_file = false; // frozen or off where the drawing was saved
};

// A TEXT or MTEXT: its lines (MTEXT formatting removed) in a frame of the text's own axes.
struct DxfText {
    QString text;     // lines separated by '\n'
    Point at;         // the point the alignment refers to
    Point along;      // the text's x axis, one text height (times its width factor) long
    Point up;         // its y axis, one text height (capital letters) long
    int halign = 0;   // 0 left, 1 centre, 2 right
    int valign = 0;   // 0 baseline, 1 bottom, 2 middle, 3 top
    std::int32_t layer = 0;
};

struct DxfDrawing {
    DxfRecords records;
    std::vector<DxfText> texts; // drawn, not snapped to
    std::vector<DxfLayer> layers; // records refer to these by index
    // Metres per drawing unit from $INSUNITS; none for a unitless drawing.
    std::optional<double> metres_per_unit;
    // Bounds of the records' points; only when there are any.
    bool has_extents = false;
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// What a drawing may ask for before it is refused as damaged or beyond what a sheet can hold.
struct DxfLimits {
    std::size_t max_points = 25'000'000;       // all records together, block copies included
    std::size_t max_entity_points = 5'000'000; // vertices or control points of one entity
    int max_block_depth = 32;                  // block references inside block references
};

// The drawing's model space with its layers and unit; no value with *error set (in the language
// lang, naming the reason) when the file cannot be read, is not a complete DXF drawing or goes
// beyond the limits.
std::optional<DxfDrawing> read_dxf_drawing(const QByteArray& bytes, QString* error,
                                           const DxfLimits& limits = {},
                                           const QString& lang = QStringLiteral("fr"));
// Same for a file, read piecewise so that only the records are held in memory.
std::optional<DxfDrawing> read_dxf_drawing_file(const QString& path, QString* error,
                                                const DxfLimits& limits = {},
                                                const QString& lang = QStringLiteral("fr"));

// The records alone.
std::optional<DxfRecords> read_dxf_file(const QString& path, QString* error);
std::optional<DxfRecords> read_dxf_bytes(const QByteArray& bytes, QString* error);

// True when the bytes start with the binary DXF sentinel.
bool is_binary_dxf(const QByteArray& bytes);

// Metres per unit of a $INSUNITS code; none for 0 (unitless) and unknown codes.
std::optional<double> metres_per_dxf_unit(int insunits);

} // namespace veltrac
