#pragma once
// Decodes the raster background of a sheet from outside bytes (embedded Base64 data, an
// imported file, a rendered PDF page). One place sets the limits every decode obeys: the
// formats a plan may be stored in, and an upper bound on the pixel count that still admits an
// A0 sheet scanned at 300 dpi, so a hostile header cannot make the program allocate gigabytes.

#include <QImage>
#include <QString>

#include <optional>

class QIODevice;

namespace veltrac {

// Largest accepted raster: 150 million pixels (A0 at 300 dpi is about 9,933 x 14,043).
inline constexpr qint64 MAX_PLAN_IMAGE_PIXELS = 150'000'000;
// Largest accepted side, whatever the other one.
inline constexpr int MAX_PLAN_IMAGE_SIDE = 60'000;

// Reads an image by its content (PNG, JPEG, BMP, GIF, TIFF, ICO, ICNS). On failure returns a
// null image and sets *error to a short text for the message box, in the language lang (Qt's
// own reader texts excepted).
QImage decode_plan_image(QIODevice* device, QString* error,
                         const QString& lang = QStringLiteral("fr"));
QImage decode_plan_image(const QByteArray& bytes, QString* error,
                         const QString& lang = QStringLiteral("fr"));
// The size the image's header announces, after the same checks, without decoding it; no value
// with *error set when the checks refuse it or the header tells no size.
std::optional<QSize> plan_image_size(const QByteArray& bytes, QString* error,
                                     const QString& lang = QStringLiteral("fr"));

} // namespace veltrac
