/*
 * Encodes and decodes rendered pages on a thread pool and hands them out in the order they were
 * added, whatever order the workers finish in. add numbers a page and starts its task; the task
 * posts its result to on_done in the object's own thread, where hand_over emits the pages whose
 * turn has come. Of the counters, workers touch just the atomic waiting_ and waiting_budget_, so
 * the others need no lock as long as the public calls come from that thread.
 */
#include "pdf_page_pictures.h"

#include "picture_cache.h"
#include "plan_image.h"

#include <QMetaObject>

namespace veltrac {

PdfPagePictures::PdfPagePictures(QObject* parent)
    : QObject(parent), waiting_budget_(default_picture_budget() / 8)
{
}

PdfPagePictures::~PdfPagePictures()
{
    closed_ = true;
    drained_sent_ = true;
    pool_.waitForDone();
}

void PdfPagePictures::add(int page, QByteArray png)
{
    const int sequence = added_++;
    const bool wanted = pictures_made_ < 0 || sequence < pictures_made_;
    pool_.start([this, sequence, page, wanted, png = std::move(png)] {
        Ready ready{page, png.toBase64(), {}, {}};
        QString error;
        // A header that does not read leaves the size invalid: the sheet tells why when made.
        ready.size = sheet_picture_size(ready.base64, 0, &error).value_or(QSize());
        if (wanted && ready.size.isValid())
            ready.picture = make_picture(png, ready.size);
        // The destructor waits for this task, so the object is alive while it posts.
        QMetaObject::invokeMethod(
            this, [this, sequence, ready = std::move(ready)]() mutable { on_done(sequence, std::move(ready)); },
            Qt::QueuedConnection);
    });
}

QImage PdfPagePictures::make_picture(const QByteArray& png, QSize size)
{
    QString error;
    const qint64 estimate = qint64(size.width()) * size.height() * 4;
    if (!reserve(estimate))
        return {};
    QImage picture;
    const QImage decoded = decode_plan_image(png, &error);
    if (!decoded.isNull())
        picture = sheet_picture_from_image(decoded, 0, &error);
    // Swaps the estimate for the real size. A 1000 x 500 picture reserves 2,000,000 bytes; if it
    // does not decode, its size is 0 and the whole reservation is given back.
    waiting_ += picture.sizeInBytes() - estimate;
    return picture;
}

bool PdfPagePictures::reserve(qint64 bytes)
{
    qint64 now = waiting_.load();
    for (;;) {
        // With nothing waiting, even a picture larger than the budget passes. After a lost race
        // the exchange has reloaded now, and the test is made again.
        if (now > 0 && now + bytes > waiting_budget_.load())
            return false;
        if (waiting_.compare_exchange_weak(now, now + bytes))
            return true;
    }
}

void PdfPagePictures::taken(const QImage& picture)
{
    waiting_ -= picture.sizeInBytes();
}

void PdfPagePictures::close()
{
    closed_ = true;
    hand_over();
}

void PdfPagePictures::on_done(int sequence, Ready ready)
{
    done_.emplace(sequence, std::move(ready));
    hand_over();
}

void PdfPagePictures::hand_over()
{
    // Erased and counted before the signal and searched afresh after it, because a handler may
    // call back into this object. If sequences 0 and 2 are done, 2 stays until 1 arrives.
    for (auto it = done_.find(handed_); it != done_.end(); it = done_.find(handed_)) {
        Ready ready = std::move(it->second);
        done_.erase(it);
        ++handed_;
        emit page_ready(ready.page, ready.base64, ready.picture, ready.size);
    }
    if (closed_ && !drained_sent_ && handed_ == added_) {
        drained_sent_ = true;
        // Queued, so a handler may delete this object.
        QMetaObject::invokeMethod(this, &PdfPagePictures::drained, Qt::QueuedConnection);
    }
}

} // namespace veltrac
