/*
 * Turns a list of file paths into sheets, all or nothing: the first file that fails ends the call,
 * and the sheets built so far go with the local list. A PDF takes two passes, one through Poppler
 * for the page pictures and one over the document itself for line segments and text, from which a
 * drawing scale may be proposed. Other files are built by plan_from_file, and a picture must then
 * decode before its sheet is kept.
 */
#include "plan_import.h"

#include "dxf_reader.h"
#include "paper_scale.h"
#include "pdf_vectors.h"
#include "plan_image.h"
#include "plan_ops.h"
#include "poppler.h"
#include "shell_rules.h"

#include <QFileInfo>

namespace veltrac {

// The PNG is stored as base64 text; base "Site" and page 2 give a sheet named "Site - Page 2".
Plan pdf_page_plan(const QString& base, int page, const QByteArray& png)
{
    Plan plan(base + QStringLiteral(" - Page ") + QString::number(page));
    plan.image_data = png.toBase64();
    plan.rotation_deg = 0;
    return plan;
}

std::optional<std::vector<Plan>> plans_from_files(const QStringList& paths,
                                                  const PdfRenderOptions& pdf_options,
                                                  QString* error, const QString& lang)
{
    std::vector<Plan> plans;
    auto fail = [&](const QString& path, const QString& why) {
        if (error)
            *error = QStringLiteral("cannot import \"%1\": %2").arg(path, why);
        return std::nullopt;
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            return fail(path, info.exists() ? QStringLiteral("not a file")
                                            : QStringLiteral("no such file"));
        const QString ext = info.suffix().toLower();
        QString why;
        if (ext == QLatin1String("pdf")) {
            PdfTools tools;
            // If pdfinfo is not found, the second lookup is skipped: pdftocairo stays empty and
            // why keeps the first message, so the one test below covers both tools.
            tools.pdfinfo = poppler_tool(QStringLiteral("pdfinfo"), &why, lang);
            if (!tools.pdfinfo.isEmpty())
                tools.pdftocairo = poppler_tool(QStringLiteral("pdftocairo"), &why, lang);
            if (tools.pdftocairo.isEmpty())
                return fail(path, why);
            const auto pages = render_pdf_pages(path, tools, pdf_options, &why);
            if (!pages)
                return fail(path, why);
            // An empty list is a successful rendering of a PDF without pages, so it needs its own
            // refusal.
            if (pages->empty())
                return fail(path, QStringLiteral("the PDF has no pages"));
            const QString base = file_stem(path);
            // Each page's line work, and the scale when every page prints the same one.
            PdfVectorOptions vector_options;
            vector_options.dpi = pdf_options.dpi;
            // Made once per file, so the pages of one PDF share it while importing the same file
            // twice gives two sources.
            const QString source = new_uuid() + QLatin1Char('-') + info.fileName();
            std::vector<std::vector<int>> scales;
            // Sheets of earlier files may already be in the list; the scale found below must reach
            // only those from this index on.
            const std::size_t first = plans.size();
            for (std::size_t i = 0; i < pages->size(); ++i) {
                Plan plan = pdf_page_plan(base, int(i) + 1, (*pages)[i]);
                plan.pdf_dpi = pdf_options.dpi;
                plan.pdf_source = source;
                QString ignored;
                // Failing to extract vectors does not fail the import: the sheet is kept without
                // segments and its message is dropped.
                const auto lines
                    = extract_pdf_page_vectors(path, int(i) + 1, vector_options, &ignored);
                if (lines && !lines->segments.empty())
                    plan.pdf_segments = encode_line_segments(lines->segments);
                // A page without lines still adds an empty entry, so the list keeps one entry per
                // page.
                scales.push_back(lines ? find_paper_scales(lines->text) : std::vector<int>{});
                plans.push_back(std::move(plan));
            }
            if (const auto n = propose_paper_scale(scales).common)
                for (std::size_t i = first; i < plans.size(); ++i)
                    plans[i].scale_m_per_pixel = paper_scale_m_per_pixel(*n, pdf_options.dpi);
            continue;
        }
        if (!is_raster_plan_extension(ext) && ext != QLatin1String("dxf"))
            return fail(path, QStringLiteral("unsupported format .%1").arg(ext));
        auto plan = plan_from_file(path, &why, lang);
        if (!plan)
            return fail(path, why);
        // A picture that would show as a blank sheet is refused here, as the window would.
        if (plan->image_data
            && decode_plan_image(QByteArray::fromBase64(*plan->image_data), &why, lang).isNull())
            return fail(path, why.isEmpty() ? QStringLiteral("not a readable image") : why);
        plans.push_back(std::move(*plan));
    }
    return plans;
}

} // namespace veltrac
