/*
 * Finds Poppler's programs and runs them one at a time, blocking the calling thread until each
 * ends or times out. A public function first locates its tool, then passes through run_tool, which
 * reduces every way a process can fail to one flag and one error text. Rendering to bytes is built
 * on rendering to a file, inside a temporary folder that lives only for that call. No state is
 * kept between calls.
 */
#include "poppler.h"

#include "i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace veltrac {

namespace {

// error is set only when ok is false; out may hold text even then, because it is read before the
// exit code is judged.
struct RunResult {
    bool ok = false;
    QByteArray out;
    QString error;
};

// Starts the tool directly (never through a shell) and waits with a time-out.
RunResult run_tool(const QString& program, const QStringList& args, const PopplerOptions& options)
{
    const QString tool = QFileInfo(program).fileName();
    RunResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    // Starting has its own limit of 10 s, apart from the caller's time-out. With the default 120 s
    // and the 2 s allowed after a kill, a call can block for about 132 s.
    if (!p.waitForStarted(10000)) {
        r.error = QStringLiteral("%1 : %2").arg(QFileInfo(program).fileName(), p.errorString());
        return r;
    }
    if (!p.waitForFinished(options.timeout_ms)) {
        p.kill();
        p.waitForFinished(2000);
        r.error = tr(options.lang, QStringLiteral("poppler_timed_out"), {{QStringLiteral("tool"), tool}});
        return r;
    }
    r.out = p.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // A crashed process has no meaningful exit code, so the exit status is tested as well. The
    // tool's own error output is preferred; the translated text with the code is used only when
    // that output is blank.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.error = err.isEmpty()
            ? tr(options.lang, QStringLiteral("poppler_exit_code"),
                 {{QStringLiteral("tool"), tool}, {QStringLiteral("code"), p.exitCode()}})
            : err;
        return r;
    }
    r.ok = true;
    return r;
}

// Absolute paths cannot be mistaken for options by the tools.
QString safe_path(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

std::optional<QString> get_poppler_path()
{
    QString os;
#if defined(Q_OS_WIN)
    os = QStringLiteral("library");
#elif defined(Q_OS_MACOS)
    os = QStringLiteral("mac");
#elif defined(Q_OS_LINUX)
    os = QStringLiteral("linux");
#else
    return std::nullopt;
#endif
    // applicationDirPath needs an application object; without one the current folder takes its
    // place.
    const QString app_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QDir::currentPath();
    return QDir(app_dir).filePath(QStringLiteral("_internal/poppler/%1/bin").arg(os));
}

QString poppler_tool(const QString& name, QString* error, const QString& lang)
{
    // The bundled copy wins over one on PATH. A folder that exists but lacks this tool still falls
    // through to PATH, so the two tools may come from different places.
    const auto folder = get_poppler_path();
    if (folder && QFileInfo(*folder).isDir()) {
        const QString found = QStandardPaths::findExecutable(name, {*folder});
        if (!found.isEmpty())
            return found;
    }
    const QString on_path = QStandardPaths::findExecutable(name);
    if (!on_path.isEmpty())
        return on_path;
    if (error)
        *error = tr(lang, QStringLiteral("poppler_not_found"),
                    {{QStringLiteral("folder"), folder.value_or(QString())}});
    return {};
}

std::optional<int> pdf_page_count(const QString& pdf_path, QString* error,
                                  const PopplerOptions& options)
{
    const QString tool = poppler_tool(QStringLiteral("pdfinfo"), error, options.lang);
    if (tool.isEmpty())
        return std::nullopt;
    const RunResult r = run_tool(tool, {safe_path(pdf_path)}, options);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    // MultilineOption lets ^ and $ match at each line, so the count is found wherever it stands in
    // the output: "Pages:   12" gives 12. The trailing \s* also takes the carriage return of
    // Windows line ends.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s*(\\d+)\\s*$"),
                                          QRegularExpression::MultilineOption);
    const auto m = pages.match(QString::fromUtf8(r.out));
    if (!m.hasMatch()) {
        if (error)
            *error = tr(options.lang, QStringLiteral("poppler_no_page_count"));
        return std::nullopt;
    }
    return m.captured(1).toInt();
}

QString render_pdf_page_to_file(const QString& pdf_path, int page, int dpi,
                                const QString& out_base, QString* error,
                                const PopplerOptions& options)
{
    const QString tool = poppler_tool(QStringLiteral("pdftocairo"), error, options.lang);
    if (tool.isEmpty())
        return {};
    const QString base = safe_path(out_base);
    // The same number as first and last page limits the run to one page, and -singlefile keeps the
    // page number out of the file name, so the result is exactly base plus ".png".
    const QStringList args = {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                              QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                              QString::number(page), QStringLiteral("-singlefile"),
                              safe_path(pdf_path), base};
    const RunResult r = run_tool(tool, args, options);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return {};
    }
    const QString png = base + QStringLiteral(".png");
    // A zero exit code alone is not taken as proof of a picture; the path is returned only if the
    // file exists.
    if (!QFileInfo::exists(png)) {
        if (error)
            *error = tr(options.lang, QStringLiteral("poppler_no_image"));
        return {};
    }
    return png;
}

std::optional<QByteArray> render_pdf_page_png(const QString& pdf_path, int page, int dpi,
                                              QString* error, const PopplerOptions& options)
{
    // The folder is deleted when this object goes out of scope. The file below is declared later
    // and so is closed first, which Windows needs before it can delete it; the bytes have been
    // read by then.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error)
            *error = dir.errorString();
        return std::nullopt;
    }
    const QString png = render_pdf_page_to_file(pdf_path, page, dpi,
                                                dir.filePath(QStringLiteral("page")), error,
                                                options);
    if (png.isEmpty())
        return std::nullopt;
    QFile f(png);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return f.readAll();
}

} // namespace veltrac
