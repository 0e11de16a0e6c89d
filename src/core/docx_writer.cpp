/*
 * Builds a Word package in memory. The add_ methods only append blocks to a list; to_bytes later
 * streams that list into document.xml, adds the fixed styles, relationships and properties, and
 * zips all parts. A picture is split in two: its PNG bytes go to images_, its paragraph keeps the
 * index, and that index alone yields the relationship id and part name that tie the two together
 * again. The write_ helpers share one XML stream, so the order of their calls is the order of
 * elements in the file, which the format prescribes in many places.
 */
#include "docx_writer.h"

#include "json_util.h"

#include <QDateTime>
#include <QDir>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cmath>
#include <memory>

namespace veltrac {

namespace {

// The helpers below spell prefixes out in element names, such as w:p, and document_xml binds them
// to these URIs on the root element. An element with a further prefix needs its declaration there
// too.
const char* const NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
const char* const NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char* const NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
const char* const REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A4 portrait, 2 cm side margins (17 cm of text, the width of the plan pictures).
const int PAGE_W = 11906, PAGE_H = 16838, MARGIN_SIDE = 1134, MARGIN_TB = 1417;

// Relationship ids: rId1 is the styles part, images follow from rId100.
QString image_rel_id(int index)
{
    // Index 0 gives rId100. Both the picture markup and document_rels get the id from here, which
    // keeps reference and target in step.
    return QStringLiteral("rId%1").arg(100 + index);
}

QString image_part(int index)
{
    // Index 0 gives media/image1.png. The path is relative to the word folder, from which
    // relationship targets of document.xml resolve; to_bytes puts word/ in front for the zip
    // entry.
    return QStringLiteral("media/image%1.png").arg(index + 1);
}

QString align_value(DocxAlign a)
{
    switch (a) {
    case DocxAlign::Center: return QStringLiteral("center");
    case DocxAlign::Right: return QStringLiteral("right");
    case DocxAlign::Left: break;
    }
    return QStringLiteral("left");
}

// The stream writer keeps an empty element's tag open until the next write, so the attributes can
// still be added after it. They appear in the order of the list.
void empty_el(QXmlStreamWriter& w, const QString& name,
              std::initializer_list<std::pair<const char*, QString>> attrs)
{
    w.writeEmptyElement(name);
    for (const auto& [k, v] : attrs)
        w.writeAttribute(QString::fromLatin1(k), v);
}

void write_run_text(QXmlStreamWriter& w, const QString& text)
{
    // Line breaks inside a text become w:br; the rest keeps its spaces.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A break goes before each line but the first, so "a\n\nb" gives a, break, empty text, break,
    // b: the blank line survives.
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            w.writeEmptyElement(QStringLiteral("w:br"));
        w.writeStartElement(QStringLiteral("w:t"));
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        w.writeCharacters(lines[i]);
        w.writeEndElement();
    }
}

void write_picture(QXmlStreamWriter& w, const DocxPicture& pic, int drawing_id)
{
    const QString cx = QString::number(pic.width_emu), cy = QString::number(pic.height_emu);
    const QString name = QStringLiteral("Picture %1").arg(drawing_id);
    w.writeStartElement(QStringLiteral("w:drawing"));
    w.writeStartElement(QStringLiteral("wp:inline"));
    for (const char* d : {"distT", "distB", "distL", "distR"})
        w.writeAttribute(QString::fromLatin1(d), QStringLiteral("0"));
    // This is the space reserved in the text line; a:ext below is the size of the drawn shape.
    // Both take the same cx and cy, and a change to one alone would make the picture and its space
    // disagree.
    empty_el(w, QStringLiteral("wp:extent"), {{"cx", cx}, {"cy", cy}});
    empty_el(w, QStringLiteral("wp:docPr"), {{"id", QString::number(drawing_id)}, {"name", name}});
    w.writeStartElement(QStringLiteral("wp:cNvGraphicFramePr"));
    empty_el(w, QStringLiteral("a:graphicFrameLocks"), {{"noChangeAspect", "1"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:graphic"));
    w.writeStartElement(QStringLiteral("a:graphicData"));
    w.writeAttribute(QStringLiteral("uri"), QString::fromLatin1(NS_PIC));
    w.writeStartElement(QStringLiteral("pic:pic"));
    w.writeStartElement(QStringLiteral("pic:nvPicPr"));
    // mid(6) cuts off the "media/" in front, leaving a bare name such as image1.png.
    empty_el(w, QStringLiteral("pic:cNvPr"),
             {{"id", QString::number(drawing_id)}, {"name", image_part(pic.image_index).mid(6)}});
    empty_el(w, QStringLiteral("pic:cNvPicPr"), {});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("pic:blipFill"));
    // The markup holds no image data, only this id, which Word follows through document.xml.rels
    // to the PNG part.
    empty_el(w, QStringLiteral("a:blip"), {{"r:embed", image_rel_id(pic.image_index)}});
    w.writeStartElement(QStringLiteral("a:stretch"));
    // Without inset attributes the image is stretched over the whole shape, so its proportions
    // come from the cx and cy worked out in add_picture.
    empty_el(w, QStringLiteral("a:fillRect"), {});
    w.writeEndElement();
    w.writeEndElement(); // blipFill
    w.writeStartElement(QStringLiteral("pic:spPr"));
    w.writeStartElement(QStringLiteral("a:xfrm"));
    empty_el(w, QStringLiteral("a:off"), {{"x", "0"}, {"y", "0"}});
    empty_el(w, QStringLiteral("a:ext"), {{"cx", cx}, {"cy", cy}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:prstGeom"));
    w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    empty_el(w, QStringLiteral("a:avLst"), {});
    w.writeEndElement();
    w.writeEndElement(); // spPr
    w.writeEndElement(); // pic
    w.writeEndElement(); // graphicData
    w.writeEndElement(); // graphic
    w.writeEndElement(); // inline
    w.writeEndElement(); // drawing
}

void write_paragraph(QXmlStreamWriter& w, const DocxParagraph& p, int* drawing_id)
{
    w.writeStartElement(QStringLiteral("w:p"));
    // Plain left-aligned text needs no properties. When present they must be the first child of
    // the paragraph, with the style ahead of the alignment.
    if (!p.style_id.isEmpty() || p.align != DocxAlign::Left) {
        w.writeStartElement(QStringLiteral("w:pPr"));
        if (!p.style_id.isEmpty())
            empty_el(w, QStringLiteral("w:pStyle"), {{"w:val", p.style_id}});
        if (p.align != DocxAlign::Left)
            empty_el(w, QStringLiteral("w:jc"), {{"w:val", align_value(p.align)}});
        w.writeEndElement();
    }
    // Break, picture and text each get a run of their own, in this order, so a paragraph that had
    // all three would start on the new page. With none of them an empty w:p remains, which shows
    // as a blank line.
    if (p.page_break) {
        w.writeStartElement(QStringLiteral("w:r"));
        empty_el(w, QStringLiteral("w:br"), {{"w:type", "page"}});
        w.writeEndElement();
    }
    if (p.picture) {
        w.writeStartElement(QStringLiteral("w:r"));
        // The counter belongs to document_xml and is raised before use, so pictures are numbered
        // from 1 through the whole document.
        write_picture(w, *p.picture, ++*drawing_id);
        w.writeEndElement();
    }
    if (!p.text.isEmpty()) {
        w.writeStartElement(QStringLiteral("w:r"));
        write_run_text(w, p.text);
        w.writeEndElement();
    }
    w.writeEndElement();
}

void write_border(QXmlStreamWriter& w, const QString& edge, const DocxBorder& b)
{
    // The size goes out unconverted because w:sz counts eighths of a point: the default 4 is a
    // half-point line.
    empty_el(w, edge, {{"w:val", b.val}, {"w:sz", QString::number(b.size)}, {"w:color", b.color}});
}

void write_cell(QXmlStreamWriter& w, const DocxCell& c)
{
    w.writeStartElement(QStringLiteral("w:tc"));
    // Child order of cell properties is fixed by the format: width, borders, shading.
    w.writeStartElement(QStringLiteral("w:tcPr"));
    if (c.width_twips > 0)
        empty_el(w, QStringLiteral("w:tcW"), {{"w:w", QString::number(c.width_twips)}, {"w:type", "dxa"}});
    // An edge without a value is left out, and with it the whole border element when neither edge
    // is set.
    if (c.top || c.bottom) {
        w.writeStartElement(QStringLiteral("w:tcBorders"));
        if (c.top)
            write_border(w, QStringLiteral("w:top"), *c.top);
        if (c.bottom)
            write_border(w, QStringLiteral("w:bottom"), *c.bottom);
        w.writeEndElement();
    }
    if (c.fill)
        empty_el(w, QStringLiteral("w:shd"), {{"w:val", "clear"}, {"w:color", "auto"}, {"w:fill", *c.fill}});
    w.writeEndElement(); // tcPr

    // Written even when the text is empty, since a table cell must contain at least one paragraph.
    w.writeStartElement(QStringLiteral("w:p"));
    if (c.tight) {
        w.writeStartElement(QStringLiteral("w:pPr"));
        // Overrides the document defaults from styles_xml, 160 twips after and a line of 259. With
        // the rule "auto" a line is measured in 240ths, so 240 is exactly single spacing.
        empty_el(w, QStringLiteral("w:spacing"),
                 {{"w:before", "0"}, {"w:after", "0"}, {"w:line", "240"}, {"w:lineRule", "auto"}});
        w.writeEndElement();
    }
    if (!c.text.isEmpty()) {
        w.writeStartElement(QStringLiteral("w:r"));
        // Run properties have to come before the text they format, and bold before colour.
        if (c.bold || c.text_color) {
            w.writeStartElement(QStringLiteral("w:rPr"));
            if (c.bold)
                w.writeEmptyElement(QStringLiteral("w:b"));
            if (c.text_color)
                empty_el(w, QStringLiteral("w:color"), {{"w:val", *c.text_color}});
            w.writeEndElement();
        }
        write_run_text(w, c.text);
        w.writeEndElement();
    }
    w.writeEndElement(); // p
    w.writeEndElement(); // tc
}

void write_table(QXmlStreamWriter& w, const DocxTable& t)
{
    // The table width is the sum of its columns: 3000 and 6638 twips give 9638. Without columns
    // the sum is 0 and the type becomes "auto", leaving the width to Word.
    int total = 0;
    for (int cw : t.column_widths_twips)
        total += cw;
    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    empty_el(w, QStringLiteral("w:tblW"),
             {{"w:w", QString::number(total)}, {"w:type", total > 0 ? "dxa" : "auto"}});
    if (t.centered)
        empty_el(w, QStringLiteral("w:jc"), {{"w:val", "center"}});
    // Fixed layout makes Word keep the given widths instead of fitting columns to their contents.
    empty_el(w, QStringLiteral("w:tblLayout"), {{"w:type", "fixed"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    for (int cw : t.column_widths_twips)
        empty_el(w, QStringLiteral("w:gridCol"), {{"w:w", QString::number(cw)}});
    w.writeEndElement();
    // Cells carry their own width and are not compared with the grid above. The caller keeps the
    // number of cells in a row and their widths in step with column_widths_twips.
    for (const auto& row : t.rows) {
        w.writeStartElement(QStringLiteral("w:tr"));
        for (const DocxCell& c : row)
            write_cell(w, c);
        w.writeEndElement();
    }
    w.writeEndElement();
}

QByteArray xml_declaration()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

// Each part needs a content type, by extension or by name. The overrides give the three main XML
// parts their specific types in place of the general one, and png is declared only when there are
// pictures. A new kind of part has to be registered here as well.
QByteArray content_types(bool has_images)
{
    QByteArray x = xml_declaration();
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    if (has_images)
        x += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    x += "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "</Types>";
    return x;
}

QByteArray package_rels()
{
    QByteArray x = xml_declaration();
    // The entry point of the package: Word finds the main document through this relationship.
    // Targets count from the package root, and the ids are separate from those in document_rels,
    // so rId1 may occur in both.
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
         "</Relationships>";
    return x;
}

QByteArray document_rels(std::size_t image_count)
{
    QByteArray x = xml_declaration();
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    x += "<Relationship Id=\"rId1\" Type=\"" + QByteArray(REL_BASE) + "styles\" Target=\"styles.xml\"/>";
    // Relationships are written for indexes 0 up to the count, the same range for which to_bytes
    // adds image parts, so no target is left without its file.
    for (std::size_t i = 0; i < image_count; ++i)
        x += "<Relationship Id=\"" + image_rel_id(int(i)).toLatin1() + "\" Type=\""
            + QByteArray(REL_BASE) + "image\" Target=\"" + image_part(int(i)).toLatin1() + "\"/>";
    x += "</Relationships>";
    return x;
}

QByteArray core_properties(const QString& title)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("cp:coreProperties"));
    w.writeAttribute(QStringLiteral("xmlns:cp"),
                     QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    w.writeAttribute(QStringLiteral("xmlns:dcterms"), QStringLiteral("http://purl.org/dc/terms/"));
    w.writeAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    w.writeTextElement(QStringLiteral("dc:title"), title);
    w.writeStartElement(QStringLiteral("dcterms:created"));
    w.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("dcterms:W3CDTF"));
    // UTC in ISO form ends in "Z", as the declared W3CDTF type expects. The time is that of the
    // call, so writing the same document twice can give different bytes.
    w.writeCharacters(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Styles of a blank document: normal text, the title and two heading levels.
QByteArray styles_xml()
{
    QByteArray x = xml_declaration();
    // The ids Title, Heading1 and Heading2 are the ones add_heading assigns; renaming one here
    // without the other loses the formatting. Font sizes count half points, so 22 is 11 pt and 52
    // is 26 pt. keepNext holds a heading on the same page as the paragraph after it.
    x += R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
         R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/>)"
         R"(<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="fr-CH"/></w:rPr></w:rPrDefault>)"
         R"(<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
         R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
         R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
         R"(<w:pPr><w:spacing w:after="240" w:line="240" w:lineRule="auto"/></w:pPr>)"
         R"(<w:rPr><w:color w:val="176332"/><w:kern w:val="28"/><w:sz w:val="52"/><w:szCs w:val="52"/></w:rPr></w:style>)"
         R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
         R"(<w:pPr><w:keepNext/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr>)"
         R"(<w:rPr><w:b/><w:color w:val="176332"/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>)"
         R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
         R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="80"/><w:outlineLvl w:val="1"/></w:pPr>)"
         R"(<w:rPr><w:b/><w:color w:val="176332"/><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style>)"
         R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
         R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
         R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
         R"(</w:styles>)";
    return x;
}

// libzip handles, released on every path.
struct ZipDeleter {
    // Discarding drops the archive without writing it, which is what an early return needs; the
    // successful path closes it instead.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct SourceDeleter {
    // Gives up one reference; libzip frees the source when the last one is gone.
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

QString zip_message(zip_error_t* e)
{
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

// The parts zipped in memory, [Content_Types].xml first. The part buffers must outlive the
// archive's close, which is when libzip reads them.
bool zip_parts(const std::vector<std::pair<QString, QByteArray>>& parts, QByteArray* out,
               QString* error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty source that grows in memory and takes the place of a file as the archive's target.
    std::unique_ptr<zip_source_t, SourceDeleter> buffer(zip_source_buffer_create(nullptr, 0, 0, &ze));
    if (!buffer) {
        *error = zip_message(&ze);
        zip_error_fini(&ze);
        return false;
    }
    // On success the archive takes over the buffer's reference; on failure it stays with the
    // caller. Being declared after the buffer, the archive is also destroyed before it.
    std::unique_ptr<zip_t, ZipDeleter> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &ze));
    if (!archive) {
        *error = zip_message(&ze);
        zip_error_fini(&ze);
        return false;
    }
    // Without this second reference, closing the archive would free the buffer before the finished
    // bytes are read back below.
    zip_source_keep(buffer.get()); // the archive releases its reference on close
    for (const auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(archive.get(), data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = src ? zip_file_add(archive.get(), name.toUtf8().constData(), src,
                                                     ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                      : -1;
        if (index < 0) {
            // A successful zip_file_add takes ownership of the source. After a failure it still
            // belongs to this function and must be freed here.
            if (src)
                zip_source_free(src);
            *error = QString::fromLocal8Bit(zip_strerror(archive.get()));
            return false;
        }
        // PNG data is compressed already.
        if (name.endsWith(QLatin1String(".png")))
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The actual compressing and writing happens here. If it fails the archive stays open, so the
    // smart pointer still discards it.
    if (zip_close(archive.get()) != 0) {
        *error = QString::fromLocal8Bit(zip_strerror(archive.get()));
        return false;
    }
    archive.release(); // closed: freed by zip_close

    zip_stat_t st;
    zip_stat_init(&st);
    // The buffer now holds the finished archive. Its size comes from the stat, and it has to be
    // opened again for reading.
    if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0) {
        *error = zip_message(zip_source_error(buffer.get()));
        return false;
    }
    out->resize(qsizetype(st.size));
    const zip_int64_t n = zip_source_read(buffer.get(), out->data(), st.size);
    zip_source_close(buffer.get());
    // Covers a short read as well as the -1 that libzip returns on an error.
    if (n != zip_int64_t(st.size)) {
        *error = zip_message(zip_source_error(buffer.get()));
        return false;
    }
    return true;
}

} // namespace

qint64 cm_to_emu(double cm)
{
    // Rounds to the nearest unit: 17 cm gives 6120000.
    return std::llround(cm * 360000.0);
}

int cm_to_twips(double cm)
{
    // 17 cm is 9637.8 twips and rounds to 9638, exactly the text width that remains of PAGE_W:
    // 11906 - 2 * 1134.
    return int(std::lround(cm * 1440.0 / 2.54));
}

bool png_size(const QByteArray& png, int* width, int* height)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // The 24 bytes are the signature (8), the chunk length (4), the type IHDR at offset 12 (4),
    // and the width and height (4 each). Nothing after them is examined, so a true result vouches
    // for the header only.
    if (png.size() < 24 || !png.startsWith(signature) || png.mid(12, 4) != "IHDR")
        return false;
    // PNG stores numbers with the high byte first: 00 00 06 40 is 6 * 256 + 64 = 1600. The bytes
    // are read as unsigned because a plain char may be negative and would spoil the shifts.
    auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    };
    const quint32 w = be32(16), h = be32(20);
    // The PNG format allows at most 2^31 - 1 per side, which is also what fits an int. The outputs
    // are not touched on failure, and a height or width of zero never reaches the division in
    // add_picture.
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

void DocxDocument::add_heading(const QString& text, int level, DocxAlign align)
{
    DocxParagraph p;
    // Levels of 0 and below give the title, and deeper ones are held at 2, so 5 becomes Heading2;
    // styles_xml defines no further heading.
    p.style_id = level <= 0 ? QStringLiteral("Title") : QStringLiteral("Heading%1").arg(qMin(level, 2));
    p.align = align;
    p.text = text;
    blocks_.emplace_back(std::move(p));
}

void DocxDocument::add_paragraph(const QString& text, DocxAlign align)
{
    DocxParagraph p;
    p.align = align;
    p.text = text;
    blocks_.emplace_back(std::move(p));
}

bool DocxDocument::add_picture(const QByteArray& png, double width_cm, DocxAlign align,
                               QString* error)
{
    int w = 0, h = 0;
    // Checked before anything is appended, so a refused picture leaves the document unchanged.
    if (!png_size(png, &w, &h)) {
        if (error)
            *error = QStringLiteral("not a PNG image");
        return false;
    }
    DocxParagraph p;
    p.align = align;
    const qint64 cx = cm_to_emu(width_cm);
    // The index is the image count before the append, so this line must stay ahead of the
    // push_back. The height follows the pixel proportions: 17 cm wide at 1600 x 900 gives 6120000
    // * 900 / 1600 = 3442500 EMU. Working in double keeps the fraction until the final rounding.
    p.picture = DocxPicture{int(images_.size()), cx, std::llround(double(cx) * h / w)};
    images_.push_back(png);
    blocks_.emplace_back(std::move(p));
    return true;
}

void DocxDocument::add_page_break()
{
    // The break gets a paragraph of its own, without text or picture.
    DocxParagraph p;
    p.page_break = true;
    blocks_.emplace_back(std::move(p));
}

DocxTable& DocxDocument::add_table()
{
    // Appended empty and filled by the caller through the reference; widths and rows are read only
    // when the document is laid out.
    blocks_.emplace_back(DocxTable{});
    return std::get<DocxTable>(blocks_.back());
}

QByteArray DocxDocument::document_xml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    w.writeAttribute(QStringLiteral("xmlns:w"), QString::fromLatin1(NS_W));
    w.writeAttribute(QStringLiteral("xmlns:r"), QString::fromLatin1(NS_R));
    w.writeAttribute(QStringLiteral("xmlns:wp"), QString::fromLatin1(NS_WP));
    w.writeAttribute(QStringLiteral("xmlns:a"), QString::fromLatin1(NS_A));
    w.writeAttribute(QStringLiteral("xmlns:pic"), QString::fromLatin1(NS_PIC));
    w.writeStartElement(QStringLiteral("w:body"));
    // Starts anew in each call, so repeated output numbers the pictures alike.
    int drawing_id = 0;
    for (const auto& block : blocks_) {
        if (const auto* p = std::get_if<DocxParagraph>(&block))
            write_paragraph(w, *p, &drawing_id);
        else
            write_table(w, std::get<DocxTable>(block));
    }
    // A table may not end the body: Word wants a paragraph after it.
    if (!blocks_.empty() && std::holds_alternative<DocxTable>(blocks_.back()))
        w.writeEmptyElement(QStringLiteral("w:p"));
    // The page setup must be the last child of the body, after all blocks and the closing
    // paragraph.
    w.writeStartElement(QStringLiteral("w:sectPr"));
    empty_el(w, QStringLiteral("w:pgSz"), {{"w:w", QString::number(PAGE_W)}, {"w:h", QString::number(PAGE_H)}});
    empty_el(w, QStringLiteral("w:pgMar"),
             {{"w:top", QString::number(MARGIN_TB)}, {"w:right", QString::number(MARGIN_SIDE)},
              {"w:bottom", QString::number(MARGIN_TB)}, {"w:left", QString::number(MARGIN_SIDE)},
              {"w:header", "709"}, {"w:footer", "709"}, {"w:gutter", "0"}});
    w.writeEndElement();
    w.writeEndElement(); // body
    w.writeEndElement(); // document
    w.writeEndDocument();
    return out;
}

QByteArray DocxDocument::to_bytes(QString* error) const
{
    // The list owns the part bytes and lives until zip_parts has returned, as the archive needs.
    std::vector<std::pair<QString, QByteArray>> parts = {
        {QStringLiteral("[Content_Types].xml"), content_types(!images_.empty())},
        {QStringLiteral("_rels/.rels"), package_rels()},
        {QStringLiteral("docProps/core.xml"), core_properties(title_)},
        {QStringLiteral("word/document.xml"), document_xml()},
        {QStringLiteral("word/styles.xml"), styles_xml()},
        {QStringLiteral("word/_rels/document.xml.rels"), document_rels(images_.size())},
    };
    // Same index and same naming function as in document_rels, so each relationship finds its
    // part.
    for (std::size_t i = 0; i < images_.size(); ++i)
        parts.emplace_back(QStringLiteral("word/") + image_part(int(i)), images_[i]);
    QByteArray out;
    QString reason;
    if (!zip_parts(parts, &out, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    return out;
}

bool DocxDocument::save(const QString& path, QString* error) const
{
    QString reason;
    const QByteArray bytes = to_bytes(&reason);
    // An empty array can only mean failure, since a finished package has at least six parts. In
    // that case nothing is written to the path, and reason already holds the cause from to_bytes.
    if (!bytes.isEmpty() && write_file_atomically(path, bytes, &reason))
        return true;
    if (error)
        *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
    return false;
}

} // namespace veltrac
