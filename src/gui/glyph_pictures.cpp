#include "glyph_pictures.h"

#include "atomic_file.h"
#include "font_configuration.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStandardPaths>
#include <QPaintEvent>
#include <QStyleOptionToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

#include <cmath>
#include <cstring>
#include <optional>

#if __has_include(<fontconfig/fontconfig.h>) && defined(VELTRAC_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#define VELTRAC_FONT_FILES_FROM_FONTCONFIG 1
#endif

namespace veltrac {

namespace {

constexpr quint32 MAGIC = 0x56475031; // "VGP1"
constexpr quint32 FORMAT = 3;
// Against a damaged file, read at every start: a fast digest.
constexpr auto DIGEST = QCryptographicHash::Blake2b_256;
constexpr int MAX_SIDE = 1024;
constexpr int MAX_ENTRIES = 4096;
// The few texts of the toolbar in a few colours and sizes; more is some other use, drawn as
// text rather than held in memory without bound.
constexpr int MAX_PICTURES = 256;

QString picture_key(const QFont& font, const QString& text, const QSize& size, int alignment,
                    qreal ratio, const QColor& pen, int dpi)
{
    return GlyphPictures::font_key(font) + QChar(0x1f) + text + QChar(0x1f)
           + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height())
           + QLatin1Char('@') + QString::number(qRound(ratio * 1000)) + QLatin1Char('/')
           + QString::number(alignment) + QLatin1Char('/') + QString::number(pen.rgba(), 16)
           + QLatin1Char('/') + QString::number(dpi);
}

void draw_on(QImage* image, const QFont& font, const QColor& pen,
             const std::function<void(QPainter&)>& draw)
{
    QPainter p(image);
    // A painter's font marks nothing as set, and would take the picture's default font.
    QFont exact = font;
    exact.setResolveMask(QFont::AllPropertiesResolved);
    p.setFont(exact);
    p.setPen(pen);
    draw(p);
}

// `ink` (premultiplied, opaque) at `coverage`, as the raster engine blends a solid colour.
quint32 at_coverage(quint32 ink, uint coverage)
{
    quint32 t = (ink & 0xff00ff) * coverage;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 x = ((ink >> 8) & 0xff00ff) * coverage;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

void from_coverage(quint32 ink, const char* coverage, int n, quint32* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = at_coverage(ink, uchar(coverage[i]));
}

// A picture of text in one colour, as the colour and one coverage byte a pixel (a quarter of
// the file): the colour, with `coverage` filled, when every pixel is that colour at its own
// alpha; else 0. Glyphs overlapping in a pixel can leave it otherwise.
quint32 as_coverage(const QImage& image, QByteArray* coverage)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return 0;
    quint32 ink = 0;
    for (int y = 0; y < image.height() && !ink; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width() && !ink; ++x)
            if (qAlpha(line[x]) == 255)
                ink = line[x];
    }
    if (!ink)
        return 0;
    coverage->resize(qsizetype(image.width()) * image.height());
    char* out = coverage->data();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint a = qAlpha(line[x]);
            if (at_coverage(ink, a) != line[x]) {
                coverage->clear();
                return 0;
            }
            *out++ = char(a);
        }
    }
    return ink;
}

QString file_identity(const QString& path)
{
    const QFileInfo info(path);
    return path + QLatin1Char(':') + QString::number(info.size()) + QLatin1Char(':')
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

QString default_file()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/glyph-pictures.bin");
}

// A device position the picture lands on exactly: a whole-pixel translation at the picture's
// own ratio.
bool lands_on_pixels(const QTransform& t, const QPointF& at, qreal ratio)
{
    if (t.type() > QTransform::TxScale || !qFuzzyCompare(t.m11(), ratio)
        || !qFuzzyCompare(t.m22(), ratio))
        return false;
    const QPointF p = t.map(at);
    return std::abs(p.x() - std::round(p.x())) < 1e-6 && std::abs(p.y() - std::round(p.y())) < 1e-6;
}

} // namespace

GlyphPictures::GlyphPictures(QString file, QString fonts)
    : file_(std::move(file)), fonts_(std::move(fonts))
{
}

QString GlyphPictures::font_key(const QFont& font)
{
    // QFont::key() leaves out the families.
    return font.families().join(QLatin1Char(',')) + QLatin1Char('|') + font.toString();
}

namespace {

QStringList emoji_families()
{
    return {QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji"),
            QStringLiteral("Noto Color Emoji"), QFont().family()};
}

// Used from the GUI thread only.
std::optional<QFuture<GlyphPictures>>& shared_loading()
{
    static std::optional<QFuture<GlyphPictures>> loading;
    return loading;
}

bool shared_made = false;

} // namespace

GlyphPictures GlyphPictures::read_shared(const QString& file, const QStringList& emoji_families)
{
    GlyphPictures pictures(file, font_identity(emoji_families));
    pictures.load();
    return pictures;
}

void GlyphPictures::start_loading_shared()
{
    if (shared_made || shared_loading())
        return;
    // Finding the font files needs the font configuration (already loading in the program).
    start_loading_font_configuration();
    shared_loading() = QtConcurrent::run([file = default_file(), families = emoji_families()] {
        wait_for_font_configuration();
        return read_shared(file, families);
    });
}

GlyphPictures& GlyphPictures::shared()
{
    static GlyphPictures pictures = [] {
        shared_made = true;
        if (auto& loading = shared_loading())
            return loading->takeResult();
        return read_shared(default_file(), emoji_families());
    }();
    return pictures;
}

QString GlyphPictures::font_identity(const QStringList& emoji_families)
{
    QStringList parts{QString::fromLatin1(qVersion())};
#ifdef VELTRAC_FONT_FILES_FROM_FONTCONFIG
    // The file fontconfig picks for the families in their order, as Qt asks it.
    FcPattern* pattern = FcPatternCreate();
    for (const QString& family : emoji_families) {
        const QByteArray name = family.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            parts << file_identity(QString::fromUtf8(reinterpret_cast<char*>(path)));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    // A font added or replaced anywhere changes its folder's date; the signs and text are in
    // other fonts than the emoji.
    for (FcStrList* list : {FcConfigGetFontDirs(nullptr), FcConfigGetConfigFiles(nullptr)}) {
        while (FcChar8* path = FcStrListNext(list))
            parts << file_identity(QString::fromUtf8(reinterpret_cast<char*>(path)));
        FcStrListDone(list);
    }
#else
    // The emoji fonts the systems bring, and the font folders, where they keep them.
    const QString windows = qEnvironmentVariable("WINDIR", QStringLiteral("C:/Windows"));
    for (const QString& path : {windows + QStringLiteral("/Fonts/seguiemj.ttf"),
                                windows + QStringLiteral("/Fonts"),
                                QStringLiteral("/System/Library/Fonts/Apple Color Emoji.ttc"),
                                QStringLiteral("/System/Library/Fonts"),
                                QStringLiteral("/Library/Fonts")})
        if (QFileInfo::exists(path))
            parts << file_identity(path);
#endif
    parts << emoji_families;
    return parts.join(QLatin1Char(';'));
}

void GlyphPictures::load()
{
    loaded_ = true;
    if (file_.isEmpty())
        return;
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // Anything unexpected: start afresh and write a new file later.
    changed_ = true;
    QDataStream outer(&in);
    outer.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0;
    QByteArray payload, digest;
    outer >> magic >> format >> payload >> digest;
    if (outer.status() != QDataStream::Ok || magic != MAGIC || format != FORMAT
        || digest != QCryptographicHash::hash(payload, DIGEST))
        return;
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_6_0);
    QString fonts;
    quint32 n_sizes = 0, n_pictures = 0;
    s >> fonts >> n_sizes;
    if (s.status() != QDataStream::Ok || fonts != fonts_ || n_sizes > MAX_ENTRIES)
        return;
    QHash<QString, QSize> sizes;
    for (quint32 i = 0; i < n_sizes; ++i) {
        QString key;
        qint32 w = 0, h = 0;
        s >> key >> w >> h;
        if (s.status() != QDataStream::Ok || w < -1 || h < -1 || w > QWIDGETSIZE_MAX
            || h > QWIDGETSIZE_MAX)
            return;
        sizes.insert(key, QSize(w, h));
    }
    s >> n_pictures;
    if (s.status() != QDataStream::Ok || n_pictures > MAX_PICTURES)
        return;
    QHash<QString, QImage> pictures;
    for (quint32 i = 0; i < n_pictures; ++i) {
        QString key;
        qint32 w = 0, h = 0;
        double ratio = 1;
        quint32 ink = 0; // the one colour of a picture kept as its coverage, else 0
        QByteArray bits;
        s >> key >> w >> h >> ratio >> ink >> bits;
        if (s.status() != QDataStream::Ok || w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE
            || !(ratio > 0 && ratio <= 16) || bits.size() != qsizetype(w) * h * (ink ? 1 : 4))
            return;
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            if (ink)
                from_coverage(ink, bits.constData() + qsizetype(y) * w, w,
                              reinterpret_cast<quint32*>(image.scanLine(y)));
            else
                std::memcpy(image.scanLine(y), bits.constData() + qsizetype(y) * w * 4,
                            size_t(w) * 4);
        }
        image.setDevicePixelRatio(ratio);
        pictures.insert(key, image);
    }
    if (!s.atEnd())
        return;
    sizes_ = std::move(sizes);
    pictures_ = std::move(pictures);
    changed_ = false;
}

QSize GlyphPictures::size(const QString& key, const std::function<QSize()>& measure)
{
    if (!loaded_)
        load();
    if (auto it = sizes_.constFind(key); it != sizes_.constEnd())
        return *it;
    const QSize measured = measure();
    if (sizes_.size() < MAX_ENTRIES) {
        sizes_.insert(key, measured);
        changed_ = true;
    }
    ++made_;
    return measured;
}

QImage GlyphPictures::picture(const QFont& font, const QString& text, const QSize& size,
                              int alignment, qreal pixel_ratio, const QColor& pen, int dpi)
{
    const QSize pixels(qCeil(size.width() * pixel_ratio), qCeil(size.height() * pixel_ratio));
    return render(picture_key(font, text, size, alignment, pixel_ratio, pen, dpi), pixels,
                  pixel_ratio, dpi, font, pen, [&](QPainter& p) {
                      p.drawText(QRect(QPoint(0, 0), size), alignment, text);
                  });
}

QImage GlyphPictures::text_picture(const QFont& font, const QString& text, const QRectF& rect,
                                   int alignment, const QPointF& shift, int margin,
                                   const QColor& pen, const QColor& bg, int dpi)
{
    // In 64ths of a pixel, as text positions are kept.
    const auto sixty_fourths = [](qreal v) { return QString::number(qRound(v * 64)); };
    const QString key = QStringLiteral("at|")
                        + picture_key(font, text, QSize(), alignment, 1, pen, dpi) + QLatin1Char('|')
                        + sixty_fourths(rect.x()) + QLatin1Char(',') + sixty_fourths(rect.y())
                        + QLatin1Char(',') + sixty_fourths(rect.width()) + QLatin1Char(',')
                        + sixty_fourths(rect.height()) + QLatin1Char('+') + sixty_fourths(shift.x())
                        + QLatin1Char(',') + sixty_fourths(shift.y()) + QLatin1Char('~')
                        + QString::number(margin) + QLatin1Char('/') + QString::number(bg.rgba(), 16);
    // A text found to draw otherwise than its picture, where its glyphs overlap.
    const QString plain = QStringLiteral("plain|") + key;
    if (!loaded_)
        load();
    if (sizes_.contains(plain))
        return QImage();
    if (auto it = pictures_.constFind(key); it != pictures_.constEnd())
        return *it;
    // Made once the window has painted, before the pictures are written: this start draws the
    // text itself.
    if (!pending_.contains(key))
        pending_.insert(key, [=, this] { make_text_picture(key, font, text, rect, alignment, shift,
                                                     margin, pen, bg, dpi); });
    return QImage();
}

void GlyphPictures::make_text_picture(const QString& key, const QFont& font, const QString& text,
                                      const QRectF& rect, int alignment, const QPointF& shift,
                                      int margin, const QColor& pen, const QColor& bg, int dpi)
{
    const QString plain = QStringLiteral("plain|") + key;
    // The text is laid out where it is drawn: positions are cut to 64ths toward zero, so moving
    // the rectangle rather than the painter would change them.
    const QPointF whole(std::floor(rect.x()), std::floor(rect.y()));
    const QSize pixels(qCeil(shift.x() + rect.right() - whole.x()) + 2 * margin,
                       qCeil(shift.y() + rect.bottom() - whole.y()) + 2 * margin);
    const auto draw = [&](QPainter& p) {
        p.translate(QPointF(margin, margin) + shift - whole);
        p.drawText(rect, alignment, text);
    };
    const auto same_on_bg = [&](const QImage& picture) {
        // Where glyphs overlap, a pixel blended twice on the page and once from the picture
        // can come out a shade apart.
        QImage direct(pixels, QImage::Format_ARGB32_Premultiplied), put = direct;
        direct.setDotsPerMeterX(picture.dotsPerMeterX());
        direct.setDotsPerMeterY(picture.dotsPerMeterY());
        direct.fill(bg);
        put.fill(bg);
        draw_on(&direct, font, pen, draw);
        QPainter(&put).drawImage(0, 0, picture);
        if (direct == put)
            return true;
        if (sizes_.size() < MAX_ENTRIES) {
            sizes_.insert(plain, QSize(-1, -1));
            changed_ = true;
        }
        return false;
    };
    render(key, pixels, 1, dpi, font, pen, draw, same_on_bg);
}

QImage GlyphPictures::render(const QString& key, const QSize& pixels, qreal pixel_ratio, int dpi,
                             const QFont& font, const QColor& pen,
                             const std::function<void(QPainter&)>& draw,
                             const std::function<bool(const QImage&)>& accept)
{
    if (!loaded_)
        load();
    if (auto it = pictures_.constFind(key); it != pictures_.constEnd())
        return *it;
    // Full, or too large to keep: the caller draws the text itself.
    if (pictures_.size() >= MAX_PICTURES || pixels.width() > MAX_SIDE || pixels.height() > MAX_SIDE)
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(pixel_ratio);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::transparent);
    draw_on(&image, font, pen, draw);
    if (accept && !accept(image))
        return QImage();
    pictures_.insert(key, image);
    changed_ = true;
    ++made_;
    return image;
}

bool GlyphPictures::save_if_changed()
{
    for (const auto& make : std::exchange(pending_, {}))
        make();
    if (!changed_ || file_.isEmpty())
        return true;
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << fonts_ << quint32(sizes_.size());
        for (auto it = sizes_.constBegin(); it != sizes_.constEnd(); ++it)
            s << it.key() << qint32(it->width()) << qint32(it->height());
        s << quint32(pictures_.size());
        for (auto it = pictures_.constBegin(); it != pictures_.constEnd(); ++it) {
            const QImage& image = *it;
            QByteArray bits;
            const quint32 ink = as_coverage(image, &bits);
            if (!ink) {
                bits.reserve(qsizetype(image.width()) * image.height() * 4);
                for (int y = 0; y < image.height(); ++y)
                    bits.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                                qsizetype(image.width()) * 4);
            }
            s << it.key() << qint32(image.width()) << qint32(image.height())
              << double(image.devicePixelRatio()) << ink << bits;
        }
    }
    QByteArray data;
    {
        QDataStream outer(&data, QIODevice::WriteOnly);
        outer.setVersion(QDataStream::Qt_6_0);
        outer << MAGIC << FORMAT << payload
              << QCryptographicHash::hash(payload, DIGEST);
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    AtomicFile out(file_);
    if (!out.open() || !out.write(data) || !out.commit())
        return false;
    changed_ = false;
    return true;
}

namespace {

// How many characters of `text` are colour pictographs, and how many characters it has.
std::pair<qsizetype, qsizetype> count_colour_emoji(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    qsizetype emoji = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint c = points[i];
        const bool asks_emoji = i + 1 < points.size() && points[i + 1] == 0xFE0F;
        if (c == 0xFE0F || c >= 0x1F000 || asks_emoji)
            ++emoji;
    }
    return {emoji, points.size()};
}

} // namespace

bool has_colour_emoji(const QString& text)
{
    return count_colour_emoji(text).first > 0;
}

bool is_colour_emoji_text(const QString& text)
{
    const auto [emoji, all] = count_colour_emoji(text);
    return all > 0 && emoji == all;
}

namespace {

// A glyph widget's text. Colour glyphs blend as pictures do, so their picture lands as the same
// pixels everywhere.
bool shown_as_picture(const QString& text)
{
    if (!GlyphPictures::shared().marked(text))
        return false;
    return grey_text_pictures_exact() || is_colour_emoji_text(text);
}

} // namespace

bool grey_text_pictures_exact()
{
#ifdef VELTRAC_FONT_FILES_FROM_FONTCONFIG
    return true;
#else
    return false;
#endif
}

GlyphPictureStyle::GlyphPictureStyle(QStyle* base) : QProxyStyle(base) {}

void GlyphPictureStyle::drawItemText(QPainter* painter, const QRect& rect, int alignment,
                                     const QPalette& pal, bool enabled, const QString& text,
                                     QPalette::ColorRole text_role) const
{
    // Disabled text may be etched or dithered by the base style: drawn by it as ever.
    const QBrush brush = text_role == QPalette::NoRole ? painter->pen().brush() : pal.brush(text_role);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (!painter->device() || !enabled || !shown_as_picture(text) || rect.isEmpty()
        || brush.style() != Qt::SolidPattern || painter->opacity() != 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || !lands_on_pixels(painter->deviceTransform(), rect.topLeft(), ratio)) {
        QProxyStyle::drawItemText(painter, rect, alignment, pal, enabled, text, text_role);
        return;
    }
    const QImage picture =
        GlyphPictures::shared().picture(painter->font(), text, rect.size(), alignment, ratio,
                                        brush.color(), painter->device()->logicalDpiY());
    if (picture.isNull()) {
        QProxyStyle::drawItemText(painter, rect, alignment, pal, enabled, text, text_role);
        return;
    }
    painter->drawImage(rect.topLeft(), picture);
}

QSize GlyphButton::sizeHint() const
{
    // QToolButton::sizeHint() for a text-only button, with the text's size looked up.
    ensurePolished();
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const QFont f = font();
    const QString t = text();
    const QSize size = GlyphPictures::shared().size(
        QStringLiteral("button|") + GlyphPictures::font_key(f) + QChar(0x1f) + t, [&] {
            const QFontMetrics fm(f);
            const QSize text_size = fm.size(Qt::TextShowMnemonic, t);
            return QSize(text_size.width() + 2 * fm.horizontalAdvance(QLatin1Char(' ')),
                         text_size.height());
        });
    opt.rect.setSize(size);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &opt, size, this);
}

void GlyphButton::paintEvent(QPaintEvent* event)
{
    GlyphPictures::shared().mark(text());
    QToolButton::paintEvent(event);
}

void GlyphLabel::paintEvent(QPaintEvent* event)
{
    GlyphPictures::shared().mark(text());
    QLabel::paintEvent(event);
}

QString GlyphLabel::key(const char* which) const
{
    // What QLabel's hints of a plain text depend on besides the text and the font.
    const QMargins m = contentsMargins();
    const QList<int> numbers = {int(alignment()), margin(), indent(), frameWidth(), m.left(),
                                m.top(), m.right(), m.bottom(), minimumWidth(), minimumHeight(),
                                int(wordWrap()), int(textFormat())};
    QString key = QStringLiteral("label-") + QLatin1String(which) + QLatin1Char('|')
                  + GlyphPictures::font_key(font()) + QChar(0x1f) + text();
    for (int n : numbers)
        key += QLatin1Char('/') + QString::number(n);
    return key;
}

QSize GlyphLabel::sizeHint() const
{
    ensurePolished();
    return GlyphPictures::shared().size(key("hint"), [this] { return QLabel::sizeHint(); });
}

QSize GlyphLabel::minimumSizeHint() const
{
    ensurePolished();
    return GlyphPictures::shared().size(key("minimum"), [this] { return QLabel::minimumSizeHint(); });
}

} // namespace veltrac
