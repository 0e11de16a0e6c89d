#pragma once
// Pictures for tests of sheets: a sheet's embedded background is the Base64 text of its file.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace veltrac::test {

constexpr qint64 MB = 1024 * 1024;

// The Base64 text of the picture as a PNG file, as a sheet embeds it.
inline QByteArray png_base64(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toBase64();
}

} // namespace veltrac::test
