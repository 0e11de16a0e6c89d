// Emoji texts shown from pictures drawn once: the pixels are those of drawing the text, and the
// pictures kept between runs are used only when the file holding them is sound and was made
// under the same fonts.
#include "glyph_pictures.h"
#include "themes.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

using namespace veltrac;

namespace {

// The toolbar's font for glyph buttons.
QFont emoji_font(int pixels)
{
    // The first installed emoji family in this order draws the glyphs. The application's own
    // family comes last, so that ordinary letters beside an emoji still find a font.
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji"),
                   QStringLiteral("Noto Color Emoji"), f.family()});
    // A size in pixels does not depend on the device's dots per inch. Callers that need the
    // opposite replace it with a size in points, which overrides this one.
    f.setPixelSize(pixels);
    return f;
}

// A single code point that is an emoji by itself. INFO below is a plain character turned into an
// emoji by the selector U+FE0F after it, and LINKED mixes an emoji with ordinary letters.
const QString FOLDER = QStringLiteral("\U0001F4C2");
const QString INFO = QStringLiteral("\u2139\uFE0F");
const QString LINKED = QStringLiteral("\U0001F517 Accrochage angles  - ");

// `text` drawn on `bg` in `rect`: straight, or as its picture put there.
QImage drawn(GlyphPictures* pictures, const QFont& font, const QString& text, const QRect& rect,
             int alignment, const QColor& pen, const QColor& bg, qreal ratio = 1, int dpi = 96)
{
    // The canvas is 120 by 40 in logical units, so at ratio 2 it holds 240 by 80 device pixels and
    // both ways of drawing use the same coordinates.
    QImage image(QSize(120, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Qt images keep dots per metre, hence the division by 0.0254: 96 dpi gives 3780 and 144 dpi
    // gives 5669. It has to be set before the painter opens, as fonts in points are resolved
    // against it.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(bg);
    QPainter p(&image);
    if (pictures) {
        // The alignment is already applied inside the picture, which covers the whole size of
        // `rect`, so it goes to the top left corner and nowhere else.
        p.drawImage(rect.topLeft(),
                    pictures->picture(font, text, rect.size(), alignment, ratio, pen, dpi));
    } else {
        p.setFont(font);
        p.setPen(pen);
        p.drawText(rect, alignment, text);
    }
    return image;
}

QByteArray read_all(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file, so callers that
    // need the content check what came back.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failing check here returns from this helper only. The failure is recorded, but the calling
    // test carries on after the call.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and takes the rows of a slot
// from the one of the same name ending in _data. The shared pictures must come first: their test
// needs to start the loading before a widget of a later test asks for them.
class TestGlyphPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shared_ones_are_read_on_a_worker();
    void emoji_texts();
    void pictures_are_the_drawn_pixels_data();
    void pictures_are_the_drawn_pixels();
    void text_pictures_at_fractions_are_the_drawn_pixels_data();
    void text_pictures_at_fractions_are_the_drawn_pixels();
    void widgets_look_and_measure_as_plain_ones();
    void kept_between_runs();
    void unusable_files_are_ignored_and_rewritten_data();
    void unusable_files_are_ignored_and_rewritten();
    void unwritable_folder_is_not_fatal();
    void store_is_bounded();

private:
    // Removed with everything in it when the test object goes. Tests write to sub-folders of their
    // own, so that one never finds pictures kept by another.
    QTemporaryDir dir_;
};

void TestGlyphPictures::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The shared pictures (used by the widgets) stay out of the user's cache folder.
    qputenv("XDG_CACHE_HOME", dir_.filePath(QStringLiteral("cache")).toLocal8Bit());
    // Set after the cache folder is redirected, as the style belongs to the whole application from
    // here on and may draw from the shared pictures. The application takes ownership of it.
    QApplication::setStyle(new GlyphPictureStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

void TestGlyphPictures::shared_ones_are_read_on_a_worker()
{
    // Started as the window starts it, before anything asks for them (first of these tests).
    GlyphPictures::start_loading_shared();
    GlyphPictures& shared = GlyphPictures::shared();
    // The same address twice: callers share one store, and asking again does not build a second
    // one.
    QCOMPARE(&GlyphPictures::shared(), &shared);
    QCOMPARE(shared.size(QStringLiteral("a size"), [] { return QSize(3, 4); }), QSize(3, 4));
    // The second function returns an invalid size, so 3 by 4 can only come from the store. The
    // function is a fallback for a key that is not known yet.
    QCOMPARE(shared.size(QStringLiteral("a size"), [] { return QSize(); }), QSize(3, 4));
    QVERIFY(shared.save_if_changed());
    // The path is worked out from QStandardPaths again, so a change of the file's name or folder
    // shows up here.
    QVERIFY(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                          + QStringLiteral("/glyph-pictures.bin")));
    // Too late to start again: nothing changes.
    GlyphPictures::start_loading_shared();
    QCOMPARE(&GlyphPictures::shared(), &shared);
}

// is_colour_emoji_text wants the whole text to be emoji, while has_colour_emoji is content with
// one among other characters. LINKED tells the two apart, being refused by the first and accepted
// by the second.
void TestGlyphPictures::emoji_texts()
{
    QVERIFY(is_colour_emoji_text(FOLDER));
    QVERIFY(is_colour_emoji_text(INFO));
    QVERIFY(is_colour_emoji_text(QStringLiteral("\U0001F315\uFE0F")));
    QVERIFY(!is_colour_emoji_text(LINKED));
    QVERIFY(has_colour_emoji(LINKED));
    // U+2139 without its selector counts as plain text, though INFO, the same character followed
    // by U+FE0F, is an emoji. An empty text is neither.
    for (const char* plain : {"", "xml", "+", "\u21CB", "\u2139", "Fran\u00e7ais"}) {
        QVERIFY2(!is_colour_emoji_text(QString::fromUtf8(plain)), plain);
        QVERIFY2(!has_colour_emoji(QString::fromUtf8(plain)), plain);
    }
}

void TestGlyphPictures::pictures_are_the_drawn_pixels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<QColor>("bg");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("in_points");
    // Text flags travel in the same int as the alignment and change what is drawn, so the picture
    // has to be made with both.
    const int centre = Qt::AlignCenter | Qt::TextShowMnemonic;
    const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight;
    QTest::newRow("folder on light") << FOLDER << centre << QColor("#212529") << QColor("#ffffff") << 1.0 << 96 << false;
    QTest::newRow("info on dark") << INFO << centre << QColor("#ffffff") << QColor("#375a7f") << 1.0 << 96 << false;
    QTest::newRow("folder at ratio 2") << FOLDER << centre << QColor("#ffffff") << QColor("#002b36") << 2.0 << 96 << false;
    // At 144 dpi the 9 points set by the test become 9 * 144 / 72 = 18 pixels. A picture made for
    // 96 dpi would be 12 pixels high in its letters and fail the comparison.
    QTest::newRow("folder in points at 144 dpi") << FOLDER << centre << QColor("#ffffff") << QColor("#002b36") << 1.0 << 144 << true;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Grey text beside the emoji: shown as a picture where fontconfig draws the text.
        QTest::newRow("label on solar") << LINKED << left << QColor("#b4c0c0") << QColor("#002b36") << 1.0 << 96 << false;
        QTest::newRow("label on light") << LINKED << left << QColor("#212529") << QColor("#ffffff") << 1.0 << 96 << false;
        QTest::newRow("label in points at 120 dpi") << LINKED << left << QColor("#212529") << QColor("#ffffff") << 1.0 << 120 << true;
    }
}

void TestGlyphPictures::pictures_are_the_drawn_pixels()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(QColor, pen);
    QFETCH(QColor, bg);
    QFETCH(qreal, ratio);
    QFETCH(int, dpi);
    QFETCH(bool, in_points);
    // A new store for each row, so that made() counts the pictures of this row alone.
    GlyphPictures pictures(QString(), QStringLiteral("fonts"));
    QFont font = emoji_font(16);
    // A size in points depends on the device's dots per inch.
    if (in_points)
        font.setPointSize(9);
    // Placed off the corner of the canvas, so that a picture put at the origin by mistake differs
    // from the direct drawing.
    const QRect rect(3, 2, 110, 30);
    const QImage direct = drawn(nullptr, font, text, rect, alignment, pen, bg, ratio, dpi);
    QCOMPARE(drawn(&pictures, font, text, rect, alignment, pen, bg, ratio, dpi), direct);
    // Drawn once, then reused.
    QCOMPARE(drawn(&pictures, font, text, rect, alignment, pen, bg, ratio, dpi), direct);
    // Two drawings with the same font, text, size, flags, ratio, pen and dpi, but one picture
    // made: the second call was answered from the store.
    QCOMPARE(pictures.made(), 1);
}

void TestGlyphPictures::text_pictures_at_fractions_are_the_drawn_pixels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QPointF>("shift");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("spacing"); // pixels between letters beyond the font's own
    QTest::addColumn<bool>("kept");   // else drawn as text: its glyphs overlap
    const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const QString lines = QStringLiteral("Ouvrez un projet existant, importez un plan (.pdf, .dxf)\n"
                                         "ou partez d'une feuille blanche pour commencer.\n"
                                         "(Boutons +Plan ou +Feuille blanche à droite)");
    QTest::newRow("whole pixels") << lines << centre << QRectF(-200, -30, 401, 61) << QPointF(300, 200) << false << 0 << true;
    QTest::newRow("half a pixel in the box") << lines << centre << QRectF(-200.5, -30.5, 401, 61) << QPointF(300, 200) << false << 0 << true;
    QTest::newRow("half a pixel in the translation") << lines << centre << QRectF(-200, -30, 401, 61) << QPointF(300.5, 200.5) << false << 0 << true;
    // The fractions of box and translation add up: x starts at 300.75 - 200.25 = 100.5 and y at
    // 200.25 - 30.75 = 169.5, so neither part alone tells where the text falls between pixels.
    QTest::newRow("quarters in both") << lines << centre << QRectF(-200.25, -30.75, 401, 61) << QPointF(300.75, 200.25) << false << 0 << true;
    QTest::newRow("left, italic") << lines << left << QRectF(-200.5, -30, 401, 61) << QPointF(300, 200) << true << 0 << true;
    QTest::newRow("one line, italic") << QStringLiteral("Version 0.1.0") << centre << QRectF(-45.5, -9.5, 91, 19) << QPointF(300, 180) << true << 0 << true;
    // Five pixels less between letters push the glyphs over each other, the case in which no
    // picture is given.
    QTest::newRow("overlapping letters") << QStringLiteral("Bienvenue sur Veltrac") << centre << QRectF(-80.5, -12, 161, 24) << QPointF(300, 100) << false << -5 << false;
}

// A text of the home page put as its picture gives the pixels of drawing it, wherever it lies
// between pixels.
void TestGlyphPictures::text_pictures_at_fractions_are_the_drawn_pixels()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(QRectF, box);
    QFETCH(QPointF, shift);
    QFETCH(bool, italic);
    QFETCH(int, spacing);
    QFETCH(bool, kept);
    if (!grey_text_pictures_exact())
        QSKIP("grey text is drawn as text where fontconfig does not draw it");
    QFont font(QStringLiteral("Segoe UI"), 12);
    font.setItalic(italic);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    const QColor pen("#333333"), bg("#ffffff");
    // Each canvas starts from the same opaque background, so a difference between two of them
    // comes from the text.
    const auto canvas = [&] {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(bg);
        return image;
    };
    QImage direct = canvas();
    {
        QPainter p(&direct);
        p.translate(shift);
        p.setFont(font);
        p.setPen(pen);
        p.drawText(box, flags, text);
    }
    // Only the fraction of the translation matters to the glyphs' pixels: 300.75 and 200.25 give
    // 0.75 and 0.25. Taking the floor keeps it from 0 up to 1 for negative shifts as well.
    const QPointF shift_part = shift - QPointF(std::floor(shift.x()), std::floor(shift.y()));
    const QString file = dir_.filePath(QStringLiteral("at/%1.bin").arg(QTest::currentDataTag()));
    QImage first;
    {
        GlyphPictures run(file, QStringLiteral("fonts"));
        QImage scratch = canvas();
        QPainter p(&scratch);
        p.setFont(font);
        // Not drawn on the way to the screen: made when the pictures are written.
        QVERIFY(run.text_picture(p.font(), text, box, flags, shift_part, 10, pen, bg, 96).isNull());
        // The first request came back null and only noted the picture. save_if_changed then makes
        // it, which is why the same request succeeds two lines further on.
        QCOMPARE(run.made(), 0);
        QVERIFY(run.save_if_changed());
        first = run.text_picture(p.font(), text, box, flags, shift_part, 10, pen, bg, 96);
        QCOMPARE(first.isNull(), !kept);
        QCOMPARE(run.made(), kept ? 1 : 0);
    }
    // The next run finds the same picture, or that it is drawn as text, in the file.
    GlyphPictures pictures(file, QStringLiteral("fonts"));
    QImage shown = canvas();
    {
        QPainter p(&shown);
        p.translate(shift);
        p.setFont(font);
        // The font is read back from the painter, as in the first run, because the request must
        // match the one whose picture was kept.
        const QFont used = p.font();
        const QImage picture =
            pictures.text_picture(used, text, box, flags, shift_part, 10, pen, bg, 96);
        // Holds for the refused row too: the refusal itself was kept, so the second run does not
        // try that text again.
        QCOMPARE(pictures.made(), 0);
        QCOMPARE(picture, first);
        if (picture.isNull()) {
            // Refused, as its glyphs overlap: drawn as text.
            p.setPen(pen);
            p.drawText(box, flags, text);
        } else {
            // Subtracting the fraction cancels the one in the painter's translation, so the
            // picture lands on whole pixels. For "quarters in both", x is -201 - 10 - 0.75 =
            // -211.75, and adding 300.75 gives 89. The 10 is the margin passed to text_picture.
            p.drawImage(QPointF(std::floor(box.x()) - 10, std::floor(box.y()) - 10) - shift_part,
                        picture);
        }
    }
    QCOMPARE(shown, direct);
}

void TestGlyphPictures::widgets_look_and_measure_as_plain_ones()
{
    // Side by side: the glyph widgets and plain ones drawn by a style without pictures, under
    // the window's style sheet (through which a painter's font comes without its settings).
    qApp->setStyleSheet(toolkit_style_sheet(toolkit_colors(QStringLiteral("solar"))));
    // A failing check returns from the test early. The guard still takes the style sheet off,
    // which would otherwise restyle the widgets of later tests.
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // setStyle on a widget does not take ownership, so this must outlive the plain widgets.
    // Declared before `row`, it is destroyed after it.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* glyph = new GlyphButton(&row);
    auto* plain = new QToolButton(&row);
    auto* glyph_label = new GlyphLabel(LINKED, &row);
    auto* plain_label = new QLabel(LINKED, &row);
    for (QToolButton* b : {static_cast<QToolButton*>(glyph), plain}) {
        b->setText(FOLDER);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFont(emoji_font(16));
        // Both buttons carry the same property, so a style sheet rule that selects on it applies
        // to the two alike.
        b->setProperty("role", QStringLiteral("primary"));
        layout->addWidget(b);
    }
    layout->addWidget(glyph_label);
    layout->addWidget(plain_label);
    // Without a style of their own the plain widgets would use the application's, which draws with
    // pictures, and the comparison would prove nothing.
    plain->setStyle(fusion.get());
    plain_label->setStyle(fusion.get());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(glyph->sizeHint(), plain->sizeHint());
    QCOMPARE(glyph->minimumSizeHint(), plain->minimumSizeHint());
    QCOMPARE(glyph_label->sizeHint(), plain_label->sizeHint());
    QCOMPARE(glyph_label->minimumSizeHint(), plain_label->minimumSizeHint());
    QCOMPARE(glyph->grab().toImage(), plain->grab().toImage());
    QCOMPARE(glyph_label->grab().toImage(), plain_label->grab().toImage());
    // Another text is measured anew.
    const QSize before = glyph_label->sizeHint();
    glyph_label->setText(LINKED + LINKED);
    plain_label->setText(LINKED + LINKED);
    QVERIFY(glyph_label->sizeHint().width() > before.width());
    QCOMPARE(glyph_label->sizeHint(), plain_label->sizeHint());
}

void TestGlyphPictures::kept_between_runs()
{
    const QString file = dir_.filePath(QStringLiteral("kept/pictures.bin"));
    const QFont font = emoji_font(16);
    const QRect rect(0, 0, 40, 30);
    const int centre = Qt::AlignCenter;
    QImage first;
    {
        GlyphPictures run(file, QStringLiteral("fonts-1"));
        first = run.picture(font, FOLDER, rect.size(), centre, 1, Qt::black);
        QCOMPARE(run.size(QStringLiteral("a size"), [] { return QSize(12, 34); }), QSize(12, 34));
        // A measured size counts like a picture: one of each makes two.
        QCOMPARE(run.made(), 2);
        QVERIFY(run.save_if_changed());
        QVERIFY(!run.changed());
    }
    QVERIFY(QFile::exists(file));
    GlyphPictures next(file, QStringLiteral("fonts-1"));
    QCOMPARE(next.picture(font, FOLDER, rect.size(), centre, 1, Qt::black), first);
    QCOMPARE(next.size(QStringLiteral("a size"), [] { return QSize(); }), QSize(12, 34));
    QCOMPARE(next.made(), 0);
    // Nothing new: nothing written.
    QVERIFY(!next.changed());
    const QDateTime written = QFileInfo(file).lastModified();
    // With nothing to write the call still reports success, and the file's time stays as it was.
    QVERIFY(next.save_if_changed());
    QCOMPARE(QFileInfo(file).lastModified(), written);
}

void TestGlyphPictures::unusable_files_are_ignored_and_rewritten_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("fonts");
    // The file itself is left sound in this row. Only the name of the fonts differs from the one
    // it was written under.
    QTest::newRow("other fonts") << QString() << QStringLiteral("fonts-2");
    QTest::newRow("cut short") << QStringLiteral("cut") << QStringLiteral("fonts-1");
    QTest::newRow("one byte changed") << QStringLiteral("flip") << QStringLiteral("fonts-1");
    QTest::newRow("another file") << QStringLiteral("foreign") << QStringLiteral("fonts-1");
    QTest::newRow("empty") << QStringLiteral("empty") << QStringLiteral("fonts-1");
}

// Writes a sound file, damages it as the row says, and lets a second run show by made() whether it
// used the file. A third run checks that the second replaced it.
void TestGlyphPictures::unusable_files_are_ignored_and_rewritten()
{
    QFETCH(QString, damage);
    QFETCH(QString, fonts);
    const QString file = dir_.filePath(QStringLiteral("damaged/%1.bin").arg(QTest::currentDataTag()));
    const QFont font = emoji_font(16);
    const QSize size(40, 30);
    {
        GlyphPictures run(file, QStringLiteral("fonts-1"));
        // Whether the next run believes the file shows in what it makes itself.
        run.picture(font, FOLDER, size, Qt::AlignCenter, 1, Qt::black);
        QVERIFY(run.save_if_changed());
    }
    QByteArray bytes = read_all(file);
    // Makes sure the file was read and is long enough for the damage below to fall inside its
    // content.
    QVERIFY(bytes.size() > 100);
    if (damage == QLatin1String("cut"))
        bytes.chop(bytes.size() / 3);
    else if (damage == QLatin1String("flip"))
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    else if (damage == QLatin1String("foreign"))
        bytes = QByteArray("PK\x03\x04 not a picture file at all").repeated(20);
    else if (damage == QLatin1String("empty"))
        bytes.clear();
    write_all(file, bytes);

    GlyphPictures next(file, fonts);
    const QImage direct = drawn(nullptr, font, FOLDER, QRect(QPoint(), size), Qt::AlignCenter,
                                Qt::black, Qt::white);
    QCOMPARE(drawn(&next, font, FOLDER, QRect(QPoint(), size), Qt::AlignCenter, Qt::black,
                   Qt::white),
             direct);
    // One picture made means that the kept one was not taken. Had the file been believed, this
    // would be 0.
    QCOMPARE(next.made(), 1);
    QVERIFY(next.changed());
    QVERIFY(next.save_if_changed());
    // Rewritten whole and sound: the run after it finds the picture.
    GlyphPictures after(file, fonts);
    after.picture(font, FOLDER, size, Qt::AlignCenter, 1, Qt::black);
    QCOMPARE(after.made(), 0);
}

void TestGlyphPictures::unwritable_folder_is_not_fatal()
{
    // A plain file where the folder should be.
    const QString blocker = dir_.filePath(QStringLiteral("blocker"));
    write_all(blocker, "x");
    // The parent of the file to write is a plain file, so the folder can neither be found nor
    // created.
    GlyphPictures run(blocker + QStringLiteral("/pictures.bin"), QStringLiteral("fonts-1"));
    const QImage picture = run.picture(emoji_font(16), FOLDER, QSize(40, 30), Qt::AlignCenter, 1,
                                       Qt::black);
    QVERIFY(!picture.isNull());
    // Saving reports the failure by its result, while the picture above was still made and given
    // out.
    QVERIFY(!run.save_if_changed());
    QCOMPARE(read_all(blocker), QByteArray("x"));
}

void TestGlyphPictures::store_is_bounded()
{
    // A text shown at ever new sizes fills the store; past that it is left to be drawn as text.
    GlyphPictures run(QString(), QStringLiteral("fonts-1"));
    const QFont font = emoji_font(16);
    int kept = 0;
    // Each width is a new picture. The loop ends at the first null one, or after the 990 widths
    // from 10 to 999.
    for (int w = 10; w < 1000 && !run.picture(font, FOLDER, QSize(w, 30), Qt::AlignCenter, 1,
                                              Qt::black).isNull();
         ++w)
        ++kept;
    QVERIFY(kept > 50);
    // Fewer than 990 shows that the store refused a picture before the widths ran out. The lower
    // bound keeps the limit from being uselessly small.
    QVERIFY(kept < 990);
    QCOMPARE(run.made(), kept);
    // What it holds stays in use.
    QVERIFY(!run.picture(font, FOLDER, QSize(10, 30), Qt::AlignCenter, 1, Qt::black).isNull());
    // An empty store also refuses a picture 5000 wide, so the limit counts the size of pictures
    // and not just their number.
    GlyphPictures fresh(QString(), QStringLiteral("fonts-1"));
    QVERIFY(fresh.picture(font, FOLDER, QSize(5000, 30), Qt::AlignCenter, 1, Qt::black).isNull());
}

QTEST_MAIN(TestGlyphPictures)
#include "tst_glyph_pictures.moc"
