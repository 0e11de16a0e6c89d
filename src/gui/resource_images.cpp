#include "resource_images.h"

#include "utils_paths.h"

#include <QFileInfo>

#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace veltrac {

namespace {

std::vector<QImage> read_all(const QString& path)
{
    std::vector<QImage> images;
    QImageReader reader(path);
    do {
        QImage img = reader.read();
        if (img.isNull())
            break;
        images.push_back(std::move(img));
    } while (reader.jumpToNextImage());
    return images;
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
        map.insert(path, QtConcurrent::run(read_all, path));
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
