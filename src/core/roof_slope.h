#pragma once
// A roof slope measured on a section: the angle of a dimension line to the horizontal, given to
// a family of pitched roofs (whose effective areas follow the slope).

#include "models.h"

#include <QString>

#include <optional>
#include <vector>

namespace veltrac {

// The slope a dimension measures, in degrees from 0 to 90: its label's angle (one decimal)
// folded onto the horizontal, so a line drawn either way along a pitch reads the same. No value
// for a dimension without two points.
std::optional<double> dimension_slope_deg(const Dimension& dimension);

// One family of pitched roofs, in the order its code first occurs.
struct PitchedRoofFamily {
    QString code;
    int members = 0;
    std::optional<double> slope_deg; // of its first member
};
std::vector<PitchedRoofFamily> pitched_roof_families(const Project& project);

// Gives every pitched roof of the family the slope; returns how many changed.
int set_family_roof_slope(Project& project, const QString& family_code, double slope_deg);

} // namespace veltrac
