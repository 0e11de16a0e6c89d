/*
 * Renders the canvas scene into an image of the widget's size, encodes it as PNG with a resolution
 * mark and writes it to a file, each step taking the result of the one before.
 */
#include "canvas/canvas_picture.h"

#include "canvas/sheet_background.h"
#include "canvas_view.h"
#include "json_util.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace veltrac {

QImage render_image(CanvasView& canvas)
{
    canvas.background().hold_picture();
    // At least one pixel each way: a QImage of zero size is null and cannot be painted on.
    const QSize size(std::max(1, canvas.width()), std::max(1, canvas.height()));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(canvas.canvas_scene()->backgroundBrush().color());
    QPainter painter(&img);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    canvas.canvas_scene()->render(&painter, area, area);
    painter.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

QByteArray export_png_bytes(CanvasView& canvas)
{
    QImage img = render_image(canvas);
    // PNG records dots per metre: 300 / 0.0254 is about 11811.02, rounded to 11811. The pixels
    // stay as they are.
    const int dpm = int(std::lround(300 / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG"))
        return {};
    return bytes;
}

bool export_to_image(CanvasView& canvas, const QString& filepath)
{
    const QByteArray png = export_png_bytes(canvas);
    if (png.isEmpty())
        return false;
    return write_file_atomically(filepath, png, nullptr);
}

} // namespace veltrac
