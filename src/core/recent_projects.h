#pragma once
// The list of recently opened or saved project files, kept in the user settings file under
// "recent_projects": most recent first, each file once, at most eight.

#include "user_settings.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace veltrac {

inline constexpr int RECENT_PROJECTS_LIMIT = 8;
inline constexpr char RECENT_PROJECTS_KEY[] = "recent_projects";

// One entry of the menu.
struct RecentProject {
    QString path;
    QString name;   // file name without folder and last extension
    bool exists;    // false for a file that was moved or deleted since
};

// The stored list, cleaned: texts only, each file once, at most the limit. A value of another
// type under the key reads as an empty list.
QStringList recent_projects(const Settings& settings);
// Puts a file first, dropping an earlier mention of the same file and what goes past the limit.
void add_recent_project(Settings& settings, const QString& path);
// The stored list with the state of each file on disk.
std::vector<RecentProject> recent_project_entries(const Settings& settings);

} // namespace veltrac
