// Feeds damaged PDFs to the line-work reader: it must give segments within the page's picture
// (or a refusal with a reason), and their stored form must read back exactly.

#include "pdf_vectors.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    PdfVectorOptions options;
    options.max_segments = 20000;
    QString error;
    const auto page = extract_pdf_page_vectors(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), 1, options, &error);
    if (!page) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (page->segments.size() > options.max_segments || (page->over_limit && !page->segments.empty()))
        std::abort();
    for (const LineSegment& s : page->segments)
        if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2)
            || !std::isfinite(s.y2))
            std::abort();
    const auto back = decode_line_segments(encode_line_segments(page->segments));
    if (!back || back->size() != page->segments.size()
        || (!back->empty()
            && std::memcmp(back->data(), page->segments.data(),
                           back->size() * sizeof(LineSegment)) != 0))
        std::abort();
    return 0;
}
