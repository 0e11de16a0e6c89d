#pragma once
// The openings bridge: one generated linear thermal bridge ("PCl-0", window stop) that runs
// along the closed outlines of every opening of the project, on all plans. Nobody draws it; it
// is rebuilt after every change that can add, remove, move or resize an opening.

#include "models.h"

#include <QString>

#include <optional>

namespace veltrac {

inline constexpr const char* OPENINGS_BRIDGE_CODE = "PCl-0";

// True for the generated bridge: class "ThermalBridgeLinear" and code "PCl-0".
bool is_openings_bridge(const Surface& element);
// The first generated bridge of the project, or nullptr.
Surface* find_openings_bridge(Project& project);
const Surface* find_openings_bridge(const Project& project);

// The closed outline of an opening: its points followed by its first point; empty without points.
PointList opening_outline_polyline(const Surface& opening);
// The outlines of all openings in project order, separated by gaps, on the given plan; no value
// when the project has no opening with points.
std::optional<Geometry> build_openings_thermal_bridge_geometry(const Project& project,
                                                               const QString& plan_id);
// Sum of the opening perimeters in metres, each with the scale of the plan it lies on; an
// opening whose plan is missing uses fallback_scale.
double openings_bridge_length(const Project& project, double fallback_scale);

enum class BridgeUpdate { NoChange, Created, Updated, Removed };
// Creates, updates or removes the generated bridge from the current openings; plan_id names the
// plan of the canvas doing the update (it becomes the bridge's source). A ψ value edited by the
// user is kept; the description is written again.
BridgeUpdate update_openings_thermal_bridge(Project& project, const QString& plan_id);

} // namespace veltrac
