#pragma once
// Reads the straight-line content of a DXF drawing (LINE, LWPOLYLINE, POLYLINE of model space)
// into plain records. ASCII files go through dxflib; binary files are first turned into the
// equivalent group stream. Nothing here throws: a failure is a null result plus a message.

#include "models.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "snapping.h" // DxfRecord, shared with the snap search

namespace veltrac {

// "line" or "polyline".
QString dxf_record_type_name(const DxfRecord& record);

using DxfRecords = std::vector<DxfRecord>;

// The records of the file's model space, in file order; no value with *error set when the file
// cannot be read or is not a complete DXF drawing.
std::optional<DxfRecords> read_dxf_file(const QString& path, QString* error);
// Same for the bytes of a DXF file held in memory (no temporary file).
std::optional<DxfRecords> read_dxf_bytes(const QByteArray& bytes, QString* error);

// True when the bytes start with the binary DXF sentinel.
bool is_binary_dxf(const QByteArray& bytes);

} // namespace veltrac
