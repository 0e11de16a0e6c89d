// The main window's plausibility check before the XML export: the problems the core check
// finds, listed through the prompter, and the sheet of a problem brought to the front.

#include "main_window.h"

#include "plausibility.h"
#include "safety_net.h"

namespace veltrac {

PlanCalibrated MainWindow::_sheet_calibration()
{
    if (!safety_)
        return scale_looks_calibrated;
    // Sheets added since the status bar last looked are noted at their present scale.
    safety_->calibration().observe(document_->project());
    return safety_->calibration().predicate();
}

bool MainWindow::_confirm_export_after_check()
{
    const std::vector<PlausibilityProblem> problems =
        check_plausibility(document_->project(), _sheet_calibration());
    if (problems.empty())
        return true;
    const Prompter::ListAnswer answer = prompter_->ask_list(
        this, tr_key(QStringLiteral("plausibility_title")),
        tr_key(QStringLiteral("plausibility_intro")), plausibility_lines(problems, language_),
        {tr_key(QStringLiteral("plausibility_go_back")),
         tr_key(QStringLiteral("plausibility_export_anyway"))});
    if (answer.line >= 0 && answer.line < int(problems.size()))
        _show_problem(problems[std::size_t(answer.line)]);
    return answer.button == 1;
}

void MainWindow::_show_problem(const PlausibilityProblem& problem)
{
    // The sheet of the first element concerned; a family's members on other sheets wait.
    QString plan_id = problem.plan_id;
    QStringList here;
    for (const QString& id : problem.element_ids) {
        const Surface* s = document_->project().get_surface_by_id(id);
        if (!s || !s->geometry)
            continue;
        if (plan_id.isEmpty())
            plan_id = s->geometry->source;
        if (s->geometry->source == plan_id)
            here << id;
    }
    if (!show_plan_tab(plan_id))
        return;
    if (here.size() == 1)
        canvas_set_selected_element(plan_id, here.front());
    else if (!here.isEmpty())
        canvas_set_selected_group(plan_id, here);
}

} // namespace veltrac
