#pragma once
// Files handed to the program: on its command line (a file association, "open with") or
// dropped onto the window.

#include <QString>
#include <QStringList>

namespace veltrac {

// A project file (.vltc, or an older .json).
bool is_project_file(const QString& path);
// A plan sheet's file: a picture, a PDF or a DXF drawing.
bool is_plan_file(const QString& path);

struct LaunchFiles {
    QStringList usable;   // absolute paths of projects and plan files
    QStringList unusable; // one line per missing or foreign file, in the language asked for
    QStringList options;  // arguments taken for options and ignored
};

// Sorts the program's arguments; "--" ends the options, and a file URL counts as its path.
LaunchFiles sort_launch_arguments(const QStringList& arguments, const QString& lang);

} // namespace veltrac
