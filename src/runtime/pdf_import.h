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
class QFileSystemWatcher;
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
    // What the rendering processes may take together (their pictures' estimated size); 0: a
    // quarter of the physical memory, at least 1 GB. One process always runs.
    qint64 memory_budget_bytes = 0;
};

// A page as pdfinfo measures it: the size of its crop box and its rotation.
struct PdfPageSize {
    double width_pt = 0.0;  // 0 when pdfinfo did not say
    double height_pt = 0.0;
    int rotation_deg = 0;
};

// The page count in pdfinfo's output ("Pages:  3"); no value when it has none.
std::optional<int> parse_pdfinfo_pages(const QByteArray& output);
// The sizes of pages 1..pages in the output of "pdfinfo -f 1 -l N" ("Page    2 size: 595.276 x
// 841.89 pts (A4)", "Page    2 rot:  90"); a page the output does not measure keeps zeros.
std::vector<PdfPageSize> parse_pdfinfo_page_sizes(const QByteArray& output, int pages);

// The picture pdftocairo makes of a page at `dpi`, rotation applied: width and height in pixels.
std::pair<qint64, qint64> rendered_pixels(const PdfPageSize& page, int dpi);
// Whether that picture stays within the limits every sheet picture obeys (plan_image.h); a page
// of unknown size passes.
bool page_fits_image_limit(const PdfPageSize& page, int dpi);
// What rendering a page takes in memory, estimated from its picture (4 bytes a pixel) and the
// process itself.
qint64 render_memory_estimate(const PdfPageSize& page, int dpi);

// The budget of PdfRenderOptions::memory_budget_bytes when it is 0.
qint64 default_render_memory_budget();

// Why a page of an import is missing, for the plain sentence of the message box.
struct PdfPageProblem {
    enum Kind { TooLarge, Crashed, TimedOut, Failed };
    int page = 0;
    Kind kind = Failed;
    PdfPageSize size;    // TooLarge: the page as measured
    int dpi = 0;         // TooLarge: the resolution it would be rendered at
    QString details;     // the tool's own output, for the details button
};
// "page 1 too large to render: 15.4 m × 17.3 m at 120 dpi" and the like, in `lang`.
QString pdf_page_problem_text(const PdfPageProblem& problem, const QString& lang);
// The pages kept after a cancelled or failed import: "pages 1–3 of 8 were imported", or that
// none was, in `lang`.
QString pdf_pages_kept_text(int kept, int pages, const QString& lang);

// Removes the page folders in the temporary folder left by renderings of this program whose
// process no longer runs (killed before it could clean up); returns how many.
int remove_orphan_page_folders(const QString& app_name);

// Pages 1..pages split into min(parts, pages) contiguous ranges (first, last) in page order,
// the longer ones first, lengths differing by one at most.
std::vector<std::pair<int, int>> split_page_ranges(int pages, int parts);

// Page number of a pdftocairo output file "<prefix>-<digits>.png" (the digits padded to the
// width of the document's page count), or no value for any other name.
std::optional<int> page_of_output_file(const QString& file_name, const QString& prefix);

// One rendering of a PDF: pdfinfo for the page count and every page's size, then pdftocairo
// processes over page ranges. Pages whose picture would exceed the image limit are refused
// before anything is rendered (problems()); the ranges run at most max_processes at once, and
// only as many as the memory budget holds. A page counts as finished once its process has
// written the next page of its range or has ended well. Pages are delivered in page order from
// page 1 on, refused pages left out; when the rendering stops early (cancel, failure), the
// finished pages after the first gap are dropped, so what was delivered is pages 1..k.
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
    // Pages 1..delivered_pages() are delivered or refused; after an early stop, nothing later.
    int delivered_pages() const { return delivered_; }
    // The pages refused or failed, in page order: the measured ones from the start, a failed one
    // when the rendering stops on it.
    const std::vector<PdfPageProblem>& problems() const { return problems_; }
    // The most rendering processes that ran at once.
    int peak_processes() const { return peak_processes_; }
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
        qint64 memory = 0; // the estimate of its largest page
        bool started = false;
        QProcess* process = nullptr;
        QElapsedTimer since_progress;
        int next = 0;      // first page of the range not yet finished
        bool ended = false; // the process ended well
    };
    class Folder;

    void _on_info_finished();
    void _start_rendering();
    void _start_ranges();
    bool _refused(int page) const;
    void _on_range_finished(std::size_t index);
    void _poll();
    QString _collect();
    void _deliver_prefix(bool stopping = false);
    void _fail_range(std::size_t index, PdfPageProblem::Kind kind, const QString& details);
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
    QFileSystemWatcher* folder_watch_ = nullptr;
    int pages_ = 0;
    std::vector<std::pair<int, int>> ranges_;
    std::vector<Range> running_;
    std::map<int, QString> files_;      // page -> output file seen in the folder
    std::map<int, QByteArray> finished_; // finished pages not yet delivered
    int delivered_ = 0;                  // pages 1..delivered_ have been delivered
    int done_ = 0;                       // pages finished
    std::vector<PdfPageSize> sizes_;     // per page, from pdfinfo
    std::vector<PdfPageProblem> problems_;
    qint64 budget_ = 0;
    int max_running_ = 1;
    int peak_processes_ = 0;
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
