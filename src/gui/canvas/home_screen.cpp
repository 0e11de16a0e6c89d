#include "canvas/home_screen.h"

#include "canvas/canvas_items.h"
#include "canvas_host.h"
#include "canvas_view.h"
#include "glyph_pictures.h"
#include "resource_images.h"
#include "utils_paths.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

QColor color_or(const QString& text, const QColor& fallback)
{
    const QColor c(text);
    return c.isValid() ? c : fallback;
}

QFont segoe(int size, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Segoe UI"), size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The dots per inch a font given in points is measured at when no device is named.
int default_dpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// A text of the page, put on screen as the kept picture of it where that gives the same pixels:
// a start then neither lays out nor renders the page's fonts.
class HomeTextItem : public ScreenTextItem {
public:
    // `bg`: the page's colour, on which it lies.
    HomeTextItem(const QString& text, const QFont& font, const QColor& color, Qt::Alignment justify,
                 QSizeF size, const QColor& bg)
        : ScreenTextItem(text, font, color, Anchor::Center, justify, size), font_(font),
          color_(color), bg_(bg), flags_(int(justify | Qt::AlignVCenter))
    {
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        const QTransform t = painter->deviceTransform();
        if (grey_text_pictures_exact() && painter->device() && t.type() <= QTransform::TxTranslate
            && painter->opacity() == 1.0
            && painter->compositionMode() == QPainter::CompositionMode_SourceOver) {
            // The font as drawing the text would take it, its unset parts from the device's.
            painter->setFont(font_);
            const QFont used = painter->font();
            const int dpi = painter->device()->logicalDpiY();
            const qreal pixels = used.pixelSize() > 0 ? used.pixelSize() : used.pointSizeF() * dpi / 72;
            const int margin = qCeil(pixels / 2) + 2; // room for slanted and overhanging ink
            const QRectF box = boundingRect();
            const QPointF whole_shift(std::floor(t.dx()), std::floor(t.dy()));
            const QPointF shift = QPointF(t.dx(), t.dy()) - whole_shift;
            const QImage picture = GlyphPictures::shared().text_picture(
                used, text(), box, flags_, shift, margin, color_, bg_, dpi);
            if (!picture.isNull()) {
                // Its corner on the whole pixel margin before the box's.
                const QPointF corner(std::floor(box.x()) - margin, std::floor(box.y()) - margin);
                painter->drawImage(corner - shift, picture);
                return;
            }
        }
        ScreenTextItem::paint(painter, option, widget);
    }

private:
    QFont font_;
    QColor color_, bg_;
    int flags_;
};

} // namespace

HomeScreen::HomeScreen(CanvasView& canvas) : canvas_(canvas), host_(canvas.app()) {}

void HomeScreen::load_colors()
{
    const QColor bg = color_or(host_.theme_value(QStringLiteral("home_bg")), Qt::white);
    bg_color = bg;
    title_color = color_or(host_.theme_value(QStringLiteral("home_title")), Qt::black);
    text_color = color_or(host_.theme_value(QStringLiteral("home_text")), Qt::black);
    version_color = color_or(host_.theme_value(QStringLiteral("home_version")), Qt::gray);
}

void HomeScreen::load_assets()
{
    load_colors();
    // Decoded once per process, shared by every home canvas.
    logo = resource_image(resource_file(host_.theme_value(QStringLiteral("logo"))));
}

QSizeF HomeScreen::text_size(const QString& text, const QFont& font, Qt::Alignment justify)
{
    const QString key = font.toString() + QChar(0x1f) + QString::number(int(justify))
                        + QChar(0x1f) + text;
    auto it = text_sizes_.constFind(key);
    if (it == text_sizes_.constEnd()) {
        // Kept between runs with the pictures: measuring lays the text out in its font.
        const QString kept = QStringLiteral("home|") + GlyphPictures::font_key(font) + QChar(0x1f)
                             + QString::number(int(justify)) + QLatin1Char('@')
                             + QString::number(default_dpi()) + QChar(0x1f) + text;
        const QSize size = GlyphPictures::shared().size(
            kept, [&] { return ScreenTextItem::measure(text, font, justify).toSize(); });
        it = text_sizes_.insert(key, QSizeF(size));
    }
    return *it;
}

void HomeScreen::draw()
{
    canvas_.delete_tag(QStringLiteral("home"));
    title_color = color_or(host_.theme_value(QStringLiteral("home_title")), title_color);
    text_color = color_or(host_.theme_value(QStringLiteral("home_text")), text_color);
    version_color =
        color_or(host_.theme_value(QStringLiteral("home_version")), version_color);
    const int w = canvas_.width(), h = canvas_.height();
    if (w < 100 || h < 100)
        return;
    const int cx = w / 2, cy = h / 2;
    const QStringList tags = {QStringLiteral("home"), QStringLiteral("ui")};

    if (!logo.isNull()) {
        const int side = int(std::min(w, h) * 0.35);
        if (side > 0) {
            if (scaled_logo_.width() != side || scaled_from_ != logo.cacheKey()) {
                scaled_logo_ = QPixmap::fromImage(
                    logo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                scaled_from_ = logo.cacheKey();
            }
            auto* item = new QGraphicsPixmapItem(scaled_logo_);
            item->setPos(cx - side / 2.0, cy - 200 - side / 2.0);
            canvas_.add_screen_item(item, tags);
        }
    }
    auto text = [&](const QString& s, double y, const QFont& font, const QColor& color,
                    Qt::Alignment justify) {
        auto* item =
            new HomeTextItem(s, font, color, justify, text_size(s, font, justify), bg_color);
        item->setPos(cx, y);
        return item;
    };
    canvas_.add_screen_item(text(canvas_.tr_key(QStringLiteral("home_title")), cy - 100, segoe(18, true),
                         title_color, Qt::AlignHCenter),
                    tags);
    canvas_.add_screen_item(text(canvas_.tr_key(QStringLiteral("home_version"),
                                 {{QStringLiteral("version"), host_.app_version()}}),
                            cy - 60,
                         segoe(12, false, true), version_color, Qt::AlignHCenter),
                    tags);
    canvas_.add_screen_item(text(canvas_.tr_key(QStringLiteral("home_intro")), cy + 20, segoe(12),
                         text_color, Qt::AlignHCenter),
                    tags);
    auto* tips = text(canvas_.tr_key(QStringLiteral("home_tips")), cy + 170, segoe(12), text_color,
                      Qt::AlignLeft);
    const QRectF box = tips->boundingRect().translated(cx, cy + 170).adjusted(-15, -15, 15, 15);
    auto* frame = new QGraphicsRectItem(box);
    frame->setPen(QPen(QColor(QStringLiteral("#176332")), 4));
    frame->setBrush(Qt::NoBrush);
    canvas_.add_screen_item(frame, {QStringLiteral("home")});
    canvas_.add_screen_item(tips, tags); // added after the frame, so above it
    // The contact lines keep to the bottom of a low window (1366 × 768) rather than leave it,
    // yet never climb onto the tips.
    auto* contact = text(canvas_.tr_key(QStringLiteral("home_contact")), 0, segoe(10, false, true),
                         text_color, Qt::AlignHCenter);
    const double half = contact->boundingRect().height() / 2;
    contact->setPos(cx, std::max(box.bottom() + 10 + half, std::min(cy + 420.0, h - 8 - half)));
    canvas_.add_screen_item(contact, tags);
}

} // namespace veltrac
