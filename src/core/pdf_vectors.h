#pragma once
// The line work of a PDF page, read in-process with Poppler: the straight segments of its
// stroked and filled paths (curves flattened) in the pixels of the page's picture as the import
// renders it (same dpi, page rotation and box), and the page's text for the scale detection.
// Safe to call from several threads at once, each on its own page.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace veltrac {

struct LineSegment {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const LineSegment&, const LineSegment&) = default;
};
using LineSegments = std::vector<LineSegment>;

struct PdfVectorOptions {
    int dpi = 120;
    // More segments than this on one page: the page keeps none (over_limit).
    std::size_t max_segments = 1'000'000;
    bool want_text = true;
    // Checked while the page is read: true stops it early (the result is then incomplete).
    const std::atomic<bool>* cancel = nullptr;
};

struct PdfPageVectors {
    LineSegments segments;
    bool over_limit = false;
    int width_px = 0; // size of the page's picture at the dpi
    int height_px = 0;
    // The page's text, one run per line, runs on one baseline joined by a space.
    QString text;
};

// One page (1-based) of a PDF file, or no value with *error set when Poppler refuses the file
// or the page does not exist.
std::optional<PdfPageVectors> extract_pdf_page_vectors(const QString& pdf_path, int page,
                                                       const PdfVectorOptions& options,
                                                       QString* error);
// The same from the file's bytes.
std::optional<PdfPageVectors> extract_pdf_page_vectors(const QByteArray& pdf_bytes, int page,
                                                       const PdfVectorOptions& options,
                                                       QString* error);
// Page count of a PDF, or no value with *error set.
std::optional<int> pdf_vector_page_count(const QString& pdf_path, QString* error);

// The stored form of a page's segments: little-endian float32 quadruples, zlib-compressed,
// in Base64. Empty segments give an empty text.
QByteArray encode_line_segments(const LineSegments& segments);
// No value for a text that is not such a form (bad Base64, bad compression, a length that is
// not a whole number of quadruples, a coordinate that is not finite).
std::optional<LineSegments> decode_line_segments(const QByteArray& base64);

// Segments of a picture of width w and height h as shown after a counter-clockwise rotation
// of rotation_deg (0, 90, 180, 270) of that picture.
LineSegments rotate_line_segments(const LineSegments& segments, int w, int h, int rotation_deg);

} // namespace veltrac
