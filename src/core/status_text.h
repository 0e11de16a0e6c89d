#pragma once
// The texts of the window's status bar for the active sheet: where the pointer is in metres,
// the sheet's scale, what the pointer snaps to, and a warning while the sheet's scale was never
// calibrated; and the rule that tells a calibrated sheet from one still at its first scale.

#include "models.h"
#include "plausibility.h"

#include <QHash>
#include <QString>

namespace veltrac {

// Which sheets are calibrated, as far as this run of the window knows: the file rule of
// scale_looks_calibrated (a scale other than both construction defaults), plus
// every sheet whose scale changed since the window first saw it, plus a sheet calibrated in
// this run while it keeps the scale of that calibration (which may equal a default). Forgotten
// on new and open; undo and redo keep the plan ids, so it survives them.
class CalibrationWatch {
public:
    // Notes the scale of every sheet not seen before.
    void observe(const Project& project);
    void mark_calibrated(const QString& plan_id, double scale) { marked_.insert(plan_id, scale); }
    bool is_calibrated(const Plan& plan) const;
    // The same rule for the plausibility check before an export.
    PlanCalibrated predicate() const
    {
        return [this](const Plan& plan) { return is_calibrated(plan); };
    }
    void reset();

private:
    QHash<QString, double> first_scale_;
    QHash<QString, double> marked_; // scale set by the calibration
};

// "x = 12.34 m   y = 5.60 m": world coordinates times the scale, two decimals.
QString pointer_position_text(const Point& world, double scale_m_per_pixel);
// "1 px = 0.010 m": three decimals, more for very fine scales so two digits remain.
QString scale_text(double scale_m_per_pixel);
// The translated name of a snap type ("endpoint", "vertex", ...) after "Accrochage : ", or empty
// when the pointer snaps to nothing.
QString snap_status_text(const QString& lang, const QString& snap_type);
// The warning shown on an uncalibrated sheet, translated.
QString uncalibrated_warning(const QString& lang);

} // namespace veltrac
