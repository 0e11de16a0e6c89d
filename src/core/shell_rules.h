#pragma once
// Small rules of the application window that need no widget: the window title, file names
// shown as sheet and project names, and the snapping sensitivity choices.

#include <QString>

#include <optional>

namespace veltrac {

// The file name of a path without folder and without its last extension ("a/b.c.vltc" ->
// "b.c"); a name that only starts with a dot keeps it (".vltc" -> ".vltc").
QString file_stem(const QString& path);

// The path with ".suffix" appended when it has no extension (the file dialogs' default).
QString with_default_suffix(const QString& path, const QString& suffix);

// "<app> v<version> — <name>[ *]": name is the stem of the file when there is one, else the
// project's name.
QString window_title(const QString& app_name, const QString& app_version,
                     const std::optional<QString>& project_filepath, const QString& project_name,
                     bool modified);

// Snapping sensitivity in screen pixels and the translation keys of its three choices.
inline constexpr int SNAP_THRESHOLD_FINE = 5;
inline constexpr int SNAP_THRESHOLD_MEDIUM = 10;
inline constexpr int SNAP_THRESHOLD_STRONG = 20;
// The key shown for a sensitivity: 5 "sensitivity_fine", 10 "sensitivity_medium", 20
// "sensitivity_strong"; other values show as the nearest of the three.
QString sensitivity_key(int threshold_px);
// The sensitivity of a choice key; no value for another key.
std::optional<int> threshold_for_sensitivity_key(const QString& key);

} // namespace veltrac
