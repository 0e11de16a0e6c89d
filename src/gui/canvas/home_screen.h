#pragma once
// The home tab's page: logo, title, version, introduction, tips and contact, in the colours of
// the window's theme, centred on the canvas and drawn again at every size.

#include <QColor>
#include <QImage>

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
    CanvasView& canvas_;
    CanvasHost& host_;
};

} // namespace veltrac
