/*
 * Stateless helpers for names, titles and snapping choices; both sensitivity lookups read one
 * table, so turning a pixel value into a key and back gives the nearest listed value.
 */
#include "shell_rules.h"

#include <QFileInfo>

#include <array>
#include <cstdlib>

namespace veltrac {

namespace {
struct SensitivityChoice {
    int px;
    const char* key;
};
// Ascending order matters: on a tie the earlier, finer entry wins.
constexpr std::array<SensitivityChoice, 3> CHOICES = {{{SNAP_THRESHOLD_FINE, "sensitivity_fine"},
                                                       {SNAP_THRESHOLD_MEDIUM, "sensitivity_medium"},
                                                       {SNAP_THRESHOLD_STRONG, "sensitivity_strong"}}};
} // namespace

QString with_default_suffix(const QString& path, const QString& suffix)
{
    // Only the file name counts, so a dot in a folder name does not stop the suffix being added.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

QString file_stem(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Leading dots belong to the name, as in ".vltc" or "..backup".
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('.'))
        ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Without a dot, lastIndexOf gives -1 and the whole name is kept; "..backup" has first 2 and
    // dot 1, so it stays whole too.
    return dot > first ? name.left(dot) : name;
}

QString window_title(const QString& app_name, const QString& app_version,
                     const std::optional<QString>& project_filepath, const QString& project_name,
                     bool modified)
{
    const QString name = project_filepath ? file_stem(*project_filepath) : project_name;
    QString title = app_name + QStringLiteral(" v") + app_version + QStringLiteral(" \u2014 ") + name;
    if (modified)
        title += QStringLiteral(" *");
    return title;
}

QString sensitivity_key(int threshold_px)
{
    const SensitivityChoice* best = &CHOICES[0];
    // The strict comparison keeps the earlier entry on a tie: 15 is 5 away from both 10 and 20 and
    // stays medium.
    for (const auto& c : CHOICES)
        if (std::abs(c.px - threshold_px) < std::abs(best->px - threshold_px))
            best = &c;
    return QString::fromLatin1(best->key);
}

std::optional<int> threshold_for_sensitivity_key(const QString& key)
{
    for (const auto& c : CHOICES)
        if (key == QLatin1String(c.key))
            return c.px;
    return std::nullopt;
}

} // namespace veltrac
