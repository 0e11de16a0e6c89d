// Feeds arbitrary bytes as pdfinfo's output to the page measuring of PDF import: every page gets
// a size that is finite and not negative, and the limit check, the memory estimate and the
// sentence for a refused page stay sound whatever the numbers.

#include "pdf_import.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    const QByteArray output(reinterpret_cast<const char*>(data), qsizetype(size));
    const int pages = std::clamp(parse_pdfinfo_pages(output).value_or(3), 0, 2000);
    const std::vector<PdfPageSize> sizes = parse_pdfinfo_page_sizes(output, pages);
    if (int(sizes.size()) != pages)
        std::abort();
    for (const PdfPageSize& s : sizes) {
        if (!std::isfinite(s.width_pt) || !std::isfinite(s.height_pt) || s.width_pt < 0
            || s.height_pt < 0 || s.rotation_deg < 0 || s.rotation_deg >= 360)
            std::abort();
        for (int dpi : {1, 120, 600}) {
            const auto [w, h] = rendered_pixels(s, dpi);
            if (w < 0 || h < 0 || render_memory_estimate(s, dpi) <= 0)
                std::abort();
            if (!page_fits_image_limit(s, dpi)
                && pdf_page_problem_text({1, PdfPageProblem::TooLarge, s, dpi, {}}, "fr").isEmpty())
                std::abort();
        }
    }
    return 0;
}
