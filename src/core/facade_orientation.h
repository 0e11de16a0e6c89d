#pragma once
// The orientation of an elevation sheet: which elements take it, which of those already on the
// sheet face another way, and giving them the sheet's orientation without mixing families.

#include "models.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrac {

// Walls, windows and doors, and the local U-value areas placed in them; not the trémies.
bool takes_facade_orientation(const Surface& surface);
// The orientation the element dialog starts with for a new element of this kind on the plan:
// the sheet's, for a wall or an opening; none otherwise.
std::optional<Orientation> initial_facade_orientation(const Plan* plan,
                                                      std::optional<SurfaceKind> kind);

// The elements on the plan that take a façade orientation and have none or another one, in
// project order.
QStringList elements_facing_otherwise(const Project& project, const QString& plan_id,
                                      Orientation orientation);

// Gives the elements the orientation. A family whose members are not all given it splits: the
// members that change form a family of their own under a fresh code, so no family ever holds
// two orientations. Returns the number of elements changed.
int apply_facade_orientation(Project& project, const QStringList& element_ids,
                             Orientation orientation);

} // namespace veltrac
