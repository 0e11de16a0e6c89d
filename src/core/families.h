#pragma once
// Element families: elements that share a family code (original_code, else code) are counted
// and exported as one item. These rules keep a family to elements of one shape and one set of
// properties, and make the copies of duplication and grid multiplication join the right one.
// They change the project only; the canvas redraws, records the undo step and refreshes.

#include "models.h"
#include "openings_bridge.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrac {

// Text of a code before its first "-" (the whole code without one).
QString code_prefix(const QString& code);

// True when two elements have the same shape for the family rules: rectangles by width and
// height (first and third point, within 0.001 px), other geometries by shape signature.
bool same_family_shape(const Surface& element, const Surface& sibling);

// After a vertex edit, a move or an applied edit: the element leaves its family under a fresh
// code when no other member has its shape. Returns true when its code changed.
bool ensure_unique_after_geometry_change(Project& project, const QString& element_id);
// Gives the element the next free code of its family's prefix when its family has other
// members. Returns true when it was detached.
bool detach_from_family(Project& project, const QString& element_id);
// Gives the element the next free code of its family's prefix even as the only member.
bool force_detach_from_family(Project& project, const QString& element_id);
// Before an edit is applied: a family member whose properties or code change leaves its family.
// Returns true when it was detached.
bool ensure_unique_after_property_change(Project& project, const QString& element_id,
                                         const Surface& updated);

// What a copying operation added; the canvas redraws and selects from it.
struct CopyResult {
    QStringList copy_ids;       // the copies of the element itself, in creation order
    QStringList child_copy_ids; // the copies of its children
    bool added_opening = false; // the openings bridge was updated
};

// "Dupliquer": one copy shifted by 30 % of the width and 20 % of the height, with copies of the
// children (one level). No value when the element is missing.
std::optional<CopyResult> duplicate_element(Project& project, const QString& element_id);

// Largest number of copies one multiplication makes; a bigger grid is refused.
inline constexpr long long MAX_MULTIPLY_COPIES = 10000;
// "Multiplier": nx columns and ny rows dx_m and dy_m metres apart (the element is the first),
// all in the element's family, with copies of the children. No value when nothing is done:
// a missing element or plan, fewer than one column or row, a grid larger than
// MAX_MULTIPLY_COPIES, or spacings that give no finite offset at the plan's scale.
std::optional<CopyResult> do_multiply(Project& project, const QString& element_id, int nx,
                                      double dx_m, int ny, double dy_m);

} // namespace veltrac
