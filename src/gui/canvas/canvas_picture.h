#pragma once
// What a canvas shows, as a picture: rendered off-screen at the widget's size, so it works
// while the canvas is hidden or covered (the Word annex, the sheet pictures, the tests).

#include <QByteArray>
#include <QImage>
#include <QString>

namespace veltrac {

class CanvasView;

QImage render_image(CanvasView& canvas);
// The same as PNG bytes with 300 dpi recorded; empty on failure.
QByteArray export_png_bytes(CanvasView& canvas);
// Writes export_png_bytes to a file; false when it cannot be written.
bool export_to_image(CanvasView& canvas, const QString& filepath);

} // namespace veltrac
