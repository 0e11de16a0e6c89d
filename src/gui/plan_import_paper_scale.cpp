// PDF sheets: their line work arriving from the import's workers, the paper scale their text
// names, and scales applied by 1:N.

#include "plan_import_controller.h"

#include "canvas/sheet_background.h"
#include "canvas_host.h"
#include "canvas_view.h"
#include "geometry.h"
#include "i18n.h"
#include "paper_scale.h"
#include "pdf_vector_jobs.h"
#include "project_document.h"
#include "prompter.h"
#include "sheet_tabs.h"

#include <algorithm>

namespace veltrac {

namespace {

// Caps the candidate buttons in propose_paper_scale and the page-named scales in
// choose_paper_scale. There the presets are added after the cut, so that box can offer more than
// six.
constexpr std::size_t MAX_SCALE_CHOICES = 6;

} // namespace

// Moves the line work of one page onto its sheet, then tests whether the import can end. The call
// that first finds finish set and the jobs done, or not started at all, sweeps up the remaining
// pages and runs finish.
void PlanImportController::attach_line_work(PdfImportLineWork& work, int page)
{
    auto take = [this, &work](int p) {
        const auto sheet = work.sheets.find(p);
        // A page without a sheet is left in the jobs untouched, so a later call can still take it
        // once its sheet is registered.
        if (!work.jobs || sheet == work.sheets.end())
            return;
        auto lines = work.jobs->take(p);
        if (!lines)
            return;
        // The sheet may have been removed while its lines were being read. The result is then
        // still taken and its scales noted, but no plan or canvas is touched.
        if (Plan* plan = document_.project().plans.find(sheet->second)) {
            if (!lines->stored.isEmpty())
                plan->pdf_segments = lines->stored;
            if (CanvasView* canvas = tabs_.canvas_for_plan(plan->id)) {
                // The decoded lines move to the canvas together with the stored form they belong
                // to, before sync_with looks at the plan, whose pdf_segments were set just above.
                if (lines->decoded)
                    canvas->background().hand_decoded_lines(lines->stored, std::move(*lines->decoded));
                canvas->background().sync_with(*plan);
            }
        }
        // Kept twice: by page for the proposal at the end of this import, and by plan id for
        // choose_paper_scale, which can be called long after the import is gone.
        work.scales[p] = lines->scales;
        page_scales_[sheet->second] = lines->scales;
        if (lines->over_limit)
            work.over_limit.push_back(p);
    };
    take(page);
    // The import ends once the rendering has and every page's line work is in.
    if (!work.finish || !work.jobs || (work.jobs->started() && !work.jobs->all_done()))
        return;
    // Collects results that are ready but not yet attached. This has to happen before the jobs are
    // given up below, since take reads from them.
    for (const auto& sheet : work.sheets)
        take(sheet.first);
    // finish is emptied and jobs cleared before the call, so a further attach_line_work on the
    // same import returns early instead of ending it twice.
    auto finish = std::exchange(work.finish, nullptr);
    work.jobs->deleteLater();
    work.jobs = nullptr;
    finish();
}

// Stores what to run at the end, then uses attach_line_work for its end test: finish may run
// before this returns, or later when the last page's lines come in. work.jobs must still be set,
// otherwise finish is only stored.
void PlanImportController::finish_line_work(PdfImportLineWork& work, std::function<void()> finish)
{
    work.finish = std::move(finish);
    attach_line_work(work, 0);
}

// Asks at most one scale question per import: a yes or no when the proposal has a common scale,
// else a choice among the candidates. Pages with too many lines are reported first, whether or not
// a scale was found.
void PlanImportController::propose_paper_scale(const PdfImportLineWork& work)
{
    if (!work.over_limit.empty())
        host_.prompter().inform(window_, tr_key(QStringLiteral("paper_scale_title")),
                                pages_text(host_.language(), QStringLiteral("pdf_lines_over_limit"),
                                           work.over_limit, {{QStringLiteral("max"), 1000000}}));
    // Three parallel lists with one entry per sheet still in the project; a page naming no scale
    // adds an empty list so that positions stay aligned. Candidates count these positions from 1.
    // If pages 2, 5 and 9 were imported and the sheet of page 5 is gone, pdf_pages is {2, 9} and
    // candidate sheet 2 means PDF page 9.
    std::vector<std::vector<int>> per_page;
    std::vector<QString> ids;
    std::vector<int> pdf_pages; // the proposal counts the sheets left; the user knows the pages
    for (const auto& [page, id] : work.sheets) {
        if (!document_.project().plans.contains(id))
            continue;
        const auto it = work.scales.find(page);
        per_page.push_back(it == work.scales.end() ? std::vector<int>{} : it->second);
        ids.push_back(id);
        pdf_pages.push_back(page);
    }
    const PaperScaleProposal proposal = veltrac::propose_paper_scale(per_page);
    const QString title = tr_key(QStringLiteral("paper_scale_title"));
    if (proposal.common) {
        const int answer = host_.prompter().ask(
            window_, title,
            format_placeholders(tr_key(QStringLiteral("paper_scale_found_all")),
                                {{QStringLiteral("file"), work.file},
                                 {QStringLiteral("n"), *proposal.common},
                                 {QStringLiteral("count"), int(ids.size())}}),
            {tr_key(QStringLiteral("paper_scale_apply")), tr_key(QStringLiteral("paper_scale_none"))});
        if (answer == 0)
            apply_paper_scale(QStringList(ids.begin(), ids.end()), *proposal.common);
        return;
    }
    if (proposal.candidates.empty())
        return;
    // Never applied unasked: the user picks one of the scales found, or none.
    std::vector<PaperScaleCandidate> shown = proposal.candidates;
    if (shown.size() > MAX_SCALE_CHOICES)
        shown.resize(MAX_SCALE_CHOICES);
    QStringList buttons;
    for (const PaperScaleCandidate& c : shown) {
        std::vector<int> pages;
        for (int sheet : c.pages)
            pages.push_back(pdf_pages[std::size_t(sheet - 1)]);
        buttons << pages_text(host_.language(), QStringLiteral("paper_scale_candidate"), pages,
                              {{QStringLiteral("n"), c.n}});
    }
    buttons << tr_key(QStringLiteral("paper_scale_none"));
    const int answer = host_.prompter().ask(
        window_, title,
        format_placeholders(tr_key(QStringLiteral("paper_scale_candidates")),
                            {{QStringLiteral("file"), work.file}}),
        buttons);
    // The buttons follow the order of shown, with the refusal last. With three candidates, 0 to 2
    // pick a scale, while 3 or a negative answer leaves the sheets as they are.
    if (answer < 0 || answer >= int(shown.size()))
        return;
    // The positions are turned into plan ids here, not page numbers, and only the sheets naming
    // the chosen scale receive it.
    QStringList chosen;
    for (int page : shown[std::size_t(answer)].pages)
        chosen << ids[std::size_t(page - 1)];
    apply_paper_scale(chosen, shown[std::size_t(answer)].n);
}

// Ids without a sheet, sheets without a dpi and an n of zero or less are skipped. If nothing is
// left, no step is recorded.
void PlanImportController::apply_paper_scale(const QStringList& plan_ids, int n)
{
    std::vector<std::pair<QString, double>> scales;
    for (const QString& id : plan_ids)
        if (const Plan* plan = document_.project().plans.find(id); plan && plan->pdf_dpi > 0 && n > 0)
            scales.emplace_back(id, paper_scale_m_per_pixel(n, plan->pdf_dpi));
    set_sheet_scales(scales);
}

// Every id must belong to an existing sheet, since the lookup is not checked; both callers take
// theirs from the project just before. Areas and thermal bridges are recomputed after the new
// scale is set, and the single record comes after the last sheet so that one undo covers them all.
void PlanImportController::set_sheet_scales(const std::vector<std::pair<QString, double>>& scales)
{
    if (scales.empty())
        return;
    for (const auto& [id, scale] : scales) {
        Plan* plan = document_.project().plans.find(id);
        plan->scale_m_per_pixel = scale;
        recompute_plan_areas(document_.project(), id);
        recompute_thermal_bridges(document_.project(), id);
        // Marked here: plan_calibrated would record a step per sheet.
        hooks_.mark_calibrated(id, scale);
    }
    // The sheets' canvases redraw from the document's signal.
    document_.record(ProjectDocument::Change::Scale, scales.size() == 1 ? scales.front().first : QString());
}

bool PlanImportController::choose_paper_scale(const QString& plan_id)
{
    const Plan* plan = document_.project().plans.find(plan_id);
    const CanvasView* canvas = tabs_.canvas_for_plan(plan_id);
    if (!plan || plan->pdf_dpi <= 0 || !canvas
        || canvas->tools().draw_mode() == QLatin1String("calibrate"))
        return false;
    // The scales the page names come first, then the usual ones; each once.
    std::vector<int> offered;
    if (const auto found = page_scales_.find(plan_id); found != page_scales_.end())
        offered = found->second;
    if (offered.size() > MAX_SCALE_CHOICES)
        offered.resize(MAX_SCALE_CHOICES);
    // Counted before the presets join, because the default button depends on how many scales the
    // page itself names.
    const std::size_t named = offered.size();
    for (int n : PAPER_SCALE_PRESETS)
        if (std::find(offered.begin(), offered.end(), n) == offered.end())
            offered.push_back(n);
    QStringList buttons;
    for (int n : offered)
        buttons << QStringLiteral("1:") + QString::number(n);
    // Button indexes double as answers: with seven scales offered, 0 to 6 are scales, 7 is the
    // free entry and 8 the two points.
    const int free = int(buttons.size());
    buttons << tr_key(QStringLiteral("paper_scale_free"))
            << tr_key(QStringLiteral("paper_scale_two_points"));
    const int two_points = free + 1;
    const QString title = tr_key(QStringLiteral("paper_scale_title"));
    // Enter takes the one scale the page names; Escape keeps to the two points, which change
    // nothing until both are placed.
    const int answer = host_.prompter().ask_styled(
        window_, title,
        format_placeholders(tr_key(QStringLiteral("paper_scale_choose")),
                            {{QStringLiteral("dpi"), plan->pdf_dpi}}),
        buttons, {named == 1 ? 0 : two_points, two_points});
    if (answer == two_points)
        return false;
    if (answer < 0)
        return true;
    // Stays empty only when the free entry was picked, which is what sends control into the loop
    // below.
    std::optional<int> n;
    if (answer < free)
        n = offered[std::size_t(answer)];
    // The text box starts with the sheet's present paper scale if it has one. After an invalid
    // entry it shows what was typed, so it can be corrected; cancelling ends the calibration with
    // the scale unchanged.
    const auto current = paper_scale_of(plan->scale_m_per_pixel, plan->pdf_dpi);
    QString typed = current ? QString::number(*current) : QString();
    while (!n) {
        const auto text = host_.prompter().ask_text(
            window_, title, tr_key(QStringLiteral("paper_scale_enter")), typed);
        if (!text)
            return true;
        n = parse_paper_scale(*text);
        if (!n)
            host_.prompter().warn(window_, title,
                                  format_placeholders(tr_key(QStringLiteral("paper_scale_invalid")),
                                                      {{QStringLiteral("value"), text->trimmed()}}));
        typed = *text;
    }
    apply_paper_scale({plan_id}, *n);
    return true;
}

// A sheet without a PDF source gives an empty list; without that test, all sheets lacking a source
// would compare equal. Each id returned has a positive dpi, which apply_scale_to_same_pdf relies
// on when it divides.
QStringList PlanImportController::sheets_of_same_pdf(const QString& plan_id) const
{
    QStringList out;
    const Plan* plan = document_.project().plans.find(plan_id);
    if (!plan || !plan->pdf_source || plan->pdf_dpi <= 0)
        return out;
    for (const Plan& other : document_.project().plans)
        if (other.id != plan_id && other.pdf_source == plan->pdf_source && other.pdf_dpi > 0)
            out << other.id;
    return out;
}

void PlanImportController::apply_scale_to_same_pdf(const QString& plan_id)
{
    const Plan* source = document_.project().plans.find(plan_id);
    if (!source || source->pdf_dpi <= 0)
        return;
    // The paper scale is what the sheets share: metres per pixel follow each one's dpi.
    const auto n = paper_scale_of(source->scale_m_per_pixel, source->pdf_dpi);
    // Used when the scale matches no 1:n, as after a two-point calibration: scale times dpi does
    // not depend on the resolution. 0.01 m per pixel at 200 dpi gives 2.0, so a sheet at 100 dpi
    // gets 0.02.
    const double per_dot = source->scale_m_per_pixel * source->pdf_dpi;
    std::vector<std::pair<QString, double>> scales;
    for (const QString& id : sheets_of_same_pdf(plan_id)) {
        const int dpi = document_.project().plans.find(id)->pdf_dpi;
        scales.emplace_back(id, n ? paper_scale_m_per_pixel(*n, dpi) : per_dot / dpi);
    }
    set_sheet_scales(scales);
}

} // namespace veltrac
