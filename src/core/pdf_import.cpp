/*
 * Turns a PDF into PNG bytes by running two Poppler programs one after the other and waiting for
 * both. render_pdf_pages first has run_tool run pdfinfo, whose output parse_pdfinfo_pages reduces
 * to a page count, then runs pdftocairo, which writes one PNG per page into a PrivateFolder. The
 * files are read back in page order before that folder goes out of scope and is deleted. The
 * result is all or nothing: a failed step or an unreadable page gives no value, with the reason in
 * *error if the caller passed one.
 */
#include "pdf_import.h"

#include "shell_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace veltrac {

namespace {

// A folder only this process uses: made with an unpredictable name (mkdir fails on an
// existing one, so nothing planted there beforehand is used), readable by the user alone, and
// removed with its content when the import ends.
class PrivateFolder {
public:
    explicit PrivateFolder(const QString& app_name)
    {
        QDir tmp = QDir::temp();
        for (int attempt = 0; attempt < 16 && path_.isEmpty(); ++attempt) {
            // The number fills 16 hex digits, so 255 would read 00000000000000ff. A name already
            // taken makes mkdir fail and the loop draws another; after 16 failures path_ stays
            // empty, which the caller must test.
            const QString name = QStringLiteral("%1_%2_pdf_pages")
                                     .arg(app_name)
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16,
                                          QLatin1Char('0'));
            if (tmp.mkdir(name)) {
                path_ = tmp.filePath(name);
                // On Unix the owner's execute permission is what lets files inside the folder be
                // opened.
                QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
            }
        }
    }
    ~PrivateFolder()
    {
        // An empty path means the current directory to QDir, so without this test a folder that
        // could not be made would have the working directory deleted instead.
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
};

// Runs a program to completion; its standard output, or no value with *error set.
std::optional<QByteArray> run_tool(const QString& program, const QStringList& args,
                                   int timeout_ms, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (program.isEmpty())
        return fail(QStringLiteral("Poppler introuvable"));
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(timeout_ms))
        return fail(QFileInfo(program).fileName() + QStringLiteral(": ") + p.errorString());
    if (!p.waitForFinished(timeout_ms)) {
        // Killed and then waited for, so that the QProcess is not destroyed while its program
        // still runs.
        p.kill();
        p.waitForFinished(2000);
        return fail(QFileInfo(program).fileName() + QStringLiteral(": time-out after %1 s")
                                                         .arg(timeout_ms / 1000));
    }
    const QByteArray out = p.readAllStandardOutput();
    // A crashed program has no meaningful exit code, so the way it ended is tested as well as the
    // code.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return fail(QFileInfo(program).fileName()
                    + QStringLiteral(" (%1): ").arg(p.exitCode())
                    + (err.isEmpty() ? p.errorString() : err));
    }
    return out;
}

} // namespace

std::optional<int> parse_pdfinfo_pages(const QByteArray& output)
{
    // Anchored to a whole line, so a title line such as "Title: Pages: 12" does not match; the
    // trailing \s* takes the carriage return of Windows line ends.
    static const QRegularExpression re(QStringLiteral("^Pages:\\s*(\\d+)\\s*$"),
                                       QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromLatin1(output));
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<std::vector<QByteArray>> render_pdf_pages(const QString& pdf_path,
                                                        const PdfTools& tools,
                                                        const PdfRenderOptions& options,
                                                        QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<std::vector<QByteArray>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // An absolute path cannot be taken for an option, whatever the file is called.
    const QString input = QFileInfo(pdf_path).absoluteFilePath();
    if (!QFileInfo(input).isFile())
        return fail(input + QStringLiteral(": ") + QStringLiteral("file not found"));

    const auto info = run_tool(tools.pdfinfo, {input}, options.timeout_ms, error);
    if (!info)
        return std::nullopt;
    const std::optional<int> pages = parse_pdfinfo_pages(*info);
    if (!pages)
        return fail(QStringLiteral("pdfinfo: no page count for ") + input);
    std::vector<QByteArray> out;
    // A PDF without pages succeeds with an empty list, before a folder is made or the renderer
    // started.
    if (*pages == 0)
        return out;

    PrivateFolder folder(options.app_name);
    if (folder.path().isEmpty())
        return fail(QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath());
    const QString base = QDir(folder.path()).filePath(file_stem(input) + QStringLiteral("_page"));
    // One run renders all pages: "<base>-<n>.png", n zero-padded to the width of the last.
    if (!run_tool(tools.pdftocairo,
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(options.dpi),
                   input, base},
                  options.timeout_ms * std::max(1, *pages), error))
        return std::nullopt;
    // With 12 pages the width is 2, so page 3 is looked for as "-3.png" and then as "-03.png"; a
    // name padded less than expected is still found.
    const int width = int(QString::number(*pages).size());
    for (int i = 1; i <= *pages; ++i) {
        QString found;
        for (int w = 1; w <= width && found.isEmpty(); ++w) {
            const QString candidate = QStringLiteral("%1-%2.png").arg(base).arg(i, w, 10, QLatin1Char('0'));
            if (QFileInfo::exists(candidate))
                found = candidate;
        }
        QFile f(found);
        // A gap fails the import, since the list carries no page numbers: entry 0 has to be page
        // 1.
        if (found.isEmpty() || !f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("pdftocairo: page %1 of %2 was not rendered").arg(i).arg(*pages));
        out.push_back(f.readAll());
    }
    return out;
}

} // namespace veltrac
