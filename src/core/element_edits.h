#pragma once
// What editing an element on a plan does to the project, without widgets: the 1 m square a
// menu addition starts from, the opening type a child takes under a changed parent, passing a
// parent's properties on to its children, and copying a dialog's values onto an element or onto
// every member of a family. The canvas calls these and then redraws and records the undo step.

#include "models.h"

#include <QString>
#include <QStringList>

namespace veltrac {

// True for the parent types under which an opening faces the outside ("Facade", roofs, ...).
bool is_exterior_parent_type(const QString& xml_type);

// The type an existing child takes under its parent: "TowardsHeated" under such a parent;
// an opening becomes a window or a door of the parent's side (a current type beginning with
// "Door" stays a door); any other child keeps its type.
QString convert_parent_xml_type_for_child(const Surface& parent, SurfaceKind child_kind,
                                          const QString& current_xml);

// A 1 m × 1 m rectangle of the plan with its first corner at `at`. A scale that is not a
// positive finite number gives the square of the default scale (0.01 m per pixel).
Geometry new_square_geometry(const QString& plan_id, Point at, double scale_m_per_pixel);
// The same square for a new child of `parent`, placed inside the parent's outline (moved in,
// and smaller when the parent is): a child is deducted from its parent, so it must lie in it.
// A parent without a closed outline on that plan gives the plain square.
Geometry new_child_geometry(const QString& plan_id, Point at, double scale_m_per_pixel,
                            const Surface& parent);

// Copies the parent's orientation and next-room temperature to every child and makes each
// child's type, situation (in `lang`) and catalogue values follow the parent. A child whose
// kind has no catalogue row for the type it would take keeps its own type and values.
// Returns the ids of the children.
QStringList propagate_to_children(Project& project, const QString& parent_id,
                                  const QString& lang);

// The fields an edit of one element takes over from the dialog's values; the id, the family
// code, the lock and background flags, the points and the code are left to the caller.
void copy_edit_fields(Surface& element, const Surface& updated);

// A family edit of one member: the dialog's classification and description, the family's
// code (as code, original_code and label), and for a rectangle the dialog's width and height
// from the member's own first corner. `size_factor` turns the dialog's plan pixels into the
// member's (the dialog plan's scale over the member plan's), so a member on a sheet of another
// scale gets the same size in metres. Returns true when the member's shape changed.
bool apply_group_values(Surface& member, const Surface& updated, double size_factor = 1.0);

} // namespace veltrac
