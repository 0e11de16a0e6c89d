#pragma once
// The line work of every page of a PDF being imported, extracted on a pool of worker threads
// beside the page rendering, so the GUI thread only receives finished results. Each page's
// segments arrive already in their stored form and decoded back from it (what a sheet of that
// form shows and snaps to), with the scales its text names.

#include "pdf_vectors.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace veltrac {

struct PdfPageLineWork {
    QByteArray stored;         // encode_line_segments of the page's segments; empty for none
    std::optional<LineSegments> decoded; // decode_line_segments(stored), when stored is not empty
    std::size_t segments = 0;
    bool over_limit = false;
    std::vector<int> scales;   // find_paper_scales of the page's text
};

class PdfVectorJobs : public QObject {
    Q_OBJECT
public:
    PdfVectorJobs(QString pdf_path, PdfVectorOptions options, QObject* parent = nullptr);
    // Cancels and waits for the extractions still running.
    ~PdfVectorJobs() override;

    // One extraction per page 1..pages.
    void start(int pages);
    // Pages not begun are skipped, running ones stop early; each still reports page_done.
    void cancel();
    bool started() const { return pages_ > 0; }
    bool all_done() const;
    // The line work of a finished page, once (moved out); none when it failed or was cancelled.
    std::optional<PdfPageLineWork> take(int page);

signals:
    void page_done(int page);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    int pages_ = 0;
};

} // namespace veltrac
