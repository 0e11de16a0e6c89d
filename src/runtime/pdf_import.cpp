/*
 * Turns a PDF into one PNG per page by running Poppler's command-line tools as child processes,
 * without blocking the event loop. A first pdfinfo run gives the page count and sizes; pages too
 * large for the image limits are set aside, and the rest are split into ranges that several
 * pdftocairo processes write into a private temporary folder. A timer and a folder watcher drive
 * _poll(), which reads whole pages, emits them in page order and watches for time-outs. Success,
 * failure and cancellation meet in _stop(), which ends the processes, removes the folder and emits
 * the outcome. Slots may cancel from inside a signal, so the state is tested again after each emit
 * that more work follows.
 */
#include "pdf_import.h"

#include "i18n.h"
#include "number_format.h"
#include "picture_cache.h"
#include "plan_image.h"
#include "shell_rules.h"
#include "system_limits.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <charconv>
#include <cmath>
#include <csignal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace veltrac {

// A folder only this rendering uses: made with an unpredictable name (mkdir fails on an
// existing one, so nothing planted there beforehand is used), readable by the user alone, and
// removed with its content when the rendering ends.
class PdfPageRenderer::Folder {
public:
    // Leaves path() empty when all 16 attempts fail; _start_rendering() reports that as an error.
    // The name's layout must stay in step with the pattern in remove_orphan_page_folders(), or
    // folders left by a crash are no longer found.
    explicit Folder(const QString& app_name)
    {
        QDir tmp = QDir::temp();
        for (int attempt = 0; attempt < 16 && path_.isEmpty(); ++attempt) {
            // The process id tells a later start whether the owner is gone.
            const QString name = QStringLiteral("%1_%2_%3_pdf_pages")
                                     .arg(app_name)
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16,
                                          QLatin1Char('0'));
            if (tmp.mkdir(name)) {
                path_ = tmp.filePath(name);
                QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
            }
        }
    }
    // The processes writing here must have ended first, which is why _stop() and the renderer's
    // destructor kill them before the folder goes.
    ~Folder()
    {
        // An empty path would make QDir mean the current directory, and its content would be
        // deleted.
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    // A copy would remove the folder while the other object still uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
};

namespace {

constexpr int MAX_TOOL_MESSAGE = 2000;

// Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5.
QString seconds_text(int ms)
{
    return format_compact(ms / 1000.0);
}

// The message of a tool run that did not end well, with the tool's own error output.
QString process_failure(QProcess& p, const QString& label)
{
    // Reading empties the process's error buffer, so a second call for the same run would find no
    // text.
    QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (err.size() > MAX_TOOL_MESSAGE)
        err = err.left(MAX_TOOL_MESSAGE) + QStringLiteral("…");
    // Tested before the exit code, which means nothing after a crash.
    if (p.exitStatus() == QProcess::CrashExit)
        return label + QStringLiteral(": crashed") + (err.isEmpty() ? QString() : "\n" + err);
    if (err.isEmpty())
        return label + QStringLiteral(": exit code %1").arg(p.exitCode());
    return label + QStringLiteral(": ") + err;
}

// Both tests are needed, since the exit code is valid only after a normal exit.
bool ended_well(const QProcess& p)
{
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Gives nothing when there is no "Pages:" line or its number does not fit an int. Zero is a valid
// answer, which the caller treats as a finished job without pages.
std::optional<int> parse_pdfinfo_pages(const QByteArray& output)
{
    static const QRegularExpression re(QStringLiteral("^Pages:\\s*(\\d+)\\s*$"),
                                       QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromLatin1(output));
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

namespace {

// A real as pdfinfo prints it, whatever its locale did to the decimal mark.
double pdfinfo_real(QString text)
{
    // "595,28" becomes "595.28", the form from_chars reads in every locale.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray latin = text.toLatin1();
    double v = 0.0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), v);
    // Zero stands for "not measured", so unreadable, infinite and non-positive values all end up
    // there.
    return r.ec == std::errc() && std::isfinite(v) && v > 0.0 ? v : 0.0;
}

} // namespace

// The result has one entry per page, page n at index n - 1. Pages that the output does not mention
// keep their default entry, and a negative count gives an empty list.
std::vector<PdfPageSize> parse_pdfinfo_page_sizes(const QByteArray& output, int pages)
{
    std::vector<PdfPageSize> sizes(std::size_t(std::max(0, pages)));
    // Nine digits at most keep a page number within an int, so toInt() cannot overflow below.
    static const QRegularExpression size_re(
        QStringLiteral("^Page\\s+(\\d{1,9})\\s+size:\\s*([0-9.,]{1,32})\\s*x\\s*([0-9.,]{1,32})\\s*pts"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression rot_re(
        QStringLiteral("^Page\\s+(\\d{1,9})\\s+rot:\\s*(-?\\d{1,9})\\s*$"),
        QRegularExpression::MultilineOption);
    const QString text = QString::fromLatin1(output);
    auto page_of = [&](const QRegularExpressionMatch& m) -> PdfPageSize* {
        const int page = m.captured(1).toInt();
        // Page numbers outside the count are dropped here, which keeps the index inside the
        // vector.
        return page >= 1 && page <= pages ? &sizes[std::size_t(page - 1)] : nullptr;
    };
    for (auto it = size_re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (PdfPageSize* p = page_of(m)) {
            p->width_pt = pdfinfo_real(m.captured(2));
            p->height_pt = pdfinfo_real(m.captured(3));
        }
    }
    for (auto it = rot_re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Brings any angle into 0 to 359, negative ones included: -90 % 360 is -90, plus 360 is
        // 270; 450 gives 90.
        if (PdfPageSize* p = page_of(m))
            p->rotation_deg = ((m.captured(2).toInt() % 360) + 360) % 360;
    }
    return sizes;
}

// Width and height in pixels as the page is rendered, rotation applied and fractions rounded up.
// There are 72 points to the inch, so 595 x 842 pt at 300 dpi gives 2480 x 3509. An unmeasured
// side gives 0.
std::pair<qint64, qint64> rendered_pixels(const PdfPageSize& page, int dpi)
{
    // Sizes and resolutions far beyond any limit are cut down, so that a product of two sides
    // (about 1.4e9 each at most) cannot overflow.
    const int d = std::clamp(dpi, 1, 10000);
    auto pixels = [d](double pt) { return qint64(std::ceil(std::min(pt, 1e7) / 72.0 * d)); };
    qint64 w = pixels(page.width_pt);
    qint64 h = pixels(page.height_pt);
    if (page.rotation_deg == 90 || page.rotation_deg == 270)
        std::swap(w, h);
    return {w, h};
}

// Whether the rendered picture stays within the plan image limits on each side and in total. An
// unmeasured page passes, because there is nothing to refuse it on.
bool page_fits_image_limit(const PdfPageSize& page, int dpi)
{
    const auto [w, h] = rendered_pixels(page, dpi);
    if (w == 0 || h == 0)
        return true;
    return w <= MAX_PLAN_IMAGE_SIDE && h <= MAX_PLAN_IMAGE_SIDE
           && w * h <= MAX_PLAN_IMAGE_PIXELS;
}

qint64 render_memory_estimate(const PdfPageSize& page, int dpi)
{
    constexpr qint64 PROCESS_BYTES = 64 * 1024 * 1024;
    // An unmeasured page counts as an A1 sheet, the common plan size.
    const bool measured = page.width_pt > 0.0 && page.height_pt > 0.0;
    const auto [w, h] = rendered_pixels(measured ? page : PdfPageSize{1684.0, 2384.0, 0}, dpi);
    // The cap of 2^40 pixels keeps one estimate near 4 TiB, so that _start_ranges() can add
    // several without overflow.
    return PROCESS_BYTES + 4 * std::min<qint64>(w * h, qint64(1) << 40);
}

// A quarter of the physical memory, but at least 1 GiB: 16 GiB gives 4 GiB, and 2 GiB still gives
// 1 GiB.
qint64 default_render_memory_budget()
{
    constexpr qint64 GB = qint64(1) << 30;
    return std::max(GB, physical_memory_bytes() / 4);
}

// The crash, time-out and failure texts return from the switch; a page that is too large leaves
// it, as its text needs the sheet's size as well.
QString pdf_page_problem_text(const PdfPageProblem& problem, const QString& lang)
{
    switch (problem.kind) {
    case PdfPageProblem::TooLarge:
        break;
    case PdfPageProblem::Crashed:
        return tr(lang, QStringLiteral("pdf_page_crashed"), {{QStringLiteral("page"), problem.page}});
    case PdfPageProblem::TimedOut:
        return tr(lang, QStringLiteral("pdf_page_timed_out"),
                  {{QStringLiteral("page"), problem.page}});
    case PdfPageProblem::Failed:
        return tr(lang, QStringLiteral("pdf_page_failed"), {{QStringLiteral("page"), problem.page}});
    }
    // The sheet as it lies on screen, rotation applied.
    const bool turned = problem.size.rotation_deg == 90 || problem.size.rotation_deg == 270;
    // Points to metres: 2384 pt * 0.0254 / 72 is 0.841 m, shown with one decimal.
    const double w = (turned ? problem.size.height_pt : problem.size.width_pt) * 0.0254 / 72.0;
    const double h = (turned ? problem.size.width_pt : problem.size.height_pt) * 0.0254 / 72.0;
    return tr(lang, QStringLiteral("pdf_page_too_large"),
              {{QStringLiteral("page"), problem.page},
               {QStringLiteral("width"), format_fixed(w, 1)},
               {QStringLiteral("height"), format_fixed(h, 1)},
               {QStringLiteral("dpi"), problem.dpi}});
}

// The count is also shown as the number of the last page kept, so it must stand for an unbroken
// run starting at page 1.
QString pdf_pages_kept_text(int kept, int pages, const QString& lang)
{
    if (kept <= 0)
        return tr(lang, QStringLiteral("pdf_pages_kept_none"), {{QStringLiteral("pages"), pages}});
    if (kept == 1)
        return tr(lang, QStringLiteral("pdf_pages_kept_one"), {{QStringLiteral("pages"), pages}});
    return tr(lang, QStringLiteral("pdf_pages_kept"),
              {{QStringLiteral("last"), kept}, {QStringLiteral("pages"), pages}});
}

// Removes page folders whose owning process has gone, such as after a crash, and returns how many
// went completely. On systems other than Unix it does nothing and returns 0.
int remove_orphan_page_folders(const QString& app_name)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    // Mirrors the names Folder makes: application, process id, 16 hex digits. The greedy first
    // group lets the application name contain underscores itself.
    static const QRegularExpression name_re(QStringLiteral("^(.+)_(\\d{1,10})_[0-9a-f]{16}_pdf_pages$"));
    const QDir tmp = QDir::temp();
    for (const QFileInfo& info : tmp.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const auto m = name_re.match(info.fileName());
        // The temporary directory may be shared: links, other users' folders and those of other
        // applications are left alone.
        if (!m.hasMatch() || m.captured(1) != app_name || info.isSymLink()
            || info.ownerId() != ::getuid())
            continue;
        if (process_may_be_running(m.captured(2).toLongLong()))
            continue; // the owner still runs (or cannot be told apart)
        if (QDir(info.absoluteFilePath()).removeRecursively())
            ++removed;
    }
#else
    Q_UNUSED(app_name);
#endif
    return removed;
}

// Cuts pages 1 to `pages` into consecutive ranges, both ends included, whose lengths differ by one
// at most, the longer ones first. 10 pages in 3 parts: base 3, one longer, so 1-4, 5-7, 8-10.
std::vector<std::pair<int, int>> split_page_ranges(int pages, int parts)
{
    std::vector<std::pair<int, int>> out;
    if (pages <= 0)
        return out;
    // No more parts than pages, so no range is empty, and at least one, so the division below is
    // valid.
    parts = std::clamp(parts, 1, pages);
    const int base = pages / parts;
    const int longer = pages % parts;
    int first = 1;
    for (int i = 0; i < parts; ++i) {
        const int length = base + (i < longer ? 1 : 0);
        out.emplace_back(first, first + length - 1);
        first += length;
    }
    return out;
}

// The page number in an output name: with prefix "plan_page", "plan_page-007.png" gives 7. Other
// names, and page 0, give nothing.
std::optional<int> page_of_output_file(const QString& file_name, const QString& prefix)
{
    const QString head = prefix + QLatin1Char('-');
    const QString tail = QStringLiteral(".png");
    if (!file_name.startsWith(head) || !file_name.endsWith(tail))
        return std::nullopt;
    const QString digits = file_name.mid(head.size(), file_name.size() - head.size() - tail.size());
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    // Checked by hand because toInt() would also accept a sign or surrounding spaces.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int page = digits.toInt();
    return page > 0 ? std::optional(page) : std::nullopt;
}

PdfPageRenderer::PdfPageRenderer(PdfTools tools, PdfRenderOptions options, QObject* parent)
    : QObject(parent), tools_(std::move(tools)), options_(std::move(options))
{
    poll_timer_ = new QTimer(this);
    // An interval of 0 would fire on every pass of the event loop, hence at least 1 ms.
    poll_timer_->setInterval(std::max(1, options_.poll_ms));
    connect(poll_timer_, &QTimer::timeout, this, &PdfPageRenderer::_poll);
}

PdfPageRenderer::~PdfPageRenderer()
{
    // Silent: nothing is emitted once the owner lets go.
    state_ = State::Stopped;
    _kill_processes();
}

// Works once per object: the state leaves Idle for good and later calls are ignored. An early
// failure emits finished() before this returns, so signals must be connected beforehand.
void PdfPageRenderer::start(const QString& pdf_path)
{
    if (state_ != State::Idle)
        return;
    state_ = State::Counting;
    // An absolute path cannot be taken for an option, whatever the file is called.
    input_ = QFileInfo(pdf_path).absoluteFilePath();
    if (!QFileInfo(input_).isFile())
        return _stop(Outcome::Failed, input_ + QStringLiteral(": file not found"));
    if (tools_.pdfinfo.isEmpty() || tools_.pdftocairo.isEmpty())
        return _stop(Outcome::Failed, QStringLiteral("Poppler introuvable"));

    info_ = new QProcess(this);
    info_->setProgram(tools_.pdfinfo);
    // Every page measured in one run (pdfinfo stops at the last page), numbers with a point.
    info_->setArguments({QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                         QStringLiteral("2147483647"), input_});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    info_->setProcessEnvironment(env);
    die_with_parent(*info_);
    connect(info_, &QProcess::finished, this, &PdfPageRenderer::_on_info_finished);
    // A process that fails to start never emits finished(), so this is where that case is caught.
    // Other errors are left to finished() and the time-out.
    connect(info_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            _stop(Outcome::Failed,
                  QFileInfo(tools_.pdfinfo).fileName() + QStringLiteral(": ") + info_->errorString());
    });
    // Clock and timer run before the process does, so that a start failure reported at once finds
    // a timer that _stop() can stop.
    info_clock_.start();
    poll_timer_->start();
    info_->start(QIODevice::ReadOnly);
}

// Emits finished() before returning. Whole pages rendered so far are still delivered first, up to
// the first gap.
void PdfPageRenderer::cancel()
{
    if (is_running())
        _stop(Outcome::Cancelled, {});
}

void PdfPageRenderer::_on_info_finished()
{
    if (state_ != State::Counting)
        return;
    const QString label = QFileInfo(tools_.pdfinfo).fileName();
    if (!ended_well(*info_))
        return _stop(Outcome::Failed, process_failure(*info_, label));
    const QByteArray output = info_->readAllStandardOutput();
    const std::optional<int> pages = parse_pdfinfo_pages(output);
    if (!pages)
        return _stop(Outcome::Failed, label + QStringLiteral(": no page count for ") + input_);
    // An empty document is a success; page_count_known is not emitted for it.
    if (*pages == 0)
        return _stop(Outcome::Done, {});
    pages_ = *pages;
    // Measured before anything is rendered: a page whose picture would be refused afterwards
    // is not rendered at all (one 19,000-pt page took 4 GB and a minute in pdftocairo).
    sizes_ = parse_pdfinfo_page_sizes(output, pages_);
    for (int page = 1; page <= pages_; ++page) {
        const PdfPageSize& size = sizes_[std::size_t(page - 1)];
        if (!page_fits_image_limit(size, options_.dpi))
            problems_.push_back({page, PdfPageProblem::TooLarge, size, options_.dpi, {}});
    }
    // Refused pages count as done from the start, so progress can still reach the page count.
    done_ = int(problems_.size());
    emit page_count_known(pages_);
    // A slot of page_count_known may have cancelled.
    if (state_ == State::Counting)
        _start_rendering();
}

// The kind matters: problems_ also receives the page on which a rendering failed, and delivery
// must stop at that page instead of skipping it.
bool PdfPageRenderer::_refused(int page) const
{
    return std::any_of(problems_.begin(), problems_.end(), [page](const PdfPageProblem& p) {
        return p.page == page && p.kind == PdfPageProblem::TooLarge;
    });
}

void PdfPageRenderer::_start_rendering()
{
    state_ = State::Rendering;
    folder_ = std::make_unique<Folder>(options_.app_name);
    if (folder_->path().isEmpty())
        return _stop(Outcome::Failed,
                     QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath());
    // A page is taken as soon as its file appears; the timer stays for time-outs and for file
    // systems that tell nothing.
    folder_watch_ = new QFileSystemWatcher({folder_->path()}, this);
    connect(folder_watch_, &QFileSystemWatcher::directoryChanged, this, &PdfPageRenderer::_poll);
    prefix_ = file_stem(input_) + QStringLiteral("_page");
    max_running_ = options_.max_processes > 0 ? options_.max_processes
                                              : std::max(1, QThread::idealThreadCount());
    budget_ = options_.memory_budget_bytes > 0 ? options_.memory_budget_bytes
                                               : default_render_memory_budget();
    // The runs of pages to render (refused pages cut them), each split in page order so that
    // all of them together make about as many ranges as processes may run.
    std::vector<std::pair<int, int>> runs;
    for (int page = 1; page <= pages_; ++page) {
        if (_refused(page))
            continue;
        if (!runs.empty() && runs.back().second == page - 1)
            runs.back().second = page;
        else
            runs.emplace_back(page, page);
    }
    // Here problems_ holds refused pages alone. If all are refused, `runs` is empty and the
    // division below never happens.
    const int accepted = pages_ - int(problems_.size());
    ranges_.clear();
    for (const auto& [first, last] : runs) {
        const int length = last - first + 1;
        // Each run gets its share of the processes, at least one. 10 pages with page 4 refused and
        // 4 processes: runs 1-3 and 5-10 get 4 * 3 / 9 = 1 and 4 * 6 / 9 = 3 parts, so the ranges
        // are 1-3, 5-6, 7-8 and 9-10.
        const int parts = std::max(1, int(std::lround(double(max_running_) * length / accepted)));
        for (const auto& [a, b] : split_page_ranges(length, parts))
            ranges_.emplace_back(first + a - 1, first + b - 1);
    }
    // The process callbacks keep indexes into this vector, and _on_range_finished() holds a
    // reference across signals, so its size must not change from here on.
    running_.resize(ranges_.size());
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        Range& r = running_[i];
        r.first = ranges_[i].first;
        r.last = ranges_[i].second;
        r.next = r.first;
        // A process renders its pages one after another, so a range needs as much as its largest
        // page, not the sum.
        for (int page = r.first; page <= r.last; ++page)
            r.memory = std::max(r.memory,
                                render_memory_estimate(sizes_[std::size_t(page - 1)], options_.dpi));
    }
    _start_ranges();
    if (state_ == State::Rendering && ranges_.empty())
        _poll(); // every page refused: nothing to wait for
}

// Starts waiting ranges in page order while processes and memory allow; the first waiting
// range always starts when nothing runs, whatever its estimate.
void PdfPageRenderer::_start_ranges()
{
    if (state_ != State::Rendering)
        return;
    int running = 0;
    qint64 memory = 0;
    for (const Range& r : running_)
        if (r.started && !r.ended) {
            ++running;
            memory += r.memory;
        }
    const QString base = QDir(folder_->path()).filePath(prefix_);
    for (std::size_t i = 0; i < running_.size() && state_ == State::Rendering; ++i) {
        Range& r = running_[i];
        if (r.started)
            continue;
        // Returns instead of looking further, so that a small later range does not overtake. With
        // a budget of 1000 MB and 700 in use, a range of 400 waits, and so do all those after it.
        if (running >= max_running_ || (running > 0 && memory + r.memory > budget_))
            return;
        r.started = true;
        ++running;
        memory += r.memory;
        peak_processes_ = std::max(peak_processes_, running);
        r.process = new QProcess(this);
        r.process->setProgram(tools_.pdftocairo);
        // Files "<base>-<n>.png", n the absolute page number padded to the page count's width.
        r.process->setArguments({QStringLiteral("-f"), QString::number(r.first),
                                 QStringLiteral("-l"), QString::number(r.last),
                                 QStringLiteral("-png"), QStringLiteral("-r"),
                                 QString::number(options_.dpi), input_, base});
        // Standard error stays readable, as process_failure() quotes it.
        r.process->setStandardOutputFile(QProcess::nullDevice());
        die_with_parent(*r.process);
        connect(r.process, &QProcess::finished, this, [this, i] { _on_range_finished(i); });
        connect(r.process, &QProcess::errorOccurred, this, [this, i](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart && state_ == State::Rendering)
                _fail_range(i, PdfPageProblem::Failed,
                            QFileInfo(tools_.pdftocairo).fileName() + QStringLiteral(": ")
                                + running_[i].process->errorString());
        });
        // _collect() restarts this clock for each page taken, so the time-out limits the wait
        // between pages, not the whole range.
        r.since_progress.start();
        r.process->start(QIODevice::ReadOnly);
    }
}

QString PdfPageRenderer::_page_file(int page) const
{
    const auto it = files_.find(page);
    return it == files_.end() ? QString() : it->second;
}

// Reads a finished page and removes its file; false when it cannot be read.
bool PdfPageRenderer::_finish_page(int page)
{
    QFile f(_page_file(page));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // From here the page lives in memory until _deliver_prefix() hands it on, and its file goes at
    // once to keep the folder small.
    finished_[page] = f.readAll();
    f.close();
    f.remove();
    ++done_;
    return true;
}

// Notes new files, then reads the pages known to be whole. It returns an error text, or an empty
// string when all went well. It emits nothing, so _fail_range() and _stop() can use it too;
// signals are left to the callers.
QString PdfPageRenderer::_collect()
{
    if (!folder_ || folder_->path().isEmpty())
        return {};
    for (const QString& name : QDir(folder_->path()).entryList(QDir::Files)) {
        if (const auto page = page_of_output_file(name, prefix_))
            if (*page <= pages_ && !files_.count(*page))
                files_[*page] = QDir(folder_->path()).filePath(name);
    }
    for (Range& r : running_) {
        if (!r.started)
            continue;
        // pdftocairo writes its pages in order: a later page's file means the earlier is whole.
        int limit = r.ended ? r.last : r.next - 1;
        // While the process runs, the newest file may be half written. For range 1-5 with next = 2
        // and files 2, 3 and 4 present, the limit becomes 3, so page 4 waits. A range's last page
        // is therefore read only after its process has ended.
        if (!r.ended)
            for (int q = r.last; q > r.next; --q)
                if (files_.count(q)) {
                    limit = q - 1;
                    break;
                }
        while (r.next <= limit && files_.count(r.next)) {
            if (!_finish_page(r.next))
                return QStringLiteral("cannot read ") + _page_file(r.next);
            ++r.next;
            r.since_progress.restart();
        }
    }
    return {};
}

void PdfPageRenderer::_poll()
{
    // While counting, the sole concern is the time-out, which covers the whole pdfinfo run.
    if (state_ == State::Counting) {
        if (info_clock_.elapsed() > options_.timeout_ms)
            _stop(Outcome::Failed, QFileInfo(tools_.pdfinfo).fileName()
                                       + QStringLiteral(": time-out after %1 s")
                                             .arg(seconds_text(options_.timeout_ms)));
        return;
    }
    if (state_ != State::Rendering)
        return;
    const int before = done_;
    // Before the time-out test, so that a page just written restarts its range's clock in time.
    const QString error = _collect();
    if (!error.isEmpty())
        return _stop(Outcome::Failed, error);
    for (std::size_t i = 0; i < running_.size(); ++i) {
        const Range& r = running_[i];
        if (r.started && !r.ended && r.since_progress.elapsed() > options_.timeout_ms)
            return _fail_range(i, PdfPageProblem::TimedOut,
                               QFileInfo(tools_.pdftocairo).fileName()
                                   + QStringLiteral(" (pages %1-%2): time-out after %3 s")
                                         .arg(r.first)
                                         .arg(r.last)
                                         .arg(seconds_text(options_.timeout_ms)));
    }
    if (done_ > before) {
        emit progress(done_, pages_);
        if (state_ != State::Rendering)
            return;
        _deliver_prefix();
        if (state_ != State::Rendering)
            return;
    }
    _deliver_prefix(); // refused pages right after the delivered ones
    // delivered_ counts refused pages too, so a document with such pages still ends as Done. By
    // then each process has ended, since the last page of a range waits for that.
    if (state_ == State::Rendering && delivered_ == pages_)
        _stop(Outcome::Done, {});
}

// Emits the finished pages that follow the last delivered one, up to the first gap. Pages finished
// out of order by other processes wait in finished_; refused pages are passed over without a
// signal. _stop() sets `stopping` because the state no longer says Rendering by then.
void PdfPageRenderer::_deliver_prefix(bool stopping)
{
    while (stopping || state_ == State::Rendering) {
        if (delivered_ < pages_ && _refused(delivered_ + 1)) {
            ++delivered_;
            continue;
        }
        const auto it = finished_.find(delivered_ + 1);
        if (it == finished_.end())
            return;
        // Taken out and counted before the signal: a slot that cancels re-enters this function
        // through _stop(), and the page must not be delivered twice.
        const QByteArray png = std::move(it->second);
        finished_.erase(it);
        ++delivered_;
        emit page_ready(delivered_, png);
    }
}

void PdfPageRenderer::_on_range_finished(std::size_t index)
{
    if (state_ != State::Rendering)
        return;
    Range& r = running_[index];
    const QString label = QFileInfo(tools_.pdftocairo).fileName()
        + (r.first == r.last ? QStringLiteral(" (page %1)").arg(r.first)
                             : QStringLiteral(" (pages %1-%2)").arg(r.first).arg(r.last));
    if (!ended_well(*r.process))
        return _fail_range(index,
                           r.process->exitStatus() == QProcess::CrashExit
                               ? PdfPageProblem::Crashed
                               : PdfPageProblem::Failed,
                           process_failure(*r.process, label));
    // Set before _poll(), so that _collect() accepts the range's last page.
    r.ended = true;
    _poll();
    // The tool may report success and still leave a page out; without this test the rendering
    // would wait for it forever.
    if (state_ == State::Rendering && r.next <= r.last)
        return _fail_range(index, PdfPageProblem::Failed,
                           label + QStringLiteral(": page %1 of %2 was not rendered")
                                       .arg(r.next)
                                       .arg(pages_));
    _start_ranges();
}

// Records the page at fault and ends the whole rendering, the other ranges included. If range 5-8
// fails with 5 and 6 whole, next is 7, and page 7 is named.
void PdfPageRenderer::_fail_range(std::size_t index, PdfPageProblem::Kind kind,
                                  const QString& details)
{
    if (state_ != State::Rendering)
        return;
    // The pages the range wrote before it failed are whole: the failing page is the next one.
    _collect();
    const Range& r = running_[index];
    PdfPageProblem problem;
    // When every page was whole and the process still failed, next is last + 1; the last page is
    // named then.
    problem.page = std::min(r.next, r.last);
    problem.kind = kind;
    problem.details = details;
    // Keeps problems_ in page order.
    problems_.insert(std::upper_bound(problems_.begin(), problems_.end(), problem.page,
                                      [](int page, const PdfPageProblem& p) { return page < p.page; }),
                     problem);
    _stop(Outcome::Failed, details);
}

void PdfPageRenderer::_kill_processes()
{
    auto end = [this](QProcess*& p) {
        if (!p)
            return;
        // Before the kill, whose finished() signal would otherwise come back as a crashed range.
        disconnect(p, nullptr, this, nullptr);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            // Waits, for 5 seconds at most, so that the process no longer writes into the folder
            // about to be removed.
            p->waitForFinished(5000);
        }
        // Later: this may run inside one of the process's own signals.
        p->deleteLater();
        // `p` refers to the member itself, so a second call finds nothing left to end.
        p = nullptr;
    };
    end(info_);
    for (Range& r : running_)
        end(r.process);
}

// The one way out for every outcome. Setting the state first makes it run once, and makes calls
// that slots trigger on the way return at once.
void PdfPageRenderer::_stop(Outcome outcome, const QString& error)
{
    if (state_ == State::Stopped)
        return;
    // Read before the state is overwritten: pages can be saved only if rendering had begun.
    const bool rendering = state_ == State::Rendering;
    state_ = State::Stopped;
    poll_timer_->stop();
    // Ended before the last _collect(), so that the files no longer change. The ranges are not
    // marked as ended, so a half-written newest page is still left out.
    _kill_processes();
    if (rendering && outcome != Outcome::Done) {
        // What is kept is whole and in order: the finished pages from page 1 up to the first
        // one missing; a finished page after that gap would stand alone ("Page 6").
        const int before = done_;
        _collect();
        if (done_ > before)
            emit progress(done_, pages_);
        _deliver_prefix(true);
        finished_.clear();
    }
    delete std::exchange(folder_watch_, nullptr);
    folder_.reset();
    // Comes last, when the processes and the folder are dealt with, and carries an error text for
    // failures alone.
    emit finished(outcome, outcome == Outcome::Failed ? error : QString());
}

// Blocking form of the renderer, running a local event loop, so other events are handled
// meanwhile. On success the list has one entry per page, and a refused page stays as an empty
// array. Otherwise nothing is returned, and the reason goes to `error` if given.
std::optional<std::vector<QByteArray>> render_pdf_pages(const QString& pdf_path,
                                                        const PdfTools& tools,
                                                        const PdfRenderOptions& options,
                                                        QString* error)
{
    PdfPageRenderer renderer(tools, options);
    std::vector<QByteArray> pages;
    std::optional<PdfPageRenderer::Outcome> outcome;
    QString failure;
    QEventLoop loop;
    // This signal comes before the first page_ready, so the list has its full size when pages are
    // stored.
    QObject::connect(&renderer, &PdfPageRenderer::page_count_known,
                     [&](int n) { pages.resize(std::size_t(n)); });
    QObject::connect(&renderer, &PdfPageRenderer::page_ready,
                     [&](int page, const QByteArray& png) { pages[std::size_t(page - 1)] = png; });
    QObject::connect(&renderer, &PdfPageRenderer::finished,
                     [&](PdfPageRenderer::Outcome o, const QString& e) {
                         outcome = o;
                         failure = e;
                         loop.quit();
                     });
    renderer.start(pdf_path);
    // If finished() came during start(), quit() had no loop to end, and exec() would then wait
    // forever.
    if (!outcome)
        loop.exec();
    if (*outcome != PdfPageRenderer::Outcome::Done) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return pages;
}

} // namespace veltrac
