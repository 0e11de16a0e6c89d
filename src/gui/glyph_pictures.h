#pragma once
// Pictures of colour-emoji texts (the toolbar's glyph buttons), drawn once per font, size and
// pixel ratio and reused. Decoding an emoji from its font is expensive (each one is a large
// compressed bitmap, and the text engine loads it again for every measure and every draw), so
// the pictures and the sizes a button needs are also kept between runs in a small file of the
// user's cache folder. That file is checked on reading: one of another version, damaged, or made
// with other font files is ignored, and rewritten when the window has painted.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QProxyStyle>
#include <QSet>
#include <QSize>
#include <QString>
#include <QToolButton>

#include <functional>

class QPainter;

namespace veltrac {

class GlyphPictures {
public:
    // `file`: where they are kept between runs (empty: nowhere). `fonts`: what names the font
    // files in use; a file made under other fonts is not used.
    GlyphPictures(QString file, QString fonts);

    // The process's own, kept in the user's cache folder and keyed by the emoji font files.
    static GlyphPictures& shared();
    // Starts finding the font files and reading the kept file for shared() on a worker, once
    // the font configuration is in; shared() then waits for that instead of doing it on the
    // GUI thread. Needs the application object.
    static void start_loading_shared();
    // The file the emoji font resolves to, with its size and date, the dates of the font folders
    // and font configuration, and the toolkit's version: a font, configuration or toolkit
    // update makes new pictures.
    static QString font_identity(const QStringList& emoji_families);

    // The size `measure` gives for `key` (which names everything the size depends on), measured
    // only when not known.
    QSize size(const QString& key, const std::function<QSize()>& measure);
    // `text` drawn as QPainter::drawText(QRect(0, 0, size), alignment, text) with `pen` on a
    // transparent picture of `size` at `pixel_ratio`, for a device of `dpi` logical dots per
    // inch (which sizes a font given in points). A null image once the store is full or for a
    // picture too large to keep: the text is then drawn as text.
    QImage picture(const QFont& font, const QString& text, const QSize& size, int alignment,
                   qreal pixel_ratio, const QColor& pen, int dpi = 96);
    // `text` drawn as QPainter::drawText(rect, alignment, text) at ratio 1 under a translation
    // by `shift` (a fraction of a pixel), on a transparent picture whose corner is `margin`
    // pixels before the whole pixel at or before the corner of `rect` (room for the ink beyond
    // the layout's box). Put with that corner on a whole pixel, it gives the pixels of drawing
    // the text under that translation (text at a fraction of a pixel lands on other pixels).
    // Null when not kept yet: the picture is then made by the next save_if_changed(), which
    // the window calls once it has painted. Null also as for picture(), and for a text whose
    // picture put on `bg` is not the text drawn there (where its glyphs overlap): that one is
    // then drawn as text at every run.
    QImage text_picture(const QFont& font, const QString& text, const QRectF& rect, int alignment,
                        const QPointF& shift, int margin, const QColor& pen, const QColor& bg,
                        int dpi);

    // Makes the text pictures asked for, then writes what was drawn or measured since the file
    // was read; nothing when nothing is new.
    // Returns false when the file could not be written.
    bool save_if_changed();
    bool changed() const { return changed_; }
    // Texts the glyph widgets show: drawn from pictures (see GlyphPictureStyle).
    void mark(const QString& text) { marked_.insert(text); }
    bool marked(const QString& text) const { return marked_.contains(text); }
    // How many pictures or sizes were made rather than found.
    int made() const { return made_; }
    // Everything about a font that changes how it draws, as a key.
    static QString font_key(const QFont& font);

private:
    static GlyphPictures read_shared(const QString& file, const QStringList& emoji_families);
    void load();
    // The picture kept under `key`, else one of `pixels` that `draw` paints with `font` and `pen`.
    void make_text_picture(const QString& key, const QFont& font, const QString& text,
                           const QRectF& rect, int alignment, const QPointF& shift, int margin,
                           const QColor& pen, const QColor& bg, int dpi);
    // A picture `accept` refuses is neither kept nor returned.
    QImage render(const QString& key, const QSize& pixels, qreal pixel_ratio, int dpi,
                  const QFont& font, const QColor& pen, const std::function<void(QPainter&)>& draw,
                  const std::function<bool(const QImage&)>& accept = {});

    QString file_;
    QString fonts_;
    bool loaded_ = false;
    bool changed_ = false;
    int made_ = 0;
    QHash<QString, QSize> sizes_;
    QHash<QString, QImage> pictures_;
    QSet<QString> marked_;
    QHash<QString, std::function<void()>> pending_; // text pictures to make before writing
};

// True for a text holding a pictograph shown in colour: a supplementary-plane symbol or one
// asking for the emoji presentation.
bool has_colour_emoji(const QString& text);
// True for a text every character of which is such a pictograph, as the glyph buttons hold.
bool is_colour_emoji_text(const QString& text);
// True where grey anti-aliased text put on screen as its picture gives the pixels of drawing
// it: where fontconfig's FreeType draws it (blended without gamma), not necessarily elsewhere.
bool grey_text_pictures_exact();

// The application style: its base draws everything, except that a glyph widget's text is put on
// screen as its picture whenever the result is the same pixels.
class GlyphPictureStyle : public QProxyStyle {
public:
    explicit GlyphPictureStyle(QStyle* base);
    void drawItemText(QPainter* painter, const QRect& rect, int alignment, const QPalette& pal,
                      bool enabled, const QString& text,
                      QPalette::ColorRole text_role = QPalette::NoRole) const override;
};

// A text-only tool button showing a glyph or a sign, measured from the shared sizes instead of
// by laying the text out, and drawn from its picture.
class GlyphButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-line plain-text label whose text holds colour emoji, with its size hints looked up in
// the shared sizes.
class GlyphLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key(const char* which) const;
};

} // namespace veltrac
