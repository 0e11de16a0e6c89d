#include "pdf_import.h"

#include "number_format.h"
#include "shell_rules.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace veltrac {

// A folder only this rendering uses: made with an unpredictable name (mkdir fails on an
// existing one, so nothing planted there beforehand is used), readable by the user alone, and
// removed with its content when the rendering ends.
class PdfPageRenderer::Folder {
public:
    explicit Folder(const QString& app_name)
    {
        QDir tmp = QDir::temp();
        for (int attempt = 0; attempt < 16 && path_.isEmpty(); ++attempt) {
            const QString name = QStringLiteral("%1_%2_pdf_pages")
                                     .arg(app_name)
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16,
                                          QLatin1Char('0'));
            if (tmp.mkdir(name)) {
                path_ = tmp.filePath(name);
                QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
            }
        }
    }
    ~Folder()
    {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
};

namespace {

constexpr int MAX_TOOL_MESSAGE = 2000;

QString seconds_text(int ms)
{
    return format_compact(ms / 1000.0);
}

// The message of a tool run that did not end well, with the tool's own error output.
QString process_failure(QProcess& p, const QString& label)
{
    QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (err.size() > MAX_TOOL_MESSAGE)
        err = err.left(MAX_TOOL_MESSAGE) + QStringLiteral("…");
    if (p.exitStatus() == QProcess::CrashExit)
        return label + QStringLiteral(": crashed") + (err.isEmpty() ? QString() : "\n" + err);
    if (err.isEmpty())
        return label + QStringLiteral(": exit code %1").arg(p.exitCode());
    return label + QStringLiteral(": ") + err;
}

bool ended_well(const QProcess& p)
{
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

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

std::vector<std::pair<int, int>> split_page_ranges(int pages, int parts)
{
    std::vector<std::pair<int, int>> out;
    if (pages <= 0)
        return out;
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

std::optional<int> page_of_output_file(const QString& file_name, const QString& prefix)
{
    const QString head = prefix + QLatin1Char('-');
    const QString tail = QStringLiteral(".png");
    if (!file_name.startsWith(head) || !file_name.endsWith(tail))
        return std::nullopt;
    const QString digits = file_name.mid(head.size(), file_name.size() - head.size() - tail.size());
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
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
    poll_timer_->setInterval(std::max(1, options_.poll_ms));
    connect(poll_timer_, &QTimer::timeout, this, &PdfPageRenderer::_poll);
}

PdfPageRenderer::~PdfPageRenderer()
{
    // Silent: nothing is emitted once the owner lets go.
    state_ = State::Stopped;
    _kill_processes();
}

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
    info_->setArguments({input_});
    connect(info_, &QProcess::finished, this, &PdfPageRenderer::_on_info_finished);
    connect(info_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            _stop(Outcome::Failed,
                  QFileInfo(tools_.pdfinfo).fileName() + QStringLiteral(": ") + info_->errorString());
    });
    info_clock_.start();
    poll_timer_->start();
    info_->start(QIODevice::ReadOnly);
}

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
    const std::optional<int> pages = parse_pdfinfo_pages(info_->readAllStandardOutput());
    if (!pages)
        return _stop(Outcome::Failed, label + QStringLiteral(": no page count for ") + input_);
    if (*pages == 0)
        return _stop(Outcome::Done, {});
    pages_ = *pages;
    emit page_count_known(pages_);
    if (state_ == State::Counting)
        _start_rendering();
}

void PdfPageRenderer::_start_rendering()
{
    state_ = State::Rendering;
    folder_ = std::make_unique<Folder>(options_.app_name);
    if (folder_->path().isEmpty())
        return _stop(Outcome::Failed,
                     QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath());
    prefix_ = file_stem(input_) + QStringLiteral("_page");
    const QString base = QDir(folder_->path()).filePath(prefix_);
    const int parts = options_.max_processes > 0 ? options_.max_processes
                                                 : std::max(1, QThread::idealThreadCount());
    ranges_ = split_page_ranges(pages_, parts);
    running_.resize(ranges_.size());
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        Range& r = running_[i];
        r.first = ranges_[i].first;
        r.last = ranges_[i].second;
        r.next = r.first;
        r.process = new QProcess(this);
        r.process->setProgram(tools_.pdftocairo);
        // Files "<base>-<n>.png", n the absolute page number padded to the page count's width.
        r.process->setArguments({QStringLiteral("-f"), QString::number(r.first),
                                 QStringLiteral("-l"), QString::number(r.last),
                                 QStringLiteral("-png"), QStringLiteral("-r"),
                                 QString::number(options_.dpi), input_, base});
        r.process->setStandardOutputFile(QProcess::nullDevice());
        connect(r.process, &QProcess::finished, this, [this, i] { _on_range_finished(i); });
        connect(r.process, &QProcess::errorOccurred, this, [this, i](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart && state_ == State::Rendering)
                _stop(Outcome::Failed, QFileInfo(tools_.pdftocairo).fileName()
                                           + QStringLiteral(": ")
                                           + running_[i].process->errorString());
        });
        r.since_progress.start();
        r.process->start(QIODevice::ReadOnly);
        if (state_ != State::Rendering)
            return;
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
    finished_[page] = f.readAll();
    f.close();
    f.remove();
    ++done_;
    return true;
}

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
        // pdftocairo writes its pages in order: a later page's file means the earlier is whole.
        int limit = r.ended ? r.last : r.next - 1;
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
    const QString error = _collect();
    if (!error.isEmpty())
        return _stop(Outcome::Failed, error);
    for (const Range& r : running_) {
        if (!r.ended && r.since_progress.elapsed() > options_.timeout_ms)
            return _stop(Outcome::Failed, QFileInfo(tools_.pdftocairo).fileName()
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
    if (delivered_ == pages_)
        _stop(Outcome::Done, {});
}

void PdfPageRenderer::_deliver_prefix()
{
    while (state_ == State::Rendering) {
        const auto it = finished_.find(delivered_ + 1);
        if (it == finished_.end())
            return;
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
        return _stop(Outcome::Failed, process_failure(*r.process, label));
    r.ended = true;
    _poll();
    if (state_ == State::Rendering && r.next <= r.last)
        _stop(Outcome::Failed,
              label + QStringLiteral(": page %1 of %2 was not rendered").arg(r.next).arg(pages_));
}

void PdfPageRenderer::_kill_processes()
{
    auto end = [this](QProcess*& p) {
        if (!p)
            return;
        disconnect(p, nullptr, this, nullptr);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        // Later: this may run inside one of the process's own signals.
        p->deleteLater();
        p = nullptr;
    };
    end(info_);
    for (Range& r : running_)
        end(r.process);
}

void PdfPageRenderer::_stop(Outcome outcome, const QString& error)
{
    if (state_ == State::Stopped)
        return;
    const bool rendering = state_ == State::Rendering;
    state_ = State::Stopped;
    poll_timer_->stop();
    _kill_processes();
    if (rendering && outcome != Outcome::Done) {
        // Nothing rendered is lost: what finished before the stop is still handed over.
        const int before = done_;
        _collect();
        if (done_ > before)
            emit progress(done_, pages_);
        while (!finished_.empty()) {
            auto node = finished_.extract(finished_.begin());
            emit page_ready(node.key(), node.mapped());
        }
    }
    folder_.reset();
    emit finished(outcome, outcome == Outcome::Failed ? error : QString());
}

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
