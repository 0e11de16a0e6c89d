#pragma once
// The program's own pictures (window icon, home logos), decoded once per process. The first
// image decode of a process also finds the image-format plugins, which takes longer than the
// decode itself: prefetching starts both on a worker while the window builds its widgets.

#include <QImage>
#include <QString>

#include <vector>

namespace veltrac {

// The file a theme names: an absolute path as it is, else one of the installed resources;
// empty for an empty name.
QString resource_file(const QString& name);

// Starts decoding every picture of a file (an .ico holds several sizes) on a worker.
void prefetch_resource_images(const QString& path);
// The pictures of a file, waiting for a prefetch under way; empty when it cannot be read.
std::vector<QImage> resource_images(const QString& path);
// The first picture of a file, or a null image.
QImage resource_image(const QString& path);

} // namespace veltrac
