#pragma once
// The home tab's page: logo, title, version, introduction, tips and contact, in the colours of
// the window's theme, centred on the canvas and drawn again at every size.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSizeF>

namespace veltrac {

class CanvasHost;
class CanvasView;

class HomeScreen {
public:
    explicit HomeScreen(CanvasView& canvas);

    // The theme's colours; the logo too, which only a home canvas needs.
    void load_colors();
    void load_assets();
    void draw();

    QColor bg_color, title_color, text_color, version_color;
    QImage logo;

private:
    // The size of a text as laid out once: the page is drawn again at every size of the canvas,
    // and at start-up the canvas takes two sizes before it is first shown.
    QSizeF text_size(const QString& text, const QFont& font, Qt::Alignment justify);

    CanvasView& canvas_;
    CanvasHost& host_;
    QHash<QString, QSizeF> text_sizes_;
    QPixmap scaled_logo_; // the logo at the side drawn last
    qint64 scaled_from_ = 0;
};

} // namespace veltrac
