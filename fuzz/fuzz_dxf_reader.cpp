// Feeds arbitrary bytes to the DXF reader, ASCII and binary alike. It must return a drawing or a
// reason, never crash or hang, a line record always has its two points, a curve's corners lie
// within its points, every record names one of the drawing's layers and its points, walked or
// looked up, are finite. The point budget is small so that a run is not spent making large but
// valid drawings.

#include "dxf_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    QString error;
    DxfLimits limits;
    limits.max_points = 200000;
    limits.max_entity_points = 50000;
    const auto drawing = read_dxf_drawing(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error, limits);
    if (!drawing) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    for (const DxfRecord& r : drawing->records) {
        if (r.type == DxfRecord::Type::Line && r.points.size() != 2)
            std::abort();
        for (std::uint32_t c : r.corners)
            if (c >= r.points.size())
                std::abort();
        if (r.layer < 0 || std::size_t(r.layer) >= drawing->layers.size())
            std::abort();
        // Arcs are flattened as they are walked: every point, walked or looked up, is finite.
        std::size_t n = 0;
        for (const Point p : r.points)
            if (++n, !std::isfinite(p.x) || !std::isfinite(p.y))
                std::abort();
        if (n != r.points.size() || (n && !std::isfinite(r.points.back().x)))
            std::abort();
    }
    return 0;
}
