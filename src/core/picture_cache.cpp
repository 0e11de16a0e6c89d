#include "picture_cache.h"

#include "i18n.h"
#include "plan_image.h"

#include <QTransform>

#include <algorithm>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#include <sys/types.h>
#else
#include <unistd.h>
#endif

namespace veltrac {

namespace {

constexpr qint64 MB = 1024 * 1024;
constexpr qint64 MIN_DEFAULT_BUDGET = 2048 * MB;

// Formats whose conversion to premultiplied ARGB gives the same pixels straight as through
// 8-bit RGBA, the form sheets were always drawn from. Any other (16-bit channels, premultiplied
// or packed forms) takes the way through RGBA, so its rounding stays as it was.
bool converts_straight(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        return true;
    default:
        return false;
    }
}

QString out_of_memory_text(QSize size, const QString& lang)
{
    return tr(lang, QStringLiteral("image_out_of_memory"),
              {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
}

QString bad_base64_text(const QString& lang)
{
    return tr(lang, QStringLiteral("base64_invalid"));
}

qint64 picture_bytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

bool quarter_turned(int rotation_deg)
{
    return ((rotation_deg % 360) + 360) % 180 == 90;
}

std::optional<QByteArray> base64_bytes(const QByteArray& base64, QString* error,
                                       const QString& lang)
{
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        if (error)
            *error = bad_base64_text(lang);
        return std::nullopt;
    }
    return std::move(*decoded);
}

// Byte-wide arithmetic throughout, which lets the compiler test many characters at once.
bool in_alphabet(unsigned char c)
{
    return static_cast<unsigned char>(c - 'A') < 26 || static_cast<unsigned char>(c - 'a') < 26
        || static_cast<unsigned char>(c - '0') < 10 || c == '+' || c == '/';
}

// What Qt's strict decoding accepts, checked without decoding: the standard alphabet, with
// one or two '=' only at the end of a text whose length is a multiple of four.
bool is_strict_base64(const QByteArray& text)
{
    const char* p = text.constData();
    const qsizetype n = text.size();
    // Whole blocks without a branch per character: opening a project runs this over every
    // sheet's megabytes.
    constexpr qsizetype BLOCK = 64;
    qsizetype i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        unsigned char all = 1;
        for (qsizetype j = 0; j < BLOCK; ++j)
            all &= in_alphabet(static_cast<unsigned char>(p[i + j]));
        if (!all)
            break;
    }
    for (; i < n; ++i) {
        if (in_alphabet(static_cast<unsigned char>(p[i])))
            continue;
        if (p[i] != '=' || n % 4 != 0)
            return false;
        return i == n - 1 || (i == n - 2 && p[n - 1] == '=');
    }
    return true;
}

} // namespace

qint64 physical_memory_bytes()
{
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys) : 0;
#elif defined(Q_OS_MACOS)
    int64_t bytes = 0;
    size_t length = sizeof bytes;
    return sysctlbyname("hw.memsize", &bytes, &length, nullptr, 0) == 0 ? qint64(bytes) : 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? qint64(pages) * page : 0;
#endif
}

qint64 default_picture_budget()
{
    bool ok = false;
    const qint64 set = qEnvironmentVariable("VELTRAC_PICTURE_BUDGET_MB").toLongLong(&ok);
    if (ok && set > 0)
        return set * MB;
    return std::max(MIN_DEFAULT_BUDGET, physical_memory_bytes() / 4);
}

QImage sheet_picture_from_image(const QImage& decoded, int rotation_deg, QString* error,
                                const QString& lang)
{
    auto fail = [&] {
        if (error)
            *error = out_of_memory_text(decoded.size(), lang);
        return QImage();
    };
    QImage picture = converts_straight(decoded.format())
        ? decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        : decoded.convertToFormat(QImage::Format_RGBA8888)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return fail();
    if (rotation_deg % 360 != 0) {
        // Quarter turns only move pixels, so turning after the conversion changes nothing.
        picture = picture.transformed(QTransform().rotate(-rotation_deg), Qt::FastTransformation);
        if (picture.isNull())
            return fail();
    }
    return picture;
}

QImage decode_sheet_picture(const QByteArray& base64, int rotation_deg, QString* error,
                            const QString& lang)
{
    const auto bytes = base64_bytes(base64, error, lang);
    if (!bytes)
        return QImage();
    QImage decoded = decode_plan_image(*bytes, error, lang);
    if (decoded.isNull())
        return QImage();
    return sheet_picture_from_image(std::exchange(decoded, QImage()), rotation_deg, error, lang);
}

std::optional<QSize> sheet_picture_size(const QByteArray& base64, int rotation_deg,
                                        QString* error, const QString& lang)
{
    // The header is near the start: a valid text's first part tells the size without the whole
    // picture being decoded (a sheet's text runs to megabytes). A PNG's is in its first bytes;
    // a JPEG's may follow tens of kilobytes of metadata.
    constexpr qsizetype HEAD_CHARS[] = {4 * 1024, 64 * 1024};
    if (base64.size() > HEAD_CHARS[0]) {
        if (!is_strict_base64(base64)) {
            if (error)
                *error = bad_base64_text(lang);
            return std::nullopt;
        }
        for (const qsizetype chars : HEAD_CHARS) {
            if (base64.size() <= chars)
                break;
            const QByteArray head =
                QByteArray::fromBase64(QByteArray::fromRawData(base64.constData(), chars));
            if (const auto size = plan_image_size(head, nullptr))
                return quarter_turned(rotation_deg) ? size->transposed() : *size;
        }
    }
    const auto bytes = base64_bytes(base64, error, lang);
    if (!bytes)
        return std::nullopt;
    const auto size = plan_image_size(*bytes, error, lang);
    if (!size)
        return std::nullopt;
    return quarter_turned(rotation_deg) ? size->transposed() : *size;
}

PictureCache::PictureCache(qint64 budget_bytes) : budget_(budget_bytes) {}

namespace {

// The same buffer, not an equal copy: a kept text names its sheet's by address.
bool same_buffer(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

PictureCache::Entry* PictureCache::find(const QByteArray& base64, int rotation_deg)
{
    for (Entry& e : entries_)
        if (e.rotation == rotation_deg && same_buffer(e.text, base64))
            return &e;
    return nullptr;
}

const PictureCache::Entry* PictureCache::find(const QByteArray& base64, int rotation_deg) const
{
    return const_cast<PictureCache*>(this)->find(base64, rotation_deg);
}

bool PictureCache::contains(const QByteArray& base64, int rotation_deg) const
{
    return find(base64, rotation_deg) != nullptr;
}

qint64 PictureCache::bytes() const
{
    qint64 total = 0;
    for (const Entry& e : entries_)
        total += e.image.sizeInBytes();
    return total;
}

void PictureCache::set_budget(qint64 bytes)
{
    budget_ = bytes;
    make_room(0);
}

void PictureCache::clear()
{
    entries_.clear();
    noted_text_.clear();
}

void PictureCache::make_room(qint64 incoming)
{
    qint64 held = bytes();
    while (held + incoming > budget_) {
        // A picture a sheet still holds would stay in memory anyway: only free ones go.
        auto victim = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->image.isDetached() && (victim == entries_.end() || it->used < victim->used))
                victim = it;
        if (victim == entries_.end())
            return;
        held -= victim->image.sizeInBytes();
        entries_.erase(victim);
    }
}

QImage PictureCache::picture(const QByteArray& base64, int rotation_deg, QString* error,
                             const QString& lang)
{
    if (Entry* e = find(base64, rotation_deg)) {
        e->used = ++clock_;
        return e->image;
    }
    const auto size = sheet_picture_size(base64, rotation_deg, error, lang);
    if (!size)
        return QImage();
    // A turned picture passes through a second copy while it is made.
    make_room(picture_bytes(*size) * (rotation_deg % 360 != 0 ? 2 : 1));
    ++decodes_;
    QImage image = decode_sheet_picture(base64, rotation_deg, error, lang);
    if (image.isNull())
        return QImage();
    entries_.push_back({base64, rotation_deg, image, ++clock_});
    return image;
}

void PictureCache::insert(const QByteArray& base64, int rotation_deg, const QImage& picture)
{
    if (picture.isNull())
        return;
    if (Entry* e = find(base64, rotation_deg)) {
        e->image = picture;
        e->used = ++clock_;
        return;
    }
    make_room(picture.sizeInBytes());
    entries_.push_back({base64, rotation_deg, picture, ++clock_});
}

void PictureCache::note_size(const QByteArray& base64, QSize size)
{
    noted_text_ = base64;
    noted_size_ = size;
}

std::optional<QSize> PictureCache::take_noted_size(const QByteArray& base64)
{
    if (noted_text_.isEmpty() || !same_buffer(noted_text_, base64))
        return std::nullopt;
    noted_text_.clear();
    return noted_size_;
}

PictureCache& picture_cache()
{
    static PictureCache cache(default_picture_budget());
    return cache;
}

} // namespace veltrac
