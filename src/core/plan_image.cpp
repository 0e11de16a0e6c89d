/*
 * Turns outside image bytes into a QImage, or only into a size, behind one shared gate. The
 * byte-array entry points wrap their data in a buffer, and open_checked_reader looks at the
 * content's format and the announced size before any pixel is decoded. Decoding checks the size
 * again afterwards, since a header may announce none. A failure returns a null image or no value,
 * with a text in *error when the caller passed a pointer.
 */
#include "plan_image.h"

#include "i18n.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <array>

namespace veltrac {

namespace {

bool allowed_format(const QByteArray& format)
{
    // A format outside this list is refused even when an installed Qt plugin could read it.
    static const std::array<QByteArray, 9> ALLOWED = {"png", "jpeg", "jpg", "bmp", "gif",
                                                      "tiff", "tif", "ico", "icns"};
    const QByteArray f = format.toLower();
    return std::find(ALLOWED.begin(), ALLOWED.end(), f) != ALLOWED.end();
}

// Both bounds are inclusive. A raster of 50,000 x 4,000 passes the side test but fails on its 200
// million pixels. The product is taken in 64 bits because 60,000 x 60,000 overflows an int.
bool too_large(const QSize& size)
{
    return size.width() > MAX_PLAN_IMAGE_SIDE || size.height() > MAX_PLAN_IMAGE_SIDE
        || qint64(size.width()) * size.height() > MAX_PLAN_IMAGE_PIXELS;
}

QString too_large_text(const QSize& size, const QString& lang)
{
    return tr(lang, QStringLiteral("image_too_large"),
              {{QStringLiteral("width"), size.width()},
               {QStringLiteral("height"), size.height()},
               {QStringLiteral("limit"), int(MAX_PLAN_IMAGE_PIXELS / 1'000'000)}});
}

QString unreadable_text(const QString& lang)
{
    return tr(lang, QStringLiteral("image_unreadable"));
}

} // namespace

namespace {

// Opens a reader on the device after the format and announced-size checks; no value with
// *error set when they refuse.
bool open_checked_reader(QIODevice* device, QImageReader& reader, QString* error,
                         const QString& lang)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray format = QImageReader::imageFormat(device);
    if (format.isEmpty())
        return fail(tr(lang, QStringLiteral("image_format_unknown")));
    if (!allowed_format(format))
        return fail(tr(lang, QStringLiteral("image_format_unsupported"),
                       {{QStringLiteral("format"), QString::fromLatin1(format)}}));
    reader.setDevice(device);
    reader.setFormat(format);
    // Any orientation stored in the metadata is ignored, so the decoded image keeps the width and
    // height the header announces.
    reader.setAutoTransform(false);
    // Eight bytes a pixel covers 16-bit colour channels; the pixel bound below is the rule.
    reader.setAllocationLimit(int(MAX_PLAN_IMAGE_PIXELS * 8 / (1024 * 1024)) + 1);
    // A handler that cannot tell the size yet gives an invalid one, which passes here; each caller
    // has to deal with that case itself.
    const QSize announced = reader.size();
    if (announced.isValid() && too_large(announced))
        return fail(too_large_text(announced, lang));
    return true;
}

} // namespace

QImage decode_plan_image(QIODevice* device, QString* error, const QString& lang)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    QImageReader reader;
    if (!open_checked_reader(device, reader, error, lang))
        return QImage();
    QImage img = reader.read();
    if (img.isNull()) {
        // Some formats tell their size only once the header was read; a size past the bound
        // means the allocation limit refused the image.
        if (const QSize read_size = reader.size(); read_size.isValid() && too_large(read_size))
            return fail(too_large_text(read_size, lang));
        const QString why = reader.errorString();
        return fail(why.isEmpty() ? unreadable_text(lang) : why);
    }
    // Catches an image whose size was unknown before the read.
    if (too_large(img.size()))
        return fail(too_large_text(img.size(), lang));
    return img;
}

// Also works on the first part of a file: a head too short to hold the size gives no value, and
// the caller can try again with more bytes.
std::optional<QSize> plan_image_size(const QByteArray& bytes, QString* error,
                                     const QString& lang)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    if (!open_checked_reader(&buffer, reader, error, lang))
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        if (error)
            *error = unreadable_text(lang);
        return std::nullopt;
    }
    return size;
}

// The buffer lives only for this call, which is enough because the image is fully read before it
// returns.
QImage decode_plan_image(const QByteArray& bytes, QString* error, const QString& lang)
{
    QByteArray copy = bytes; // shares the data; QBuffer needs a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return decode_plan_image(&buffer, error, lang);
}

} // namespace veltrac
