// Rendered PDF pages made ready on workers: handed over in the order they came, each with the
// Base64 text of its PNG and the picture its sheet shows; a page that does not decode still
// comes, without a picture; the end is told once everything came.

#include "pdf_page_pictures.h"
#include "picture_cache.h"
#include "../settle_events.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

using namespace veltrac;
using veltrac::test::settle_events;

namespace {

QByteArray png_of(int width, QColor colour)
{
    QImage img(width, 40, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPdfPagePictures : public QObject {
    Q_OBJECT
private slots:
    void pages_come_in_order()
    {
        PdfPagePictures pictures;
        QSignalSpy ready(&pictures, &PdfPagePictures::page_ready);
        QSignalSpy drained(&pictures, &PdfPagePictures::drained);
        // A large first page takes longest: the later ones still wait for it.
        const std::vector<std::pair<int, QByteArray>> pages = {
            {1, png_of(3000, Qt::red)}, {2, png_of(10, Qt::green)},
            {3, QByteArray("not a picture")}, {5, png_of(20, Qt::blue)}};
        for (const auto& [page, png] : pages)
            pictures.add(page, png);
        pictures.close();
        QTRY_COMPARE(drained.size(), 1);
        QCOMPARE(ready.size(), int(pages.size()));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QList<QVariant>& args = ready[int(i)];
            QCOMPARE(args[0].toInt(), pages[i].first);
            QCOMPARE(args[1].toByteArray(), pages[i].second.toBase64());
            const QImage picture = args[2].value<QImage>();
            const QSize size = args[3].toSize();
            if (pages[i].first == 3) {
                QVERIFY(picture.isNull());
                QVERIFY(!size.isValid());
                continue;
            }
            QString error;
            QCOMPARE(picture, decode_sheet_picture(pages[i].second.toBase64(), 0, &error));
            QCOMPARE(size, picture.size());
        }
        QCOMPARE(pictures.pending(), 0);
    }

    // Renderers outrunning the tabs: past the budget of pictures waiting to be taken, pages come
    // without a picture, one their sheets can still make when shown. One is always made.
    void pictures_waiting_have_a_budget()
    {
        PdfPagePictures pictures;
        pictures.set_waiting_budget(1);
        QSignalSpy ready(&pictures, &PdfPagePictures::page_ready);
        QSignalSpy drained(&pictures, &PdfPagePictures::drained);
        for (int page = 1; page <= 4; ++page)
            pictures.add(page, png_of(200 + page, Qt::gray));
        pictures.close();
        QTRY_COMPARE(drained.size(), 1);
        QCOMPARE(ready.size(), 4);
        QImage made;
        for (const QList<QVariant>& args : ready) {
            const QImage picture = args[2].value<QImage>();
            QString error;
            QVERIFY2(!decode_sheet_picture(args[1].toByteArray(), 0, &error).isNull(),
                     qPrintable(error));
            if (picture.isNull())
                continue;
            QVERIFY(made.isNull());
            made = picture;
        }
        QVERIFY(!made.isNull());
        QCOMPARE(pictures.waiting_bytes(), made.sizeInBytes());
        pictures.taken(made);
        QCOMPARE(pictures.waiting_bytes(), 0);
    }

    // Asked for the first picture only (the sheet an import shows): the others come with their
    // text alone, in order.
    void only_the_pictures_asked_for()
    {
        PdfPagePictures pictures;
        pictures.set_pictures_made(1);
        QSignalSpy ready(&pictures, &PdfPagePictures::page_ready);
        QSignalSpy drained(&pictures, &PdfPagePictures::drained);
        for (int page = 2; page <= 4; ++page)
            pictures.add(page, png_of(10 * page, Qt::gray));
        pictures.close();
        QTRY_COMPARE(drained.size(), 1);
        QCOMPARE(ready.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ready[i][0].toInt(), i + 2);
            QCOMPARE(ready[i][1].toByteArray(), png_of(10 * (i + 2), Qt::gray).toBase64());
            QCOMPARE(ready[i][2].value<QImage>().isNull(), i > 0);
        }
        QCOMPARE(pictures.waiting_bytes(), ready[0][2].value<QImage>().sizeInBytes());
    }

    void end_without_pages()
    {
        PdfPagePictures pictures;
        QSignalSpy drained(&pictures, &PdfPagePictures::drained);
        pictures.close();
        QTRY_COMPARE(drained.size(), 1);
    }

    // Let go while pages are under way: nothing is handed over, nothing is left running.
    void let_go_while_decoding()
    {
        auto pictures = std::make_unique<PdfPagePictures>();
        int handed = 0;
        connect(pictures.get(), &PdfPagePictures::page_ready, this, [&handed] { ++handed; });
        for (int i = 1; i <= 4; ++i)
            pictures->add(i, png_of(2000, Qt::gray));
        pictures.reset();
        settle_events();
        QCOMPARE(handed, 0);
    }
};

QTEST_GUILESS_MAIN(TestPdfPagePictures)
#include "tst_pdf_page_pictures.moc"
