// Draws the application's logos and window icons and writes them into resources/Logo-images.
// Run through make_logos.sh; the output files are committed, so a build needs neither this
// program nor an image tool.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

struct Colours {
    QColor outline; // house outline
    QColor measure; // dimension line across the house
    QColor text;    // name under the mark (none when invalid)
};

// The mark: a house outline (the thermal envelope) with a dimension line across it.
void draw_mark(QPainter& p, const QRectF& box, const Colours& c)
{
    // Coordinates below are on a 512-unit grid scaled by the box's width alone, so the box should
    // be square. In the logo's 400-pixel box, s is 0.78125 and (256, 60) lands at (256, 46.875).
    const double s = box.width() / 512.0;
    auto pt = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPainterPath house;
    house.moveTo(pt(256, 60));
    house.lineTo(pt(452, 222));
    house.lineTo(pt(404, 222));
    house.lineTo(pt(404, 420));
    house.lineTo(pt(108, 420));
    house.lineTo(pt(108, 222));
    house.lineTo(pt(60, 222));
    // Closing the path joins the last corner to the roof's peak with a round join, where a plain
    // line back would leave two caps.
    house.closeSubpath();
    QPen pen(c.outline, 30 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(house);

    QPen m(c.measure, 16 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(m);
    p.drawLine(pt(160, 330), pt(352, 330));
    p.drawLine(pt(160, 290), pt(160, 370));
    p.drawLine(pt(352, 290), pt(352, 370));
    // The arrowheads are filled without a pen, so they keep their exact size. Their tips, at 172
    // and 340, stop 4 units short of the end ticks, which are 16 wide around 160 and 352.
    p.setBrush(c.measure);
    p.setPen(Qt::NoPen);
    QPolygonF left{pt(172, 330), pt(212, 306), pt(212, 354)};
    QPolygonF right{pt(340, 330), pt(300, 306), pt(300, 354)};
    p.drawPolygon(left);
    p.drawPolygon(right);
}

// The 400-pixel box is centred across the image (56 + 400 + 56). The house's base, at 420 plus
// half its 30-unit pen, ends near row 340, and what lies below stays transparent.
QImage logo(const Colours& c)
{
    QImage img(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is blended onto it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The home screen writes its title just under the logo: keep the lower part empty.
    draw_mark(p, QRectF(56, 0, 400, 400), c);
    return img;
}

QImage icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = size * 0.18;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0x8b));
    p.drawRoundedRect(QRectF(0, 0, size, size), r, r);
    // The mark shrinks with the tile and sits slightly low: at size 256 its box is 204.8 wide,
    // starting at 25.6 from the left and 28.16 from the top.
    const double inset = size * 0.1;
    draw_mark(p, QRectF(inset, inset * 1.1, size - 2 * inset, size - 2 * inset),
              {Qt::white, QColor(0xf2, 0x9e, 0x38), {}});
    return img;
}

QByteArray png_bytes(const QImage& img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Shifts fix the byte order whatever the host's: 0x0102 is stored as 02 01.
void put_le16(QByteArray& b, int v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void put_le32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}
void put_be32(QByteArray& b, quint32 v)
{
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// An .ico holding PNG-compressed images, which every current Windows reads.
QByteArray make_ico(const QList<int>& sizes)
{
    // All images are encoded first, because the directory written ahead of them needs their sizes.
    QList<QByteArray> pngs;
    for (int s : sizes)
        pngs << png_bytes(icon(s));
    QByteArray out;
    put_le16(out, 0);
    put_le16(out, 1);
    put_le16(out, int(sizes.size()));
    // Images start after the 6-byte header and one 16-byte entry each: with six sizes, the first
    // is at byte 102.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i];
        // Width and height have one byte each, and the format stores 256 as 0.
        out.append(char(s >= 256 ? 0 : s));
        out.append(char(s >= 256 ? 0 : s));
        out.append(char(0));
        out.append(char(0));
        put_le16(out, 1);
        put_le16(out, 32);
        put_le32(out, quint32(pngs[i].size()));
        put_le32(out, offset);
        offset += quint32(pngs[i].size());
    }
    // Images follow in directory order without padding, as the offsets above assume.
    for (const auto& png : pngs)
        out += png;
    return out;
}

// An .icns with PNG entries: ic07 128, ic08 256, ic09 512 pixels.
QByteArray make_icns()
{
    const QList<QPair<const char*, int>> entries = {{"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
    QByteArray body;
    for (const auto& e : entries) {
        const QByteArray png = png_bytes(icon(e.second));
        body.append(e.first, 4);
        // The big-endian length counts the 8 bytes of tag and length too, so a 1000-byte PNG is
        // recorded as 1008. The file's own header below follows the same rule.
        put_be32(body, quint32(png.size() + 8));
        body += png;
    }
    QByteArray out("icns", 4);
    put_be32(out, quint32(body.size() + 8));
    return out + body;
}

bool write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Created before the argument check because Qt removes the options it recognises from argc and
    // argv.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_logos OUTPUT_FOLDER\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    const Colours on_light{QColor(0x1f, 0x6f, 0x8b), QColor(0xe0, 0x7a, 0x1f), QColor(0x22, 0x2b, 0x33)};
    const Colours on_dark{QColor(0x6c, 0xc8, 0xe0), QColor(0xf2, 0x9e, 0x38), QColor(0xe8, 0xe8, 0xe8)};
    // The chain stops at the first failed write: later files are not drawn, while those already
    // written stay in the folder.
    bool ok = write(dir.filePath(QStringLiteral("Logo fond clair sans fond.png")), png_bytes(logo(on_light)))
        && write(dir.filePath(QStringLiteral("Logo fond sombre sans fond.png")), png_bytes(logo(on_dark)))
        && write(dir.filePath(QStringLiteral("icon_256.png")), png_bytes(icon(256)))
        && write(dir.filePath(QStringLiteral("Veltrac.ico")), make_ico({16, 24, 32, 48, 64, 256}))
        && write(dir.filePath(QStringLiteral("Veltrac.icns")), make_icns());
    return ok ? 0 : 1;
}
