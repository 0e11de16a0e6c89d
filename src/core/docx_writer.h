#pragma once
// A small writer of Word documents (WordprocessingML packages): headings, paragraphs, inline
// PNG pictures, page breaks and tables with per-cell borders, shading and widths. The document
// is a plain list of blocks held in memory; to_bytes() lays out the whole package, and save()
// writes it atomically, so a failure never leaves a partial file.

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace veltrac {

enum class DocxAlign { Left, Center, Right };

// A border line of a cell edge: val "single"/"dashed", size in eighths of a point, RGB colour.
struct DocxBorder {
    QString val;
    int size = 4;
    QString color;
    friend bool operator==(const DocxBorder&, const DocxBorder&) = default;
};

struct DocxCell {
    QString text;
    int width_twips = 0; // 0: no width
    bool bold = false;
    std::optional<QString> text_color; // "RRGGBB"
    std::optional<QString> fill;       // background "RRGGBB"
    std::optional<DocxBorder> top, bottom;
    bool tight = false; // paragraph without spacing before/after, single line spacing
};

struct DocxTable {
    std::vector<int> column_widths_twips;
    bool centered = false;
    std::vector<std::vector<DocxCell>> rows;
};

struct DocxPicture {
    int image_index = 0; // into the document's images
    qint64 width_emu = 0;
    qint64 height_emu = 0;
};

struct DocxParagraph {
    QString style_id; // empty: normal text
    DocxAlign align = DocxAlign::Left;
    QString text;
    std::optional<DocxPicture> picture;
    bool page_break = false;
};

// Lengths: 1 cm = 360000 EMU = 1440/2.54 twips.
qint64 cm_to_emu(double cm);
int cm_to_twips(double cm);

// Pixel size of PNG bytes from their header; false when the bytes are no PNG image.
bool png_size(const QByteArray& png, int* width, int* height);

class DocxDocument {
public:
    // level 0: the title; 1 and 2: the headings of those levels.
    void add_heading(const QString& text, int level, DocxAlign align = DocxAlign::Left);
    void add_paragraph(const QString& text, DocxAlign align = DocxAlign::Left);
    // A paragraph holding the picture scaled to the width, height in proportion. Fails with
    // *error set when the bytes are no PNG image.
    bool add_picture(const QByteArray& png, double width_cm, DocxAlign align, QString* error);
    void add_page_break();
    // The returned table stays valid until the next block is added.
    DocxTable& add_table();

    void set_title(const QString& title) { title_ = title; }

    // The package bytes, or an empty array with *error set.
    QByteArray to_bytes(QString* error) const;
    // Writes through a temporary file in the target folder renamed into place.
    bool save(const QString& path, QString* error) const;

    const std::vector<std::variant<DocxParagraph, DocxTable>>& blocks() const { return blocks_; }

private:
    QByteArray document_xml() const;

    std::vector<std::variant<DocxParagraph, DocxTable>> blocks_;
    std::vector<QByteArray> images_;
    QString title_;
};

} // namespace veltrac
