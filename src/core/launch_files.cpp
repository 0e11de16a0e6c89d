/*
 * Sorts launch arguments into usable paths, ready-made messages and ignored options. Files are
 * judged by extension and by whether they exist; their content is not opened.
 */
#include "launch_files.h"

#include "i18n.h"
#include "plan_ops.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace veltrac {

bool is_project_file(const QString& path)
{
    // Only the part after the last dot counts, in any case: House.VLTC is accepted.
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("vltc") || ext == QLatin1String("json");
}

bool is_plan_file(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return is_raster_plan_extension(ext) || ext == QLatin1String("pdf")
        || ext == QLatin1String("dxf");
}

LaunchFiles sort_launch_arguments(const QStringList& arguments, const QString& lang)
{
    LaunchFiles files;
    bool options_end = false;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Only the first "--" is a separator. After it, a name such as -plan.pdf is taken as a
        // file.
        if (!options_end && argument == QLatin1String("--")) {
            options_end = true;
            continue;
        }
        if (!options_end && argument.startsWith(QLatin1Char('-'))) {
            files.options << argument;
            continue;
        }
        // A launcher may hand over a file URL instead of a path.
        const QString local = argument.startsWith(QLatin1String("file:"))
            ? QUrl(argument).toLocalFile()
            : argument;
        const QFileInfo file(local);
        const QString path = file.absoluteFilePath();
        // Existence is tested before the type, so a missing file is reported as missing whatever
        // its extension. A folder lands here as well.
        if (!file.isFile())
            files.unusable << tr(lang, QStringLiteral("recent_missing"),
                                 {{QStringLiteral("path"), QDir::toNativeSeparators(path)}});
        else if (!is_project_file(path) && !is_plan_file(path))
            files.unusable << tr(lang, QStringLiteral("command_line_unusable"),
                                 {{QStringLiteral("file"), QDir::toNativeSeparators(path)}});
        else
            files.usable << path;
    }
    return files;
}

} // namespace veltrac
