/*
 * Turns a dimension line into a roof pitch and lists or sets pitches by family code, with
 * is_pitched_roof deciding in both cases which surfaces count, so the members counted are the ones
 * changed.
 */
#include "roof_slope.h"

#include "export_xml.h"
#include "geometry.h"

#include <QHash>

namespace veltrac {

namespace {

bool is_pitched_roof(const Surface& s)
{
    // The optional xml_type is tested before it is read.
    return s.kind == SurfaceKind::Toit && s.xml_type && *s.xml_type == QLatin1String("PitchedRoof");
}

} // namespace

std::optional<double> dimension_slope_deg(const Dimension& dimension)
{
    if (dimension.geometry.solid_points().size() < 2)
        return std::nullopt;
    // Rounded first, as the label shows it, then folded: 150.0° on the label is a 30.0° pitch.
    const double angle = round_half_even(dimension_angle_deg(dimension.geometry.points), 1);
    return angle > 90.0 ? round_half_even(180.0 - angle, 1) : angle;
}

std::vector<PitchedRoofFamily> pitched_roof_families(const Project& project)
{
    std::vector<PitchedRoofFamily> families;
    // Maps a code to its position in families, which stays right when the vector grows, as a
    // pointer would not.
    QHash<QString, std::size_t> index;
    for (const Surface& s : project.surfaces) {
        if (!is_pitched_roof(s))
            continue;
        const QString code = s.family_code();
        const auto it = index.constFind(code);
        if (it != index.constEnd()) {
            ++families[*it].members;
            continue;
        }
        index.insert(code, families.size());
        families.push_back({code, 1, s.roof_slope_deg});
    }
    return families;
}

int set_family_roof_slope(Project& project, const QString& family_code, double slope_deg)
{
    int changed = 0;
    for (Surface& s : project.surfaces)
        if (is_pitched_roof(s) && s.family_code() == family_code) {
            s.roof_slope_deg = slope_deg;
            // A roof that already had this slope is counted as well.
            ++changed;
        }
    return changed;
}

} // namespace veltrac
