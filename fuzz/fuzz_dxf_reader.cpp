// Feeds arbitrary bytes to the DXF reader, ASCII and binary alike. It must return records or a
// reason, never crash or hang, and a line record always has its two points.

#include "dxf_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    QString error;
    const auto records =
        read_dxf_bytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!records) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    for (const DxfRecord& r : *records)
        if (r.type == DxfRecord::Type::Line && r.points.size() != 2)
            std::abort();
    return 0;
}
