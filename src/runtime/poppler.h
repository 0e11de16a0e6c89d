#pragma once
// Runs Poppler's command-line tools (pdfinfo, pdftocairo) as plain processes: argument lists,
// no shell, a time-out, and their error output returned for the message box.

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrac {

// The bundled Poppler folder of the installation ("_internal/poppler/<os>/bin" next to the
// program, <os> being "library" on Windows, "mac" on macOS, "linux" on Linux), whether or not it
// exists; no value on any other system.
std::optional<QString> get_poppler_path();

// Full path of a Poppler tool ("pdfinfo", "pdftocairo"): from the bundled folder when it holds
// the tool, else from PATH (installations that use the system's Poppler). Empty with *error set
// ("Poppler introuvable : <folder>", in the language lang) when neither has it.
QString poppler_tool(const QString& name, QString* error,
                     const QString& lang = QStringLiteral("fr"));

struct PopplerOptions {
    int timeout_ms = 120000;
    QString lang = QStringLiteral("fr"); // of the program's own error texts (not the tools')
};

// Number of pages of a PDF (pdfinfo), or no value with *error set.
std::optional<int> pdf_page_count(const QString& pdf_path, QString* error,
                                  const PopplerOptions& options = {});

// Renders one page (1-based) to a PNG file "<out_base>.png" with pdftocairo; returns that path,
// or an empty text with *error set.
QString render_pdf_page_to_file(const QString& pdf_path, int page, int dpi,
                                const QString& out_base, QString* error,
                                const PopplerOptions& options = {});

// Renders one page (1-based) and returns the PNG bytes; the intermediate file is removed.
std::optional<QByteArray> render_pdf_page_png(const QString& pdf_path, int page, int dpi,
                                              QString* error, const PopplerOptions& options = {});

} // namespace veltrac
