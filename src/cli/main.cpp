// veltrac-export: works on a project file without opening a window.
//
// Exit status: 0 on success, 1 when a file cannot be read or written (one line on stderr naming
// the file and the reason; no output is left behind), 2 for wrong usage (with the usage text).

#include "serialization.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace veltrac;

namespace {

constexpr int EXIT_USAGE = 2;

// What one run is asked to do, checked before any file is touched.
struct Request {
    QString project_path;
    std::optional<QString> save_path;
    QString lang = QStringLiteral("fr");
};

void print_error(const QString& message)
{
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "veltrac-export: %s\n", qUtf8Printable(line));
}

int usage_error(const QCommandLineParser& parser, const QString& message)
{
    print_error(message);
    std::fputs(qUtf8Printable(parser.helpText()), stderr);
    return EXIT_USAGE;
}

// Parses the arguments; on wrong usage returns no value and sets *status.
std::optional<Request> parse_request(const QStringList& arguments, int* status)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a Veltrac project (.vltc, or an older .json whose plan files are then embedded)\n"
        "and writes what the options ask for."));
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("The project file to read."));
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("Shows this help."));
    const QCommandLineOption save_option(
        QStringLiteral("save"),
        QStringLiteral("Writes the project, with every background embedded, to <file>."),
        QStringLiteral("file"));
    const QCommandLineOption lang_option(
        QStringLiteral("lang"), QStringLiteral("Language of the exported texts: fr, de or it."),
        QStringLiteral("lang"), QStringLiteral("fr"));
    parser.addOption(help_option);
    parser.addOption(save_option);
    parser.addOption(lang_option);

    *status = EXIT_USAGE;
    if (!parser.parse(arguments)) {
        *status = usage_error(parser, parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(help_option)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        *status = EXIT_SUCCESS;
        return std::nullopt;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        *status = usage_error(parser, positional.isEmpty()
                                          ? QStringLiteral("no project file given")
                                          : QStringLiteral("only one project file can be given"));
        return std::nullopt;
    }
    Request req;
    req.project_path = positional.first();
    for (const QCommandLineOption* single : {&save_option, &lang_option}) {
        if (parser.values(*single).size() > 1) {
            *status = usage_error(parser, QStringLiteral("--%1 can be given only once")
                                              .arg(single->names().constLast()));
            return std::nullopt;
        }
    }
    if (parser.isSet(save_option))
        req.save_path = parser.value(save_option);
    req.lang = parser.value(lang_option);
    if (!QStringList{"fr", "de", "it"}.contains(req.lang)) {
        *status = usage_error(parser, QStringLiteral("language \"%1\" is not one of fr, de, it")
                                          .arg(req.lang));
        return std::nullopt;
    }
    if (!req.save_path) {
        *status = usage_error(parser, QStringLiteral("nothing to do: give --save"));
        return std::nullopt;
    }
    if (req.save_path->isEmpty()) {
        *status = usage_error(parser, QStringLiteral("--save needs a file name"));
        return std::nullopt;
    }
    return req;
}

int run(const Request& req)
{
    QString error;
    std::optional<Project> project = load_project_from_json(req.project_path, &error);
    if (!project) {
        print_error(QStringLiteral("cannot read \"%1\": %2").arg(req.project_path, error));
        return EXIT_FAILURE;
    }
    embed_plan_backgrounds(*project, QFileInfo(req.project_path).absolutePath());

    // The project is written as it was read: its name, theme and active plan stay.
    if (req.save_path && !save_project_to_json(*project, *req.save_path, &error)) {
        print_error(QStringLiteral("cannot write \"%1\": %2").arg(*req.save_path, error));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrac-export"));
    int status = EXIT_USAGE;
    const std::optional<Request> req = parse_request(QCoreApplication::arguments(), &status);
    if (!req)
        return status;
    return run(*req);
}
