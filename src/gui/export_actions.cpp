// The export commands: the CECB import file after the plausibility check, the Word annex with
// a picture of every sheet, and the spreadsheet, each with its file dialog and its boxes.

#include "export_actions.h"

#include "export_word.h"
#include "export_xlsx.h"
#include "export_xml.h"
#include "i18n.h"
#include "project_document.h"
#include "prompter.h"
#include "sheet_pictures.h"
#include "shell_rules.h"
#include "sidebar.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace veltrac {

namespace {

// The proposed export file: the default name, in the project file's folder when there is one.
QString proposed_export_path(const std::optional<QString>& project_filepath,
                             const QString& extension)
{
    // With no project file there is no folder to propose, so the bare name is returned and the
    // dialog settles the place. With one, absoluteDir() makes a relative project path absolute
    // before the name is joined to it.
    const QString name = default_export_file_name(project_filepath, extension);
    if (!project_filepath || project_filepath->isEmpty())
        return name;
    return QFileInfo(*project_filepath).absoluteDir().filePath(name);
}

} // namespace

// The sheets and the document are kept by reference and must outlive this object, which the window
// owns as its QObject parent. `calibration` must hold a function: it is called without a test, and
// an empty std::function throws.
ExportActions::ExportActions(SidebarHost& sheets, ProjectDocument& document, QWidget* window,
                             std::function<PlanCalibrated()> calibration)
    : QObject(window), sheets_(sheets), document_(document), window_(window),
      calibration_(std::move(calibration))
{
}

QString ExportActions::tr_key(const QString& key) const
{
    // The language is asked for on each call, so the next box follows a change made in the
    // meantime.
    return veltrac::tr(sheets_.language(), key);
}

// ---- the exports ----

void ExportActions::export_xml()
{
    const QString title = tr_key(QStringLiteral("export_xml"));
    // Asked first, so that nobody goes through the plausibility list and picks a file for an
    // export that is refused anyway. An empty text means no objection.
    const QString refusal = xml_export_refusal(document_.project(), sheets_.language());
    if (!refusal.isEmpty()) {
        sheets_.prompter().warn(window_, title, refusal);
        return;
    }
    // False means the user went back to the project, perhaps with a problem's sheet now in front;
    // no further box appears.
    if (!confirm_after_check())
        return;
    const QString chosen = sheets_.prompter().save_file(
        window_, tr_key(QStringLiteral("export_xml_file_title")),
        tr_key(QStringLiteral("export_xml_file_type")) + QStringLiteral(" (*.xml)"),
        proposed_export_path(document_.file_path(), QStringLiteral(".xml")));
    // An empty answer ends the command quietly, before anything is written.
    if (chosen.isEmpty())
        return;
    // From here on only the completed path is used, so the file written and the one named in an
    // error message are the same.
    const QString path = with_default_suffix(chosen, QStringLiteral("xml"));
    QString error;
    const bool written =
        export_project_to_cecb_xml(document_.project(), path, &error, sheets_.language());
    tell_outcome(written, title, "XML", path, error, tr_key(QStringLiteral("export_xml_error")),
                 tr_key(QStringLiteral("export_xml_success")));
}

void ExportActions::export_xlsx()
{
    const QString title = tr_key(QStringLiteral("export_xlsx_title"));
    // The spreadsheet skips the plausibility check that precedes the XML export.
    const QString chosen = sheets_.prompter().save_file(
        window_, title, QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"),
        proposed_export_path(document_.file_path(), QStringLiteral(".xlsx")));
    if (chosen.isEmpty())
        return;
    const QString path = with_default_suffix(chosen, QStringLiteral("xlsx"));
    QString error;
    // The suffix of the final path picks the writer, not the filter chosen in the dialog:
    // "list.CSV" goes to the CSV writer, any other ending to the xlsx one. Only the latter is
    // given the calibration.
    const bool written = QFileInfo(path).suffix().compare(QLatin1String("csv"),
                                                         Qt::CaseInsensitive) == 0
        ? export_project_to_csv(document_.project(), path, &error, sheets_.language())
        : export_project_to_xlsx(document_.project(), path, &error, sheets_.language(),
                                 calibration_());
    tell_outcome(written, title, "tableur", path, error,
                 tr_key(QStringLiteral("export_xlsx_error")),
                 tr_key(QStringLiteral("export_xlsx_success")));
}

// Shared ending of the XML and spreadsheet exports. `what` is a fixed word for the error output
// only; the other texts arrive already translated.
void ExportActions::tell_outcome(bool written, const QString& title, const char* what,
                                 const QString& path, const QString& error,
                                 const QString& failure, const QString& success)
{
    if (!written) {
        // The path appears on this line only, the box shows just the reason. The temporaries
        // behind qPrintable live until the call returns.
        std::fprintf(stderr, "Veltrac: export %s %s: %s\n", what, qPrintable(path),
                     qPrintable(error));
        sheets_.prompter().warn(window_, title, failure + QStringLiteral("\n\n") + error);
        return;
    }
    sheets_.prompter().inform(window_, title, success);
}

void ExportActions::export_word()
{
    const QString title = tr_key(QStringLiteral("export_word_title"));
    const QString chosen = sheets_.prompter().save_file(
        window_, title,
        tr_key(QStringLiteral("word_document_file_type")) + QStringLiteral(" (*.docx)"),
        proposed_export_path(document_.file_path(), QStringLiteral(".docx")));
    if (chosen.isEmpty())
        return;
    const QString path = with_default_suffix(chosen, QStringLiteral("docx"));
    // Filled by whichever of the two steps below fails, the pictures or the document.
    QString error;
    // Drawn off-screen on a copy: no event runs meanwhile, so no command can swap the project
    // under the export, and the tabs the user sees stay as they are.
    const Project project = document_.project_for_file();
    std::optional<std::vector<SheetPicture>> sheets =
        render_sheet_pictures(project, sheets_.language(), &error);
    // The test of `sheets` must stay first: it keeps `*sheets` from being read without a value,
    // and no document is written when the pictures failed.
    if (!sheets || !export_project_to_word(project, sheets_.language(), *sheets, path, &error)) {
        std::fprintf(stderr, "Veltrac: export Word %s: %s\n", qPrintable(path),
                     qPrintable(error));
        // Two boxes follow one another, the detailed reason and then the general message, where
        // tell_outcome would join both in one.
        sheets_.prompter().error(window_, tr_key(QStringLiteral("export_word_failure_title")),
                                 error);
        sheets_.prompter().error(window_, title, tr_key(QStringLiteral("export_word_error")));
        return;
    }
    sheets_.prompter().inform(window_, title, tr_key(QStringLiteral("export_word_success")));
}

// ---- the plausibility check ----

bool ExportActions::confirm_after_check()
{
    const std::vector<PlausibilityProblem> problems =
        check_plausibility(document_.project(), calibration_());
    if (problems.empty())
        return true;
    // The order of the two button texts matters: their positions, 0 and 1, are what comes back in
    // `answer.button`. The line picked in the list comes back separately, so a problem can be
    // shown whichever button is reported.
    const Prompter::ListAnswer answer = sheets_.prompter().ask_list(
        window_, tr_key(QStringLiteral("plausibility_title")),
        tr_key(QStringLiteral("plausibility_intro")),
        plausibility_lines(problems, sheets_.language()),
        {tr_key(QStringLiteral("plausibility_go_back")),
         tr_key(QStringLiteral("plausibility_export_anyway"))});
    // The line number serves as an index into `problems`, which holds only while
    // plausibility_lines gives one line per problem in the same order. The range test covers an
    // answer without a line.
    if (answer.line >= 0 && answer.line < int(problems.size()))
        show_problem(problems[std::size_t(answer.line)]);
    // Only the second button, "export anyway", lets the export go on; every other value counts as
    // going back.
    return answer.button == 1;
}

void ExportActions::show_problem(const PlausibilityProblem& problem)
{
    // The sheet of the first element concerned; a family's members on other sheets wait.
    QString plan_id = problem.plan_id;
    // The members to select, all on the one sheet that will be shown.
    QStringList here;
    for (const QString& id : problem.element_ids) {
        const Surface* s = document_.project().get_surface_by_id(id);
        // An id that is no longer in the project, or an element without a shape, has nothing to
        // select on a sheet.
        if (!s || !s->geometry)
            continue;
        // When the problem names no sheet, the first drawn element decides. With a on sheet 1, b
        // on sheet 2 and c on sheet 1, the sheet becomes 1 and `here` ends as a, c.
        if (plan_id.isEmpty())
            plan_id = s->geometry->source;
        if (s->geometry->source == plan_id)
            here << id;
    }
    // The selection is set only once the sheet is in front; if it cannot be shown, the canvas is
    // left alone.
    if (!sheets_.show_plan_tab(plan_id))
        return;
    // A family with a single member on this sheet is selected as one element, not as a group. With
    // none here, the sheet is shown and its selection stays untouched.
    if (here.size() == 1)
        sheets_.canvas_set_selected_element(plan_id, here.front());
    else if (!here.isEmpty())
        sheets_.canvas_set_selected_group(plan_id, here);
}

} // namespace veltrac
