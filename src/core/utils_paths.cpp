/*
 * Finds the folder that holds the installed resources by testing candidate places on disk in a
 * fixed order, and builds full paths inside it. Nothing is remembered, so each call tests the disk
 * again.
 */
#include "utils_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace veltrac {

QString resource_dir()
{
    const QString exe_dir = QCoreApplication::applicationDirPath();
    const QDir exe(exe_dir);
    if (QFileInfo(exe.filePath(QStringLiteral("_internal"))).isDir())
        return exe.filePath(QStringLiteral("_internal"));
    if (QFileInfo::exists(exe.filePath(QStringLiteral("config/app.json"))))
        return exe_dir;
    // cmake --install puts programs in <prefix>/bin and resources in <prefix>/share/veltrac.
    const QString installed =
        QDir::cleanPath(exe.filePath(QStringLiteral("../") + QStringLiteral(VELTRAC_RESOURCE_INSTALL_DIR)));
    if (QFileInfo::exists(installed + QStringLiteral("/config/app.json")))
        return installed;
    // No candidate matched: the caller still gets a folder, whose files may be missing.
    return exe_dir;
}

QString resource_path(const QString& relative)
{
    return QDir(resource_dir()).filePath(relative);
}

} // namespace veltrac
