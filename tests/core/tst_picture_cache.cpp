// Sheet pictures: the form a sheet draws (the same pixels as always, for every image format and
// quarter turn), the size read from the header alone, and the cache that keeps decoded pictures
// within one memory budget, dropping the least recently used one nobody holds.

#include "i18n.h"
#include "picture_cache.h"
#include "../peak_memory.h"
#include "../picture_test_util.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace veltrac;
using veltrac::test::png_base64;
using veltrac::test::MB;

namespace {

// The way a sheet made its picture before: 8-bit RGBA, turned, then premultiplied.
QImage picture_as_before(const QImage& decoded, int rotation)
{
    const QImage base = decoded.convertToFormat(QImage::Format_RGBA8888);
    const QImage turned = rotation % 360 == 0
        ? base
        : base.transformed(QTransform().rotate(-rotation), Qt::FastTransformation);
    return turned.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A small picture with a distinct corner, half-transparent pixels and a colour ramp.
QImage sample(QImage::Format format)
{
    QImage img(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 36, y * 60, (x * y * 17) & 255, x == 0 ? 255 : 40 + x * 30));
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8)
        return img.convertToFormat(format, Qt::ThresholdDither);
    return img.convertToFormat(format);
}

// A PNG whose header declares a size but whose pixels are never needed for the size.
QImage blank_mono(int side)
{
    QImage img(side, side, QImage::Format_Mono);
    img.fill(1);
    return img;
}

// A JPEG whose size comes after tens of kilobytes of comment, as after a camera's metadata.
QByteArray jpeg_base64_after_metadata(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setText(QStringLiteral("Description"), QString(30000, QLatin1Char('x')));
    writer.write(img);
    return bytes.toBase64();
}

} // namespace

class TestPictureCache : public QObject {
    Q_OBJECT
private slots:
    void same_pixels_as_before_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rotation");
        const std::pair<const char*, QImage::Format> formats[] = {
            {"mono", QImage::Format_Mono},
            {"indexed", QImage::Format_Indexed8},
            {"grey", QImage::Format_Grayscale8},
            {"grey 16", QImage::Format_Grayscale16},
            {"rgb", QImage::Format_RGB32},
            {"argb", QImage::Format_ARGB32},
            {"argb premultiplied", QImage::Format_ARGB32_Premultiplied},
            {"rgba 64", QImage::Format_RGBA64},
            {"rgb888", QImage::Format_RGB888},
            {"rgb16", QImage::Format_RGB16},
        };
        for (const auto& [name, format] : formats)
            for (int rotation : {0, 90, 180, 270})
                QTest::addRow("%s %d", name, rotation) << int(format) << rotation;
    }
    void same_pixels_as_before()
    {
        QFETCH(int, format);
        QFETCH(int, rotation);
        const QImage decoded = sample(QImage::Format(format));
        QString error;
        const QImage picture = sheet_picture_from_image(decoded, rotation, &error);
        QVERIFY2(!picture.isNull(), qPrintable(error));
        QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(picture, picture_as_before(decoded, rotation));
    }

    // Through the embedded text, the header's size is the decoded picture's size.
    void size_from_header_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("error");
        const QByteArray png = png_base64(sample(QImage::Format_ARGB32));
        QTest::newRow("upright") << png << 0 << QSize(7, 5) << QString();
        QTest::newRow("quarter turn") << png << 90 << QSize(5, 7) << QString();
        QTest::newRow("half turn") << png << 180 << QSize(7, 5) << QString();
        QTest::newRow("three quarters") << png << 270 << QSize(5, 7) << QString();
        QTest::newRow("JPEG after its metadata")
            << jpeg_base64_after_metadata(sample(QImage::Format_RGB32)) << 90 << QSize(5, 7)
            << QString();
        QTest::newRow("not base64") << QByteArray("iVBOR*w0K") << 0 << QSize() << "base64 invalide";
        QTest::newRow("not a picture") << QByteArray("plain text").toBase64() << 0 << QSize()
                                       << "format d'image non reconnu";
        QTest::newRow("past the pixel limit")
            << png_base64(blank_mono(13000)) << 0 << QSize() << "image trop grande";
    }
    void size_from_header()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, rotation);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        QString why;
        const auto read = sheet_picture_size(text, rotation, &why);
        QCOMPARE(read.value_or(QSize()), size);
        QVERIFY2(why.contains(error), qPrintable(why));
        why.clear();
        const QImage picture = decode_sheet_picture(text, rotation, &why);
        QCOMPARE(picture.isNull() ? QSize() : picture.size(), size);
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    // A sheet's text runs past the part its size is read from: damage anywhere in it is found as
    // the strict decoder finds it, and a text it accepts gives the header's size.
    void size_of_a_long_text_data()
    {
        QTest::addColumn<QByteArray>("text");
        QImage noise(300, 200, QImage::Format_RGB32);
        QRandomGenerator rng(7); // noise does not compress: the text is long
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, rng.generate() | 0xff000000u);
        const QByteArray png = png_base64(noise);
        QVERIFY(png.size() > 100 * 1024);
        const qsizetype late = png.size() - 40;
        QTest::newRow("whole") << png;
        QTest::newRow("a stray sign near the end") << QByteArray(png).insert(late, '*');
        QTest::newRow("a line break near the end") << QByteArray(png).insert(late, '\n');
        QTest::newRow("padding in the middle") << QByteArray(png).insert(late, "==");
        // The text is checked in blocks of characters: damage on either side of a block's edge.
        for (const qsizetype at : {qsizetype(0), qsizetype(63), qsizetype(64), qsizetype(4097)})
            QTest::newRow(qPrintable(QStringLiteral("a stray sign at %1").arg(at)))
                << QByteArray(png).replace(at, 1, "*");
        QTest::newRow("one padding sign too many") << QByteArray(png).append('=');
        QTest::newRow("cut short") << png.left(png.size() - 3);
        QTest::newRow("cut short, padded") << png.left(png.size() - 3) + "=";
    }
    void size_of_a_long_text()
    {
        QFETCH(QByteArray, text);
        const bool valid = bool(QByteArray::fromBase64Encoding(
            text, QByteArray::AbortOnBase64DecodingErrors));
        QString why;
        const auto size = sheet_picture_size(text, 0, &why);
        QCOMPARE(size.has_value(), valid);
        if (valid)
            QCOMPARE(*size, QSize(300, 200));
        else
            QCOMPARE(why, QStringLiteral("base64 invalide"));
    }

    // A damaged picture is refused in the user's language: the German or Italian user reads no
    // French word, whichever check refused it.
    void refusal_in_the_users_language_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("header_only"); // the decode itself gives Qt's own text
        QImage noise(300, 200, QImage::Format_RGB32);
        QRandomGenerator rng(11);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, rng.generate() | 0xff000000u);
        const QByteArray long_png = png_base64(noise);
        QTest::newRow("not base64") << QByteArray("iVBOR*w0K") << "base64_invalid" << false;
        QTest::newRow("long text, not base64")
            << QByteArray(long_png).insert(long_png.size() - 40, '*') << "base64_invalid" << false;
        QTest::newRow("not a picture")
            << QByteArray("plain text").toBase64() << "image_format_unknown" << false;
        QTest::newRow("a format plans are not kept in")
            << QByteArray("P1\n2 2\n0 1\n1 0\n").toBase64() << "image_format_unsupported" << false;
        QTest::newRow("past the pixel limit")
            << png_base64(blank_mono(13000)) << "image_too_large" << false;
        QTest::newRow("a PNG signature alone")
            << QByteArray("\x89PNG\r\n\x1a\n", 8).toBase64() << "image_unreadable" << true;
    }
    void refusal_in_the_users_language()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(bool, header_only);
        const QStringList french = {"trop", "invalide", "illisible", "mémoire", "format d'image",
                                    "reconnu", "pris en charge", "pixels ;"};
        for (const QString lang : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")}) {
            // The text up to its first placeholder names the key's refusal.
            const QString opening = veltrac::tr(lang, key).section(QLatin1Char('{'), 0, 0);
            QVERIFY(!opening.isEmpty() && opening != key);
            QStringList errors;
            QString why;
            QVERIFY(!sheet_picture_size(text, 0, &why, lang));
            errors << why;
            if (!header_only) {
                why.clear();
                QVERIFY(decode_sheet_picture(text, 0, &why, lang).isNull());
                errors << why;
                why.clear();
                PictureCache cache(64 * MB);
                QVERIFY(cache.picture(text, 90, &why, lang).isNull());
                errors << why;
            }
            for (const QString& error : errors) {
                const QString where = lang + QStringLiteral(": ") + error;
                QVERIFY2(error.startsWith(opening), qPrintable(where));
                if (lang != QLatin1String("fr"))
                    for (const QString& word : french)
                        QVERIFY2(!error.contains(QRegularExpression(
                                     QStringLiteral("(?<!\\w)") + QRegularExpression::escape(word)
                                     + QStringLiteral("(?!\\w)"))),
                                 qPrintable(where));
            }
        }
    }

    // Pictures of 40 000 bytes (100 x 100) under budgets of a few pictures. Steps: "a" shows
    // sheet a (and lets it go), "+a" shows and holds it, "-a" lets a held one go.
    void keeps_within_budget_data()
    {
        QTest::addColumn<int>("budget_pictures");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("decodes");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fits") << 3 << "a b c a b c" << 3 << "abc";
        QTest::newRow("least recently shown goes") << 2 << "a b c" << 3 << "bc";
        QTest::newRow("shown again stays") << 2 << "a b a c" << 3 << "ac";
        QTest::newRow("again after it went") << 2 << "a b c a" << 4 << "ca";
        QTest::newRow("held one stays") << 2 << "+a b c d" << 4 << "ad";
        QTest::newRow("held ones may pass the budget") << 1 << "+a +b +c" << 3 << "abc";
        QTest::newRow("let go, then dropped") << 1 << "+a +b -a -b c" << 3 << "c";
        QTest::newRow("no budget keeps the last one only") << 0 << "a b a" << 3 << "a";
    }
    void keeps_within_budget()
    {
        QFETCH(int, budget_pictures);
        QFETCH(QString, steps);
        QFETCH(int, decodes);
        QFETCH(QString, kept);
        std::map<QChar, QByteArray> texts;
        for (QChar c : QStringLiteral("abcd")) {
            QImage img(100, 100, QImage::Format_RGB32);
            img.fill(qRgb(c.unicode(), 0, 0));
            texts[c] = png_base64(img);
        }
        PictureCache cache(qint64(budget_pictures) * 40000);
        std::map<QChar, QImage> held;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QChar sheet = step.back();
            if (step.startsWith(QLatin1Char('-'))) {
                held.erase(sheet);
                continue;
            }
            QString error;
            const QImage picture = cache.picture(texts[sheet], 0, &error);
            QVERIFY2(!picture.isNull(), qPrintable(error));
            QCOMPARE(picture.pixel(0, 0), qRgb(sheet.unicode(), 0, 0));
            if (step.startsWith(QLatin1Char('+')))
                held[sheet] = picture;
        }
        QCOMPARE(cache.decodes(), decodes);
        QString in_cache;
        for (QChar c : QStringLiteral("abcd"))
            if (cache.contains(texts[c], 0))
                in_cache += c;
        QString expected = kept;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(in_cache, expected);
        // Beyond the budget only what is held, and the last one shown.
        QVERIFY(cache.bytes() <= std::max<qint64>(cache.budget(), qint64(held.size() + 1) * 40000));
    }

    // A picture handed over (decoded by a worker) is found again; a rotation is its own picture.
    // A size noted for a text goes to that very text once; an equal copy reads its own header.
    void noted_size_is_taken_once_by_its_own_text()
    {
        PictureCache cache(64 * MB);
        const QByteArray text = png_base64(blank_mono(40));
        const QByteArray copy(text.constData(), text.size());
        cache.note_size(text, QSize(7, 9));
        QVERIFY(!cache.take_noted_size(copy));
        QCOMPARE(cache.take_noted_size(text), std::optional(QSize(7, 9)));
        QVERIFY(!cache.take_noted_size(text));
        cache.note_size(text, QSize(7, 9));
        cache.clear();
        QVERIFY(!cache.take_noted_size(text));
    }

    void handed_over_pictures()
    {
        QImage img(10, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QByteArray text = png_base64(img);
        PictureCache cache(MB);
        QString error;
        cache.insert(text, 0, sheet_picture_from_image(img, 0, &error));
        QVERIFY(cache.contains(text, 0));
        QCOMPARE(cache.picture(text, 0, &error).size(), QSize(10, 20));
        QCOMPARE(cache.decodes(), 0);
        QCOMPARE(cache.picture(text, 90, &error).size(), QSize(20, 10));
        QCOMPARE(cache.decodes(), 1);
        // Another buffer with the same content is another sheet's text.
        const QByteArray copy(text.constData(), text.size());
        QVERIFY(!cache.contains(copy, 0));
    }

    void default_budget()
    {
        qunsetenv("VELTRAC_PICTURE_BUDGET_MB");
        QVERIFY(default_picture_budget() >= 2048 * MB);
        QVERIFY(default_picture_budget() >= physical_memory_bytes() / 4);
        qputenv("VELTRAC_PICTURE_BUDGET_MB", "300");
        QCOMPARE(default_picture_budget(), 300 * MB);
        qputenv("VELTRAC_PICTURE_BUDGET_MB", "many");
        QVERIFY(default_picture_budget() >= 2048 * MB);
        qunsetenv("VELTRAC_PICTURE_BUDGET_MB");
    }

#ifdef Q_OS_UNIX
    // Sheets of 12 000² 1-bit PNG (a few kilobytes each, 576 MB each once decoded) shown one
    // after another: the memory they take stays within the budget.
    void budget_holds_in_memory_data()
    {
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("budget_mb");
        QTest::newRow("four sheets, room for two") << 4 << 12000 << 1200;
        QTest::newRow("four sheets, room for one") << 4 << 12000 << 700;
        QTest::newRow("six smaller sheets, room for two") << 6 << 8000 << 550;
    }
    void budget_holds_in_memory()
    {
        QFETCH(int, sheets);
        QFETCH(int, side);
        QFETCH(int, budget_mb);
        std::vector<QByteArray> texts;
        for (int i = 0; i < sheets; ++i) {
            QImage img = blank_mono(side);
            QPainter p(&img);
            p.drawLine(i * 100, 0, side, side - i * 100);
            p.end();
            texts.push_back(png_base64(img));
            QVERIFY(texts.back().size() < 200 * 1024);
        }
        const qint64 picture = qint64(side) * side * 4;
        const qint64 growth = peak_memory::peak_growth([&] {
            PictureCache cache(budget_mb * MB);
            for (int round = 0; round < 2; ++round)
                for (const QByteArray& text : texts) {
                    QString error;
                    if (cache.picture(text, 0, &error).isNull())
                        return false;
                }
            return cache.bytes() <= cache.budget();
        });
        QVERIFY2(growth > 0, "the pictures were not made");
        QVERIFY2(growth >= picture, qPrintable(QString::number(growth / MB)));
        QVERIFY2(growth <= budget_mb * MB * 11 / 10,
                 qPrintable(QStringLiteral("%1 MB for a budget of %2 MB")
                                .arg(growth / MB)
                                .arg(budget_mb)));
    }
#endif
};

QTEST_GUILESS_MAIN(TestPictureCache)
#include "tst_picture_cache.moc"
