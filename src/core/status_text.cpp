/*
 * Formats the status bar strings and decides whether a sheet counts as calibrated.
 * CalibrationWatch remembers scales by plan id, so observe() has to see a sheet before its scale
 * changes; a sheet first seen afterwards has nothing to differ from.
 */
#include "status_text.h"

#include "i18n.h"
#include "number_format.h"

#include <algorithm>
#include <cmath>

namespace veltrac {

void CalibrationWatch::observe(const Project& project)
{
    for (const Plan& plan : project.plans)
        if (!first_scale_.contains(plan.id))
            first_scale_.insert(plan.id, plan.scale_m_per_pixel);
}

bool CalibrationWatch::is_calibrated(const Plan& plan) const
{
    // -1.0 stands for no mark. A mark counts only while the sheet keeps exactly the marked scale.
    if (scale_looks_calibrated(plan) || marked_.value(plan.id, -1.0) == plan.scale_m_per_pixel)
        return true;
    auto it = first_scale_.constFind(plan.id);
    return it != first_scale_.constEnd() && *it != plan.scale_m_per_pixel;
}

void CalibrationWatch::reset()
{
    first_scale_.clear();
    marked_.clear();
}

QString pointer_position_text(const Point& world, double scale)
{
    return QStringLiteral("x = %1 m   y = %2 m")
        .arg(format_fixed(world.x * scale, 2), format_fixed(world.y * scale, 2));
}

QString scale_text(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        return QStringLiteral("1 px = ? m");
    // Keeps two significant digits: 0.00123 gives ceil(2.91) + 1 = 4 decimals, so 0.0012; the
    // clamp holds 0.5 at three decimals.
    const int decimals = std::clamp(int(std::ceil(-std::log10(scale))) + 1, 3, 9);
    return QStringLiteral("1 px = %1 m").arg(format_fixed(scale, decimals));
}

QString snap_status_text(const QString& lang, const QString& snap_type)
{
    if (snap_type.isEmpty())
        return {};
    const QString key = QStringLiteral("snap_kind_") + snap_type;
    const std::optional<QString> name = lookup_text(lang, key);
    // A type without a translated name is shown as it came.
    return tr(lang, QStringLiteral("status_snap"),
              {{QStringLiteral("type"), name ? *name : snap_type}});
}

QString uncalibrated_warning(const QString& lang)
{
    return tr(lang, QStringLiteral("status_uncalibrated"));
}

} // namespace veltrac
