#pragma once
// Pages of a PDF import made ready for their sheets on worker threads, so the GUI thread only
// adds tabs: each page's PNG becomes the sheet's Base64 text (the one copy the project keeps)
// and its decoded picture, handed over in the order the pages arrived. Pictures made ahead and
// not yet taken have a memory budget of their own: when renderers outrun the tabs, a page comes
// without its picture, which its sheet makes when it is shown. An import that shows only its
// first sheet asks for that one picture, so decoding leaves the cores to the renderers.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <map>

namespace veltrac {

class PdfPagePictures : public QObject {
    Q_OBJECT
public:
    explicit PdfPagePictures(QObject* parent = nullptr);
    // Waits for the pages under way; nothing more is emitted.
    ~PdfPagePictures() override;

    // A rendered page; pages are handed over in the order they are added.
    void add(int page, QByteArray png);
    // No more pages: drained() follows once every page added was handed over.
    void close();
    int pending() const { return added_ - handed_; }
    // The receiver of page_ready has kept a page's picture (in the picture cache, under its
    // budget): it no longer counts against this one.
    void taken(const QImage& picture);
    // What the pictures made and not yet taken may hold; by default an eighth of the picture
    // cache's budget. One picture is always made.
    void set_waiting_budget(qint64 bytes) { waiting_budget_ = bytes; }
    qint64 waiting_bytes() const { return waiting_.load(); }
    // Only the first `pages` pages added get a picture (by default all of them); the others come
    // with their text alone.
    void set_pictures_made(int pages) { pictures_made_ = pages; }

signals:
    // The page's Base64 text, its sheet picture (null when it cannot be decoded: the sheet then
    // tells why when it is shown) and the picture's size read from its header (invalid when it
    // does not read).
    void page_ready(int page, const QByteArray& base64, const QImage& picture, QSize size);
    void drained();

private:
    struct Ready {
        int page = 0;
        QByteArray base64;
        QImage picture;
        QSize size;
    };
    void on_done(int sequence, Ready ready);
    void hand_over();
    // The page's picture of `size` under the waiting budget; null past it or when it does not
    // decode.
    QImage make_picture(const QByteArray& png, QSize size);
    bool reserve(qint64 bytes);

    QThreadPool pool_;
    std::map<int, Ready> done_; // by arrival sequence
    int added_ = 0;
    int handed_ = 0;
    bool closed_ = false;
    bool drained_sent_ = false;
    int pictures_made_ = -1; // all
    std::atomic<qint64> waiting_budget_;
    std::atomic<qint64> waiting_{0};
};

} // namespace veltrac
