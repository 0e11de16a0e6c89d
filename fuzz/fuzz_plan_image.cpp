// Feeds arbitrary bytes to the decoder of sheet backgrounds. It must return an image within the
// size bound or a reason, whatever the header claims.

#include "plan_image.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image plugins (JPEG, GIF, TIFF, ICO, ICNS) are found through the application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    QString error;
    const QImage img = decode_plan_image(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (img.isNull()) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (qint64(img.width()) * img.height() > MAX_PLAN_IMAGE_PIXELS)
        std::abort();
    return 0;
}
