#pragma once
// Renders every page of a PDF to PNG with Poppler's command-line tools, for import as sheets.
// The tools run as plain processes (argument lists, never a shell) with a time-out; the pages
// pass through a private folder in the temporary folder that is removed afterwards.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace veltrac {

struct PdfTools {
    QString pdfinfo;    // full path of the program
    QString pdftocairo; // full path of the program
};

struct PdfRenderOptions {
    int dpi = 120;
    int timeout_ms = 120000; // per tool run
    QString app_name = QStringLiteral("Veltrac");
};

// The page count in pdfinfo's output ("Pages:  3"); no value when it has none.
std::optional<int> parse_pdfinfo_pages(const QByteArray& output);

// PNG bytes of every page in page order; an empty list for a PDF without pages. No value and
// *error set (with the tool's own error output) when a tool is missing, fails, or times out,
// or the temporary folder cannot be made.
std::optional<std::vector<QByteArray>> render_pdf_pages(const QString& pdf_path,
                                                        const PdfTools& tools,
                                                        const PdfRenderOptions& options,
                                                        QString* error);

} // namespace veltrac
