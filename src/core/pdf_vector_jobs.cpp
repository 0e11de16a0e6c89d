/*
 * Extracts the line work of a PDF's pages on worker threads and keeps it until the receiver
 * fetches it. start queues one task per page; a task fills results, counts itself in done and
 * posts page_done to the owner's thread, whose handler can then call take. Pages may finish in any
 * order. The tasks reach Shared through a plain pointer, so the destructor must wait for the pool
 * before it lets go.
 */
#include "pdf_vector_jobs.h"

#include "paper_scale.h"

#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

namespace veltrac {

struct PdfVectorJobs::Shared {
    QString path;
    PdfVectorOptions options;
    std::atomic<bool> cancelled{false};
    QThreadPool pool;
    QMutex mutex;
    QPointer<PdfVectorJobs> owner;                   // guarded by mutex
    std::map<int, std::optional<PdfPageLineWork>> results; // guarded by mutex
    int done = 0;                                    // guarded by mutex
};

PdfVectorJobs::PdfVectorJobs(QString pdf_path, PdfVectorOptions options, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>())
{
    shared_->path = std::move(pdf_path);
    shared_->options = options;
    // Points into Shared itself and replaces a flag the caller may have given, so cancel() reaches
    // an extraction that is already running.
    shared_->options.cancel = &shared_->cancelled;
    shared_->owner = this;
    // The page rendering runs beside: half the cores are plenty for the line work.
    shared_->pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

PdfVectorJobs::~PdfVectorJobs()
{
    shared_->cancelled = true;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->owner = nullptr;
    }
    // Waits with the mutex released: a finishing task needs it to store its result.
    shared_->pool.waitForDone();
}

void PdfVectorJobs::start(int pages)
{
    if (pages_ > 0 || pages <= 0)
        return;
    pages_ = pages;
    for (int page = 1; page <= pages; ++page) {
        Shared* s = shared_.get();
        s->pool.start([s, page] {
            std::optional<PdfPageLineWork> work;
            if (!s->cancelled) {
                QString error;
                auto v = extract_pdf_page_vectors(s->path, page, s->options, &error);
                // A cancelled extraction can still return a page with part of its lines, so the
                // flag is tested again.
                if (v && !s->cancelled) {
                    work.emplace();
                    work->stored = encode_line_segments(v->segments);
                    if (!work->stored.isEmpty())
                        work->decoded = decode_line_segments(work->stored);
                    work->segments = v->segments.size();
                    work->over_limit = v->over_limit;
                    work->scales = find_paper_scales(v->text);
                }
            }
            QMutexLocker lock(&s->mutex);
            // Stored even when empty, so that done reaches pages_ after failures and cancellation
            // too.
            s->results[page] = std::move(work);
            ++s->done;
            // The mutex keeps the owner from being cleared between this test and the post.
            if (s->owner)
                QMetaObject::invokeMethod(
                    s->owner.data(), [owner = s->owner, page] {
                        if (owner)
                            emit owner->page_done(page);
                    },
                    Qt::QueuedConnection);
        });
    }
}

void PdfVectorJobs::cancel()
{
    shared_->cancelled = true;
}

bool PdfVectorJobs::all_done() const
{
    QMutexLocker lock(&shared_->mutex);
    // Before start both counts are 0, which must not pass for finished.
    return pages_ > 0 && shared_->done == pages_;
}

std::optional<PdfPageLineWork> PdfVectorJobs::take(int page)
{
    QMutexLocker lock(&shared_->mutex);
    const auto it = shared_->results.find(page);
    if (it == shared_->results.end())
        return std::nullopt;
    return std::exchange(it->second, std::nullopt);
}

} // namespace veltrac
