#pragma once
// Decoded sheet pictures under one memory budget for all sheets. A sheet keeps its background
// as the Base64 text of its file; the picture drawn from it (decoded, turned by the sheet's
// rotation, premultiplied ARGB, four bytes a pixel) is made when a sheet is shown or exported
// and kept here, so showing it again costs nothing. When the pictures kept would pass the
// budget, the least recently used ones that nobody holds any more are dropped first.
//
// One thread only (the GUI thread, or the exporter's): workers that decode pictures hand them
// over with insert().

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace veltrac {

// The machine's physical memory in bytes; 0 when it cannot be told.
qint64 physical_memory_bytes();
// A quarter of the physical memory, at least 2 GB; VELTRAC_PICTURE_BUDGET_MB in the
// environment sets another budget (in megabytes) for machines shared with other work.
qint64 default_picture_budget();

// The form a sheet shows a decoded raster in: turned by `rotation_deg` (a quarter turn
// counter-clockwise per 90), premultiplied ARGB. Null with *error set (in the language lang,
// as for every error below) when memory runs out.
QImage sheet_picture_from_image(const QImage& decoded, int rotation_deg, QString* error,
                                const QString& lang = QStringLiteral("fr"));
// The sheet picture of an embedded Base64 text; null with *error set when it cannot be made.
QImage decode_sheet_picture(const QByteArray& base64, int rotation_deg, QString* error,
                            const QString& lang = QStringLiteral("fr"));
// The size decode_sheet_picture would give, read from the file's header without decoding it;
// no value with *error set when the text is no picture the program takes.
std::optional<QSize> sheet_picture_size(const QByteArray& base64, int rotation_deg,
                                        QString* error,
                                        const QString& lang = QStringLiteral("fr"));

class PictureCache {
public:
    explicit PictureCache(qint64 budget_bytes);

    // The picture of a sheet's text at a rotation: the one kept, or decoded now and kept. Room
    // is made before decoding. Null with *error set when it cannot be made.
    QImage picture(const QByteArray& base64, int rotation_deg, QString* error,
                   const QString& lang = QStringLiteral("fr"));
    // Keeps a picture decoded elsewhere for this text and rotation.
    void insert(const QByteArray& base64, int rotation_deg, const QImage& picture);
    bool contains(const QByteArray& base64, int rotation_deg) const;

    qint64 budget() const { return budget_; }
    void set_budget(qint64 bytes);
    qint64 bytes() const;        // held by the pictures kept
    std::size_t size() const { return entries_.size(); }
    int decodes() const { return decodes_; } // pictures decoded by picture() so far
    void clear();

    // A text's picture size as the worker that made the text read it, for the one sheet about
    // to be made of it: reading it again checks megabytes of text on this thread. One is kept.
    void note_size(const QByteArray& base64, QSize size);
    // The size noted for this very text (not an equal copy), dropped as it is taken.
    std::optional<QSize> take_noted_size(const QByteArray& base64);

private:
    struct Entry {
        QByteArray text; // keeps the buffer alive, so its address names it
        int rotation = 0;
        QImage image;
        quint64 used = 0;
    };
    Entry* find(const QByteArray& base64, int rotation_deg);
    const Entry* find(const QByteArray& base64, int rotation_deg) const;
    // Drops unheld pictures, least recently used first, until `incoming` more bytes fit.
    void make_room(qint64 incoming);

    qint64 budget_;
    std::vector<Entry> entries_;
    quint64 clock_ = 0;
    int decodes_ = 0;
    QByteArray noted_text_; // keeps the buffer alive, so its address names it
    QSize noted_size_;
};

// The cache every sheet of the process shares, with the default budget.
PictureCache& picture_cache();

} // namespace veltrac
