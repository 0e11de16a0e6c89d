#pragma once
// Operations on the sheets of a project that the plan tabs perform: making a sheet from a file,
// adding, removing, duplicating and reordering sheets. None records an undo snapshot.

#include "dxf_reader.h"
#include "geometry.h"
#include "models.h"
#include "openings_bridge.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrac {

// A name of at most max_len characters unchanged, a longer one cut to max_len - 3 characters
// followed by "...". A short last part after " - " (" - Page 6" of a PDF page) stays whole
// at the end, so the pages of one file keep telling apart.
QString shorten_tab_name(const QString& name, int max_len = 30);

// Extensions (lower case) whose bytes become a sheet's raster background.
bool is_raster_plan_extension(const QString& ext);

// The file filter of the plan import: every extension that loads as a sheet, under the
// file type's label.
QString plan_import_filter(const QString& label = QStringLiteral("Plans"));
QStringList plan_import_extensions();

// A sheet named after the file (no folder, no last extension) with the file's bytes embedded in
// Base64: as image_data for png/jpg/jpeg/bmp/gif/tif/tiff, as dxf_data for dxf, as nothing (a blank
// sheet) otherwise. A DXF drawing is read first and placed upright with the scale of its units.
// No value and *error set when the file cannot be read or the drawing cannot be shown. The
// drawing read, as the reader gave it, goes to *drawing when asked for.
std::optional<Plan> plan_from_file(const QString& path, QString* error,
                                   const QString& lang = QStringLiteral("fr"),
                                   DxfDrawing* drawing = nullptr);

// Adds the plan and appends it to the tab order; it becomes the active plan when there is none.
// Returns its id.
QString add_plan_to_project(Project& project, Plan plan);

// Removes the plan, its place in the tab order and every element lying on it; dimension lines
// of the plan stay. Returns the number of elements removed.
int remove_plan_and_elements(Project& project, const QString& plan_id);

// Copies a plan (name + suffix) with its background, scale and view, and its elements with new
// codes: one new code per family, copies of a parent-child pair linked again, the openings
// bridge left out. Returns the new plan's id, or no value when the plan does not exist.
std::optional<QString> duplicate_plan(Project& project, const QString& plan_id,
                                      const QString& name_suffix);

} // namespace veltrac
