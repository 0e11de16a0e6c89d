#pragma once
// Renders every page of a PDF to PNG with Poppler's command-line tools, for import as sheets.
// The tools run as plain processes (argument lists, never a shell) driven by the event loop:
// the pages are split into contiguous ranges rendered by concurrent pdftocairo processes, so
// the caller's thread stays free to show progress. The pages pass through a private folder in
// the temporary folder that is removed when the rendering ends.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QProcess;
class QTimer;

namespace veltrac {

struct PdfTools {
    QString pdfinfo;    // full path of the program
    QString pdftocairo; // full path of the program
};

struct PdfRenderOptions {
    int dpi = 120;
    // pdfinfo's whole run; for a rendering process, the longest wait for its next page.
    int timeout_ms = 120000;
    QString app_name = QStringLiteral("Veltrac");
    int max_processes = 0; // rendering processes at most; 0: the machine's ideal thread count
    int poll_ms = 100;     // how often the folder is looked at for finished pages
};

// The page count in pdfinfo's output ("Pages:  3"); no value when it has none.
std::optional<int> parse_pdfinfo_pages(const QByteArray& output);

// Pages 1..pages split into min(parts, pages) contiguous ranges (first, last) in page order,
// the longer ones first, lengths differing by one at most.
std::vector<std::pair<int, int>> split_page_ranges(int pages, int parts);

// Page number of a pdftocairo output file "<prefix>-<digits>.png" (the digits padded to the
// width of the document's page count), or no value for any other name.
std::optional<int> page_of_output_file(const QString& file_name, const QString& prefix);

// One rendering of a PDF: pdfinfo for the page count, then one pdftocairo process per page
// range. A page counts as finished once its process has written the next page of its range or
// has ended well. Pages are delivered in page order: while rendering, the finished pages from
// page 1 on; when the rendering stops early (cancel, failure), every other finished page.
class PdfPageRenderer : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Cancelled, Failed };
    Q_ENUM(Outcome)

    PdfPageRenderer(PdfTools tools, PdfRenderOptions options, QObject* parent = nullptr);
    ~PdfPageRenderer() override;

    // Starts rendering; every outcome, including a missing file or tool, arrives by finished().
    void start(const QString& pdf_path);
    // Stops the processes; the pages finished so far are still delivered.
    void cancel();

    bool is_running() const { return state_ != State::Idle && state_ != State::Stopped; }
    int page_count() const { return pages_; }
    int finished_pages() const { return done_; }
    // The ranges being rendered (empty before the page count is known).
    const std::vector<std::pair<int, int>>& ranges() const { return ranges_; }

signals:
    void page_count_known(int pages);
    // done pages of total, each time more pages are finished.
    void progress(int done, int total);
    void page_ready(int page, const QByteArray& png);
    // Last signal of a rendering; error is empty unless the outcome is Failed.
    void finished(veltrac::PdfPageRenderer::Outcome outcome, const QString& error);

private:
    enum class State { Idle, Counting, Rendering, Stopped };
    struct Range {
        int first = 0;
        int last = 0;
        QProcess* process = nullptr;
        QElapsedTimer since_progress;
        int next = 0;      // first page of the range not yet finished
        bool ended = false; // the process ended well
    };
    class Folder;

    void _on_info_finished();
    void _start_rendering();
    void _on_range_finished(std::size_t index);
    void _poll();
    QString _collect();
    void _deliver_prefix();
    void _stop(Outcome outcome, const QString& error);
    void _kill_processes();
    bool _finish_page(int page);
    QString _page_file(int page) const;

    PdfTools tools_;
    PdfRenderOptions options_;
    State state_ = State::Idle;
    QString input_;
    QString prefix_; // file name prefix of the page images
    std::unique_ptr<Folder> folder_;
    QProcess* info_ = nullptr;
    QElapsedTimer info_clock_;
    QTimer* poll_timer_ = nullptr;
    int pages_ = 0;
    std::vector<std::pair<int, int>> ranges_;
    std::vector<Range> running_;
    std::map<int, QString> files_;      // page -> output file seen in the folder
    std::map<int, QByteArray> finished_; // finished pages not yet delivered
    int delivered_ = 0;                  // pages 1..delivered_ have been delivered
    int done_ = 0;                       // pages finished
};

// Renders every page and waits for the end (running an event loop meanwhile): the PNG bytes in
// page order, an empty list for a PDF without pages, or no value and *error set (with the
// tool's own error output) when a tool is missing, fails, crashes or hangs, or the temporary
// folder cannot be made.
std::optional<std::vector<QByteArray>> render_pdf_pages(const QString& pdf_path,
                                                        const PdfTools& tools,
                                                        const PdfRenderOptions& options,
                                                        QString* error);

} // namespace veltrac
