/*
 * Keeps the recently used project paths, newest first, as a string array in the settings' JSON
 * document. Reading skips entries of the wrong type and goes through the same clean-up as adding,
 * so callers get no empty, duplicate or surplus paths whatever the array holds. Adding reads the
 * list, prepends the new path and stores the whole list again.
 */
#include "recent_projects.h"

#include <QDir>
#include <QFileInfo>

namespace veltrac {

namespace {

// Two spellings of one file compare equal: absolute, cleaned, and without case where the
// file system ignores it.
QString same_file_key(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return clean.toCaseFolded();
#else
    return clean;
#endif
}

// The first spelling of a file wins, so a path prepended by add_recent_project moves to the front
// and its older entry drops out. Empty and repeated paths do not count towards the limit.
QStringList cleaned(const QStringList& paths)
{
    QStringList out;
    QStringList keys;
    for (const QString& p : paths) {
        if (p.isEmpty())
            continue;
        const QString key = same_file_key(p);
        if (keys.contains(key))
            continue;
        keys << key;
        out << p;
        if (out.size() == RECENT_PROJECTS_LIMIT)
            break;
    }
    return out;
}

void store(Settings& settings, const QStringList& paths)
{
    rapidjson::Document& doc = settings.doc();
    auto& a = doc.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    for (const QString& p : paths) {
        const QByteArray utf8 = p.toUtf8();
        // Passing the allocator makes rapidjson copy the bytes, which is needed because utf8 is
        // destroyed at the end of each pass.
        list.PushBack(rapidjson::Value(utf8.constData(), rapidjson::SizeType(utf8.size()), a), a);
    }
    auto it = doc.FindMember(RECENT_PROJECTS_KEY);
    if (it != doc.MemberEnd())
        it->value = list;
    else
        doc.AddMember(rapidjson::Value(RECENT_PROJECTS_KEY, a), list, a);
}

} // namespace

QStringList recent_projects(const Settings& settings)
{
    const rapidjson::Document& doc = settings.doc();
    auto it = doc.FindMember(RECENT_PROJECTS_KEY);
    if (it == doc.MemberEnd() || !it->value.IsArray())
        return {};
    QStringList paths;
    for (const auto& v : it->value.GetArray())
        if (v.IsString())
            paths << QString::fromUtf8(v.GetString(), int(v.GetStringLength()));
    return cleaned(paths);
}

void add_recent_project(Settings& settings, const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList paths = recent_projects(settings);
    paths.prepend(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
    store(settings, cleaned(paths));
}

std::vector<RecentProject> recent_project_entries(const Settings& settings)
{
    std::vector<RecentProject> out;
    for (const QString& p : recent_projects(settings)) {
        const QFileInfo info(p);
        const QString name = info.completeBaseName();
        // A file named ".abc" has an empty base name, so its whole file name is shown. A missing
        // file stays listed, with false as its last field.
        out.push_back({p, name.isEmpty() ? info.fileName() : name, info.isFile()});
    }
    return out;
}

} // namespace veltrac
