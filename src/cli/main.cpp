// veltrac-export: works on a project file without opening a window.
//
// Exit status: 0 on success, 1 when a file cannot be read, exported or written (one line on
// stderr naming the file and the reason; no output is left behind and an existing one stays as
// it was), 2 for wrong usage (with the usage text), 3 when --check found problems.

#include "atomic_file.h"
#include "canvas_host.h"
#include "canvas/sheet_background.h"
#include "canvas_view.h"
#include "export_word.h"
#include "export_xlsx.h"
#include "export_xml.h"
#include "i18n.h"
#include "inventory_rows.h"
#include "paper_scale.h"
#include "../runtime/plan_import.h" // the window has a header of the same name
#include "plan_ops.h"
#include "plausibility.h"
#include "prompter.h"
#include "serialization.h"
#include "json_util.h"
#include "sheet_pictures.h"
#include "shell_rules.h"
#include "system_limits.h"
#include "theme_table.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace veltrac;

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_PROBLEMS = 3;

// Every sheet is pictured at one logical size, fitted as a newly opened sheet would be, so the
// annex does not depend on a window.

// What one run is asked to do, checked before any file is touched.
struct Request {
    QString project_path;
    QStringList import_paths; // --import: the plan files a new project is made of
    std::optional<QString> name;
    std::optional<int> paper_scale; // --scale 1:N for every PDF sheet
    std::optional<QString> save_path;
    std::optional<QString> xml_path;
    std::optional<QString> docx_path;
    std::optional<QString> xlsx_path;
    std::optional<QString> csv_path;
    bool inventory = false;
    bool check = false;
    QString lang = QStringLiteral("fr");
};

void print_error(const QString& message)
{
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "veltrac-export: %s\n", qUtf8Printable(line));
}

void print_out(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

int usage_error(const QCommandLineParser& parser, const QString& message)
{
    print_error(message);
    std::fputs(qUtf8Printable(parser.helpText()), stderr);
    return EXIT_USAGE;
}

// Whether two paths name one file; a file not yet there is compared by its absolute path.
bool same_file(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// The companion's options; the parser lists them in this order in its help text.
struct Options {
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help.")};
    QCommandLineOption xml{QStringLiteral("xml"),
                           QStringLiteral("Writes the CECB import file to <file>."),
                           QStringLiteral("file")};
    QCommandLineOption docx{
        QStringLiteral("docx"),
        QStringLiteral("Writes the Word annex (sheet pictures and summary table) to <file>."),
        QStringLiteral("file")};
    QCommandLineOption xlsx{
        QStringLiteral("xlsx"),
        QStringLiteral("Writes the inventory as a spreadsheet (families, totals, sheets) to "
                       "<file>."),
        QStringLiteral("file")};
    QCommandLineOption csv{
        QStringLiteral("csv"),
        QStringLiteral("Writes the families of the inventory as CSV (UTF-8, \";\", decimal "
                       "point) to <file>."),
        QStringLiteral("file")};
    QCommandLineOption inventory{
        QStringLiteral("inventory"),
        QStringLiteral("Prints the inventory rows, one per line, in UTF-8.")};
    QCommandLineOption save{
        QStringLiteral("save"),
        QStringLiteral("Writes the project, with every background embedded, to <file>."),
        QStringLiteral("file")};
    QCommandLineOption check{
        QStringLiteral("check"),
        QStringLiteral("Prints the problems of the plausibility check, one per line; when it "
                       "finds any, nothing else is written and the exit status is 3.")};
    QCommandLineOption import_plans{
        QStringLiteral("import"),
        QStringLiteral("Makes a new project of the plan files given instead of a project: "
                       "each image and DXF drawing a sheet, every page of a PDF a sheet.")};
    QCommandLineOption name{
        QStringLiteral("name"),
        QStringLiteral("With --import: the name of the new project (default: the name of the "
                       "--save file)."),
        QStringLiteral("name")};
    QCommandLineOption scale{
        QStringLiteral("scale"),
        QStringLiteral("With --import: gives every PDF sheet the drawing scale 1:<N>."),
        QStringLiteral("1:N")};
    QCommandLineOption lang{
        QStringLiteral("lang"), QStringLiteral("Language of the texts: fr (default), de or it."),
        QStringLiteral("lang"), QStringLiteral("fr")};

    explicit Options(QCommandLineParser& parser)
    {
        parser.setApplicationDescription(QStringLiteral(
            "Reads a Veltrac project (.vltc, or an older .json whose plan files are then "
            "embedded)\nand writes what the options ask for. Several outputs may be asked in "
            "one call."));
        parser.addPositionalArgument(QStringLiteral("project"),
                                     QStringLiteral("The project file to read (with --import: "
                                                    "the plan files)."));
        for (const QCommandLineOption* option : {&help, &xml, &docx, &xlsx, &csv, &inventory,
                                                 &save, &check, &import_plans, &name, &lang, &scale})
            parser.addOption(*option);
    }
};

// The options naming an output file, each with the field of the request it fills.
using OutputFiles = std::vector<std::pair<const QCommandLineOption*, std::optional<QString>*>>;

OutputFiles output_files(const Options& o, Request& req)
{
    return {{&o.save, &req.save_path}, {&o.xml, &req.xml_path}, {&o.docx, &req.docx_path},
            {&o.xlsx, &req.xlsx_path}, {&o.csv, &req.csv_path}};
}

// The project or plan files of the request; the usage error, if any.
QString read_inputs(const QCommandLineParser& parser, const Options& o, Request& req)
{
    const QStringList positional = parser.positionalArguments();
    if (!parser.isSet(o.import_plans)) {
        if (parser.isSet(o.scale))
            return QStringLiteral("--scale needs --import");
        if (parser.isSet(o.name))
            return QStringLiteral("--name needs --import");
        if (positional.size() != 1)
            return positional.isEmpty() ? QStringLiteral("no project file given")
                                        : QStringLiteral("only one project file can be given");
        req.project_path = positional.first();
        return {};
    }
    if (positional.isEmpty())
        return QStringLiteral("--import needs at least one plan file");
    req.import_paths = positional;
    if (parser.isSet(o.name))
        req.name = parser.value(o.name);
    if (parser.isSet(o.scale)) {
        req.paper_scale = parse_paper_scale(parser.value(o.scale));
        if (!req.paper_scale)
            return QStringLiteral("--scale wants 1:N, N a whole number from 1 to 100000");
    }
    return {};
}

// The output files, the language and what to print; the usage error, if any.
QString read_outputs(const QCommandLineParser& parser, const Options& o, Request& req)
{
    for (const QCommandLineOption* single :
         {&o.save, &o.xml, &o.docx, &o.xlsx, &o.csv, &o.name, &o.lang}) {
        if (parser.values(*single).size() > 1)
            return QStringLiteral("--%1 can be given only once").arg(single->names().constLast());
    }
    for (const auto& [option, path] : output_files(o, req)) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if ((*path)->isEmpty())
            return QStringLiteral("--%1 needs a file name").arg(option->names().constLast());
    }
    // An export into a folder takes the name the window proposes for this project file.
    const QString named_after = req.import_paths.isEmpty()
        ? req.project_path
        : req.save_path.value_or(QStringLiteral("projet.vltc"));
    for (auto [path, extension] : {std::pair{&req.xml_path, ".xml"}, {&req.docx_path, ".docx"},
                                   {&req.xlsx_path, ".xlsx"}, {&req.csv_path, ".csv"}})
        if (*path && QFileInfo(**path).isDir())
            *path = QDir(**path).filePath(
                default_export_file_name(named_after, QLatin1String(extension)));
    req.inventory = parser.isSet(o.inventory);
    req.check = parser.isSet(o.check);
    req.lang = parser.value(o.lang);
    if (!LANGUAGES().contains(req.lang))
        return QStringLiteral("language \"%1\" is not one of fr, de, it").arg(req.lang);
    if (!req.save_path && !req.xml_path && !req.docx_path && !req.xlsx_path && !req.csv_path
        && !req.inventory && !req.check)
        return QStringLiteral("nothing to do: give --xml, --docx, --xlsx, --csv, --inventory, "
                              "--save or --check");
    return {};
}

// One file per output, and no export in place of the project or a plan it comes from; the
// usage error, if any.
QString output_clash(const Options& o, Request& req)
{
    const OutputFiles files = output_files(o, req);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [option, path] = files[i];
        if (!*path)
            continue;
        const QString name = option->names().constLast();
        if (req.import_paths.isEmpty() && option != &o.save && same_file(**path, req.project_path))
            return QStringLiteral("--%1 would overwrite the project file \"%2\"")
                .arg(name, req.project_path);
        for (const QString& input : req.import_paths)
            if (same_file(**path, input))
                return QStringLiteral("--%1 would overwrite the plan file \"%2\"").arg(name, input);
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (*files[j].second && same_file(**path, **files[j].second))
                return QStringLiteral("--%1 and --%2 name the same file")
                    .arg(name, files[j].first->names().constLast());
    }
    return {};
}

// Parses the arguments; on wrong usage returns no value and sets *status.
std::optional<Request> parse_request(const QStringList& arguments, int* status)
{
    QCommandLineParser parser;
    const Options options(parser);
    *status = EXIT_USAGE;
    if (!parser.parse(arguments)) {
        *status = usage_error(parser, parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(options.help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        *status = EXIT_SUCCESS;
        return std::nullopt;
    }
    Request req;
    for (const auto& step : {read_inputs, read_outputs}) {
        if (const QString error = step(parser, options, req); !error.isEmpty()) {
            *status = usage_error(parser, error);
            return std::nullopt;
        }
    }
    if (const QString error = output_clash(options, req); !error.isEmpty()) {
        *status = usage_error(parser, error);
        return std::nullopt;
    }
    return req;
}

// Image decoders (libpng) print their complaints straight to the error output; while sheets are
// drawn that output is muted, and the failure is reported in the one line of its own.
class MutedStderr {
public:
    MutedStderr()
    {
        std::fflush(stderr);
        saved_ = fd_dup(2);
        const int null_fd = fd_open_null();
        if (saved_ >= 0 && null_fd >= 0)
            fd_dup2(null_fd, 2);
        if (null_fd >= 0)
            fd_close(null_fd);
    }
    ~MutedStderr()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            fd_dup2(saved_, 2);
            fd_close(saved_);
        }
    }
    MutedStderr(const MutedStderr&) = delete;
    MutedStderr& operator=(const MutedStderr&) = delete;

private:
#ifdef Q_OS_WIN
    static int fd_dup(int fd) { return _dup(fd); }
    static int fd_dup2(int from, int to) { return _dup2(from, to); }
    static int fd_close(int fd) { return _close(fd); }
    static int fd_open_null() { return _open("NUL", _O_WRONLY); }
#else
    static int fd_dup(int fd) { return dup(fd); }
    static int fd_dup2(int from, int to) { return dup2(from, to); }
    static int fd_close(int fd) { return close(fd); }
    static int fd_open_null() { return open("/dev/null", O_WRONLY); }
#endif
    int saved_ = -1;
};

struct Output {
    QString path;
    QByteArray bytes;
};

// Writes every output or none: each goes to a temporary file beside its target first, and they
// are renamed into place only once all of them have been written.
bool write_outputs(const std::vector<Output>& outputs)
{
    std::vector<std::unique_ptr<AtomicFile>> files; // a file not committed is discarded
    for (const Output& out : outputs) {
        auto file = std::make_unique<AtomicFile>(out.path);
        if (!file->open() || !file->write(out.bytes)) {
            print_error(
                QStringLiteral("cannot write \"%1\": %2").arg(out.path, file->error_string()));
            return false;
        }
        files.push_back(std::move(file));
    }
    for (const auto& file : files) {
        if (!file->commit()) {
            print_error(QStringLiteral("cannot write \"%1\": %2")
                            .arg(file->path(), file->error_string()));
            return false;
        }
    }
    return true;
}

// A new project of the plan files, its sheets in the order of the files.
std::optional<Project> project_from_plan_files(const Request& req, QString* error)
{
    auto plans = plans_from_files(req.import_paths, PdfRenderOptions{}, error, req.lang);
    if (!plans)
        return std::nullopt;
    Project project(req.name.value_or(
        file_stem(req.save_path.value_or(req.import_paths.first()))));
    for (Plan& plan : *plans)
    {
        if (req.paper_scale && plan.pdf_dpi > 0)
            plan.scale_m_per_pixel = paper_scale_m_per_pixel(*req.paper_scale, plan.pdf_dpi);
        add_plan_to_project(project, std::move(plan));
    }
    return project;
}

int run(const Request& req)
{
    QString error;
    std::optional<Project> project;
    if (!req.import_paths.isEmpty()) {
        project = project_from_plan_files(req, &error);
        if (!project) {
            print_error(error);
            return EXIT_FAILURE;
        }
    } else {
        project = load_project_from_json(req.project_path, &error);
        if (!project) {
            print_error(QStringLiteral("cannot read \"%1\": %2").arg(req.project_path, error));
            return EXIT_FAILURE;
        }
        // As the window's box: the sheet stays blank, the export goes on.
        for (const PlanFileLeftOut& plan :
             embed_plan_backgrounds(*project, QFileInfo(req.project_path).absolutePath()))
            print_error(QStringLiteral("warning: background \"%1\" not embedded: %2")
                            .arg(plan.path, plan.reason));
    }
    const QString source = req.import_paths.isEmpty() ? req.project_path
                                                      : req.save_path.value_or(QString());

    if (req.check) {
        const QStringList lines = plausibility_lines(check_plausibility(*project), req.lang);
        if (!lines.isEmpty()) {
            print_out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
            return EXIT_PROBLEMS;
        }
    }

    // Every output is built in memory before the first file is written, so a failure leaves
    // nothing behind.
    const auto export_failure = [&](const char* format, const QString& reason) {
        print_error(QStringLiteral("cannot export \"%1\" to %2: %3")
                        .arg(source, QLatin1String(format), reason));
        return EXIT_FAILURE;
    };
    std::vector<Output> outputs;
    // The project is written as it was read: its name, theme and active plan stay.
    if (req.save_path)
        outputs.push_back({*req.save_path, project_to_json(*project)});
    if (req.xml_path) {
        if (const QString refusal = xml_export_refusal(*project, req.lang); !refusal.isEmpty())
            return export_failure("XML", refusal);
        QByteArray xml = cecb_xml_bytes(*project, &error, req.lang);
        if (xml.isEmpty())
            return export_failure("XML", error);
        outputs.push_back({*req.xml_path, std::move(xml)});
    }
    if (req.docx_path) {
        const auto sheets = [&] {
            MutedStderr muted;
            return render_sheet_pictures(*project, req.lang, &error);
        }();
        const auto doc = sheets ? build_word_annex(*project, req.lang, *sheets, &error)
                                : std::nullopt;
        QByteArray bytes = doc ? doc->to_bytes(&error) : QByteArray();
        if (bytes.isEmpty())
            return export_failure("Word", error);
        outputs.push_back({*req.docx_path, std::move(bytes)});
    }

    if (req.xlsx_path) {
        QByteArray bytes = project_xlsx_bytes(*project, &error, req.lang);
        if (bytes.isEmpty())
            return export_failure("XLSX", error);
        outputs.push_back({*req.xlsx_path, std::move(bytes)});
    }
    if (req.csv_path)
        outputs.push_back({*req.csv_path, project_csv_bytes(*project, req.lang)});

    // Printed once every file is written: a failed output leaves no half-reported call.
    if (!write_outputs(outputs))
        return EXIT_FAILURE;
    if (req.inventory)
        print_out(inventory_text(*project, req.lang));
    return EXIT_SUCCESS;
}

// The Word annex draws the sheets with the GUI library's canvas, which needs a QApplication; on
// a machine without a display it renders off-screen. Everything else needs only the core.
bool wants_sheet_pictures(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--docx") == 0 || std::strncmp(argv[i], "--docx=", 7) == 0)
            return true;
    }
    return false;
}

// Qt's own notices (a missing runtime folder, font fallbacks) would break the one-line error
// contract of stderr; only its critical messages get through.
void quiet_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        print_error(message);
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quiet_message_handler);
    ignore_file_size_signal();
    return_large_blocks_when_freed();
    std::unique_ptr<QCoreApplication> app;
    if (wants_sheet_pictures(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("veltrac-export"));
    int status = EXIT_USAGE;
    const std::optional<Request> req = parse_request(QCoreApplication::arguments(), &status);
    if (!req)
        return status;
    return run(*req);
}
