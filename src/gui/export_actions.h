#pragma once
// The toolbar's export commands: the CECB import file after the plausibility check, the Word
// annex with a picture of every sheet, and the inventory as a spreadsheet; each with its file
// dialog and its success or error box.

#include "plausibility.h"

#include <QObject>

#include <functional>

class QWidget;

namespace veltrac {

class ProjectDocument;
class SidebarHost;
struct PlausibilityProblem;

class ExportActions : public QObject {
    Q_OBJECT
public:
    // `sheets` brings the sheet of a problem to the front; `calibration` says which sheets
    // count as calibrated, with what this run of the window saw.
    ExportActions(SidebarHost& sheets, ProjectDocument& document, QWidget* window,
                  std::function<PlanCalibrated()> calibration);

    void export_xml();
    void export_word();
    // The inventory as a spreadsheet: .xlsx, or the family table as .csv when so named.
    void export_xlsx();
    // Lists the problems the plausibility check finds; true when there are none or the user
    // chose to export anyway. A problem double-clicked in the list is shown on its sheet.
    bool confirm_after_check();

private:
    QString tr_key(const QString& key) const;
    // The success box, or the error on the error output and in a box after `failure`.
    void tell_outcome(bool written, const QString& title, const char* what, const QString& path,
                      const QString& error, const QString& failure, const QString& success);
    // Brings the sheet of a problem to the front, its elements there selected.
    void show_problem(const PlausibilityProblem& problem);

    SidebarHost& sheets_;
    ProjectDocument& document_;
    QWidget* window_;
    std::function<PlanCalibrated()> calibration_;
};

} // namespace veltrac
