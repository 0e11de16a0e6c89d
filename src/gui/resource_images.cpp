#include "resource_images.h"

#include "utils_paths.h"

#include <QFileInfo>

#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace veltrac {

namespace {

std::vector<QImage> read_all(const QString& path, bool by_suffix)
{
    std::vector<QImage> images;
    // Our own files are named after their format. Trusting the suffix spares loading every
    // image-format plugin to ask it whether it reads PNG (which the toolkit reads itself); the
    // plugins' list is also a lock the GUI thread waits for while they load.
    QImageReader reader(path, by_suffix ? QFileInfo(path).suffix().toLower().toLatin1() : QByteArray());
    reader.setAutoDetectImageFormat(!by_suffix);
    do {
        QImage img = reader.read();
        if (img.isNull())
            break;
        // Scaling and drawing work on premultiplied pixels: converted here, on the worker, a
        // picture is not copied and converted again on the GUI thread at its first use.
        if (img.format() == QImage::Format_ARGB32)
            img.convertTo(QImage::Format_ARGB32_Premultiplied);
        images.push_back(std::move(img));
    } while (reader.jumpToNextImage());
    return images;
}

std::vector<QImage> read_all(const QString& path)
{
    std::vector<QImage> images = read_all(path, true);
    return images.empty() ? read_all(path, false) : images;
}

// Used from the GUI thread only; the workers touch nothing but their own future.
QHash<QString, QFuture<std::vector<QImage>>>& decoded()
{
    static QHash<QString, QFuture<std::vector<QImage>>> map;
    return map;
}

} // namespace

QString resource_file(const QString& name)
{
    if (name.isEmpty())
        return {};
    return QFileInfo(name).isAbsolute() ? name : resource_path(name);
}

void prefetch_resource_images(const QString& path)
{
    auto& map = decoded();
    if (!path.isEmpty() && !map.contains(path))
        map.insert(path, QtConcurrent::run(qOverload<const QString&>(read_all), path));
}

std::vector<QImage> resource_images(const QString& path)
{
    prefetch_resource_images(path);
    const auto it = decoded().constFind(path);
    return it == decoded().constEnd() ? std::vector<QImage>() : it->result();
}

QImage resource_image(const QString& path)
{
    const std::vector<QImage> images = resource_images(path);
    return images.empty() ? QImage() : images.front();
}

} // namespace veltrac
