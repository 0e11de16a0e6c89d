#pragma once
// Where installed files are found: the resource folder next to the program.

#include <QString>

namespace veltrac {

// The resource folder: "_internal" of the program's folder when it exists, else the program's
// folder; on an installed Linux tree (program in bin/) the shared data folder beside it.
QString resource_dir();
// Full path of an installed file, given relative to the resource folder.
QString resource_path(const QString& relative);

} // namespace veltrac
