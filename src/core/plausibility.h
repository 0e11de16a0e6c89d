#pragma once
// The plausibility check run before a CECB export: data a consultant most likely did not mean
// (empty areas, missing classes or values, families whose members disagree, sheets measured
// with a scale that was never calibrated) and values the import schema rejects although the
// export writes them as they are (orientations, code and text lengths, b-factor range,
// next-room temperatures where the schema has none). It reads the project and changes nothing;
// the export dialog and `veltrac-export --check` show the same list.

#include "i18n.h"
#include "models.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace veltrac {

// The scale a plan starts with before any calibration: a blank sheet, and a sheet made from a
// file path.
inline constexpr double DEFAULT_SCALE_BLANK = 0.01;
inline constexpr double DEFAULT_SCALE_WITH_FILE = 0.05;

// Limits of the CECB import schema.
inline constexpr int MAX_EXPERT_CODE_LENGTH = 5;
inline constexpr int MAX_PROJECT_NAME_LENGTH = 50;
inline constexpr int MAX_DESCRIPTION_LENGTH = 250;
inline constexpr double MIN_B_FACTOR = 0.1;
inline constexpr double MAX_B_FACTOR = 1.0;

// Whether a plan read from a file counts as calibrated: the model keeps no calibration flag, so a
// scale different from both construction defaults is taken as the mark of a calibration. A
// window that knows of calibrations made in its own run passes its own predicate instead. A
// DXF sheet whose scale is still the one its units gave counts as calibrated.
bool scale_looks_calibrated(const Plan& plan);
using PlanCalibrated = std::function<bool(const Plan&)>;

// One problem: a translation key with its arguments, so the list can be shown in any language
// and again after a language switch.
struct PlausibilityProblem {
    QString key;
    TrArgs args;
    QStringList element_ids; // the elements concerned, in project order; empty for the project
    QString plan_id;         // the sheet concerned, for an uncalibrated sheet

    // The message in a language; an empty code reads as the language's "<no code>".
    QString text(const QString& lang) const;
};

// Every problem found, each once: project-wide ones first, then sheets in tab order, then
// elements in project order (rules in a fixed order per element), then inconsistent families.
std::vector<PlausibilityProblem>
check_plausibility(const Project& project,
                   const PlanCalibrated& is_calibrated = scale_looks_calibrated);

// The messages of the problems, one per problem, in a language.
QStringList plausibility_lines(const std::vector<PlausibilityProblem>& problems,
                               const QString& lang);

} // namespace veltrac
