// The plan tabs of MainWindow: one tab per sheet (or the home tab), import of sheets, the tab
// menu, reordering, wheel switching and the tooltip of shortened tab names.

#include "main_window.h"

#include "canvas_view.h"
#include "canvas/home_screen.h"
#include "dxf_layers_dialog.h"
#include "i18n.h"
#include "pdf_import.h"
#include "pdf_page_pictures.h"
#include "pdf_vector_jobs.h"
#include "picture_cache.h"
#include "plan_ops.h"
#include "shell_rules.h"
#include "utils_paths.h"

#include "poppler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QAccessible>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <memory>
#include <utility>

namespace veltrac {

namespace {

// pdfinfo and pdftocairo as the Poppler layer finds them.
PdfTools find_pdf_tools(QString* error)
{
    PdfTools tools;
    tools.pdfinfo = poppler_tool(QStringLiteral("pdfinfo"), error);
    if (!tools.pdfinfo.isEmpty())
        tools.pdftocairo = poppler_tool(QStringLiteral("pdftocairo"), error);
    return tools;
}

// The box after a PDF import that did not bring every page: the pages refused, the first one
// that failed and what was kept, in plain sentences; the tool's own words only behind the
// details button.
void report_pdf_import(Prompter& prompter, QWidget* parent, const QString& lang,
                       const PdfPageRenderer& renderer, PdfPageRenderer::Outcome outcome,
                       const QString& failure)
{
    auto tr_key = [&lang](const char* key) { return veltrac::tr(lang, QLatin1String(key)); };
    QStringList refused;
    for (const PdfPageProblem& problem : renderer.problems()) {
        QString line = pdf_page_problem_text(problem, lang);
        line[0] = line[0].toUpper();
        refused << line;
    }
    const int pages = renderer.page_count();
    const QString kept = pdf_pages_kept_text(renderer.delivered_pages(), pages, lang);
    switch (outcome) {
    case PdfPageRenderer::Outcome::Done:
        if (!refused.isEmpty())
            prompter.warn(parent, tr_key("error"),
                          tr_key("pdf_pages_refused") + QStringLiteral("\n\n")
                              + refused.join(QLatin1Char('\n')));
        return;
    case PdfPageRenderer::Outcome::Cancelled: {
        QString text = tr_key("pdf_import_cancelled");
        if (pages > 0)
            text += QLatin1Char(' ') + kept;
        if (!refused.isEmpty())
            text += QStringLiteral("\n\n") + refused.join(QLatin1Char('\n'));
        prompter.inform(parent, tr_key("import_plan"), text);
        return;
    }
    case PdfPageRenderer::Outcome::Failed:
        break;
    }
    QString text = tr_key("pdf_import_error") + QStringLiteral("\n\n");
    if (refused.isEmpty())
        text += tr_key("pdf_unreadable");
    else
        text += refused.join(QLatin1Char('\n'));
    if (pages > 0)
        text += QStringLiteral("\n\n") + kept;
    std::fprintf(stderr, "Veltrac: PDF import: %s\n", qPrintable(failure));
    prompter.warn_details(parent, tr_key("error"), text, failure, tr_key("details_show"),
                          tr_key("details_hide"));
}

} // namespace

// ---- the tabs ----

void MainWindow::_remove_home_tab_if_needed()
{
    tabs_->remove_home_tab_if_needed();
}

void MainWindow::_maybe_restore_home()
{
    tabs_->maybe_restore_home();
}

// ---- adding sheets ----

void MainWindow::import_plan()
{
    const QString path = prompter_->open_file(
        this, tr_key(QStringLiteral("import_plan")),
        plan_import_filter());
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
        _import_pdf_as_multiple_plans(path);
    else
        add_plan(path);
}

void MainWindow::add_plan(const QString& filepath)
{
    // The file is read before anything changes, so an unreadable one leaves the tabs as
    // they were.
    QString error;
    std::optional<Plan> plan = plan_from_file(filepath, &error);
    const bool drawing = QFileInfo(filepath).suffix().compare(QLatin1String("dxf"),
                                                              Qt::CaseInsensitive) == 0;
    if (!plan) {
        std::fprintf(stderr, "Veltrac: %s\n", qPrintable(error));
        prompter_->error(this, tr_key(drawing ? QStringLiteral("error_dxf") : QStringLiteral("error")),
                        format_placeholders(tr_key(QStringLiteral("cannot_load_file")),
                                            {{QStringLiteral("error"), error}}));
        return;
    }
    _remove_home_tab_if_needed();
    const QString name = plan->name;
    const QString id = add_plan_to_project(document_->project(), std::move(*plan));
    CanvasView* canvas = tabs_->add_canvas_tab(id, shorten_tab_name(name), name);
    notebook_->setCurrentWidget(canvas);
    document_->record(ProjectDocument::Change::Plans);
    // A new drawing is shown whole once the tab has its size, as a new raster is.
    if (drawing)
        canvas->fit_until_view_changed();
}

void MainWindow::_import_pdf_as_multiple_plans(const QString& path)
{
    if (pdf_renderer_) {
        pdf_import_queue_.append(path);
        return;
    }
    auto report = [this](const QString& error) {
        prompter_->error(this, tr_key(QStringLiteral("error")),
                        tr_key(QStringLiteral("pdf_import_error")) + QStringLiteral("\n\n")
                            + error);
    };
    QString error;
    const PdfTools tools = find_pdf_tools(&error);
    if (tools.pdfinfo.isEmpty() || tools.pdftocairo.isEmpty())
        return report(error);

    PdfRenderOptions options;
    if (!app_name_.isEmpty())
        options.app_name = app_name_;
    auto* renderer = new PdfPageRenderer(tools, options, this);
    pdf_renderer_ = renderer;

    auto* dialog = new QProgressDialog(this);
    dialog->setObjectName(QStringLiteral("pdf_import_progress"));
    dialog->setWindowTitle(QFileInfo(path).fileName());
    dialog->setAccessibleName(QFileInfo(path).fileName());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButtonText(tr_key(QStringLiteral("cancel")));
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(300);
    dialog->setRange(0, 0); // busy until the page count is known
    auto show_progress = [this, dialog](int done, int total) {
        dialog->setLabelText(format_placeholders(tr_key(QStringLiteral("pdf_import_page")),
                                                 {{QStringLiteral("page"), done},
                                                  {QStringLiteral("pages"), total}}));
        dialog->setMaximum(total);
        dialog->setValue(done);
    };
    // Queued: a modal progress dialog runs the event loop inside setValue, and a slot must
    // not run inside the renderer's own signal when it may end the import.
    connect(renderer, &PdfPageRenderer::page_count_known, dialog,
            [show_progress](int pages) { show_progress(0, pages); }, Qt::QueuedConnection);
    connect(renderer, &PdfPageRenderer::progress, dialog, show_progress, Qt::QueuedConnection);
    connect(dialog, &QProgressDialog::canceled, renderer, &PdfPageRenderer::cancel);

    // The line work of the pages, read on workers beside the rendering.
    PdfVectorOptions vector_options;
    vector_options.dpi = options.dpi;
    auto line_work = std::make_shared<PdfImportLineWork>();
    line_work->jobs = new PdfVectorJobs(path, vector_options, this);
    line_work->source = new_uuid() + QLatin1Char('-') + QFileInfo(path).fileName();
    line_work->file = QFileInfo(path).fileName();
    connect(renderer, &PdfPageRenderer::page_count_known, line_work->jobs, &PdfVectorJobs::start);
    connect(line_work->jobs, &PdfVectorJobs::page_done, this,
            [this, line_work](int page) { _attach_pdf_line_work(*line_work, page); });

    const QString base = file_stem(path);
    auto first = std::make_shared<QPointer<CanvasView>>();
    auto pages_added = std::make_shared<int>(0);
    // Base64 text and picture of each page are made on workers; the tab takes both.
    auto* pictures = new PdfPagePictures(this);
    connect(renderer, &PdfPageRenderer::page_ready, pictures, &PdfPagePictures::add);
    connect(pictures, &PdfPagePictures::page_ready, this,
            [this, base, first, pages_added, line_work, pictures, dpi = options.dpi](
                int page, const QByteArray& base64, const QImage& picture) {
                if (closed_)
                    return; // a page after the close: the window takes nothing more
                ++*pages_added;
                _remove_home_tab_if_needed();
                Plan plan(base + QStringLiteral(" - Page ") + QString::number(page));
                plan.image_data = base64;
                plan.rotation_deg = 0;
                plan.pdf_dpi = dpi;
                plan.pdf_source = line_work->source;
                line_work->sheets[page] = plan.id;
                const QString name = plan.name;
                picture_cache().insert(base64, 0, picture);
                pictures->taken(picture);
                const QString id = add_plan_to_project(document_->project(), std::move(plan));
                CanvasView* canvas = tabs_->add_canvas_tab(id, shorten_tab_name(name), name);
                canvas->redraw_all();
                canvas->fit_until_view_changed();
                if (!*first) {
                    *first = canvas;
                    notebook_->setCurrentWidget(canvas);
                }
                _attach_pdf_line_work(*line_work, page);
            },
            Qt::QueuedConnection);
    // The import ends once the pages rendered before the end are on their tabs.
    connect(renderer, &PdfPageRenderer::finished, this,
            [this, renderer, pictures, dialog, first, pages_added, line_work](
                PdfPageRenderer::Outcome outcome, const QString& failure) {
              // The line work of the pages taken is part of the import's one step.
              if (outcome != PdfPageRenderer::Outcome::Done)
                  line_work->jobs->cancel();
              connect(pictures, &PdfPagePictures::drained, this, [=, this] {
               pictures->deleteLater();
               _finish_pdf_line_work(*line_work, [=, this] {
                dialog->reset(); // stops its timer that would show it
                dialog->hide();  // not close(): that would count as cancelling
                dialog->deleteLater();
                renderer->deleteLater();
                pdf_renderer_ = nullptr;
                if (closed_)
                    return; // no step, no box once the window is closed
                if (*first) {
                    notebook_->setCurrentWidget(*first);
                    refresh_sidebar();
                }
                // The pages taken, even of a cancelled import, are one step.
                if (*pages_added > 0)
                    document_->record(ProjectDocument::Change::Plans);
                report_pdf_import(*prompter_, this, language_, *renderer, outcome, failure);
                const QStringList waiting = std::exchange(pdf_import_queue_, {});
                if (outcome != PdfPageRenderer::Outcome::Cancelled)
                    _propose_pdf_paper_scale(*line_work);
                if (outcome != PdfPageRenderer::Outcome::Cancelled)
                    for (const QString& next : waiting)
                        _import_pdf_as_multiple_plans(next);
               });
              });
              pictures->close();
            },
            Qt::QueuedConnection);
    renderer->start(path);
}

void MainWindow::_cancel_pdf_imports()
{
    pdf_import_queue_.clear();
    if (auto* renderer = qobject_cast<PdfPageRenderer*>(pdf_renderer_.data()))
        renderer->cancel();
}

void MainWindow::add_plan_blank(Plan plan)
{
    _remove_home_tab_if_needed();
    const QString name = plan.name;
    const QString id = add_plan_to_project(document_->project(), std::move(plan));
    CanvasView* canvas = tabs_->add_canvas_tab(id, shorten_tab_name(name), name);
    notebook_->setCurrentWidget(canvas);
    document_->record(ProjectDocument::Change::Plans);
}

// ---- tab change and commands on the selected sheet ----

CanvasView* MainWindow::get_active_canvas() const
{
    return tabs_ ? tabs_->active_canvas() : nullptr;
}

void MainWindow::_on_tab_change(int)
{
    _hide_tab_tooltip();
    CanvasView* canvas = get_active_canvas();
    if (!canvas || !canvas->plan())
        return;
    if (canvas->is_home()) {
        document_->project().active_plan_id.reset();
        return;
    }
    document_->project().active_plan_id = canvas->plan_id();
    canvas->setFocus();
    canvas->clear_snap_state();
    _hand_snap_settings(canvas);
}

void MainWindow::rotate_active_canvas_90()
{
    CanvasView* canvas = get_active_canvas();
    if (!canvas || canvas->is_home() || !canvas->plan())
        return;
    const int before = canvas->plan()->rotation_deg;
    canvas->background().rotate_90_ccw();
    if (canvas->plan()->rotation_deg != before)
        document_->record();
}

void MainWindow::fit_active_sheet()
{
    CanvasView* canvas = get_active_canvas();
    if (canvas && !canvas->is_home())
        canvas->fit_to_sheet();
}

void MainWindow::mirror_active_canvas()
{
    CanvasView* canvas = get_active_canvas();
    if (canvas && !canvas->is_home() && canvas->background().mirror_surfaces_vertical())
        document_->record(ProjectDocument::Change::Elements, canvas->plan_id());
}

// ---- the tab menu, reordering, wheel and tooltip ----

void MainWindow::_on_tab_right_click(const QPoint& pos)
{
    tabs_->show_menu(pos);
}

void MainWindow::_rename_canvas(CanvasView* canvas)
{
    tabs_->rename(canvas);
}

void MainWindow::_close_canvas(CanvasView* canvas)
{
    tabs_->close(canvas);
}

void MainWindow::_duplicate_canvas(CanvasView* canvas)
{
    tabs_->duplicate(canvas);
}

void MainWindow::_tab_drag_start(const QPoint& pos)
{
    tabs_->drag_start(pos);
}

void MainWindow::_tab_drag_motion(const QPoint& pos)
{
    tabs_->drag_motion(pos);
}

void MainWindow::_sync_tab_order()
{
    tabs_->sync_order();
}

void MainWindow::_on_tab_scroll(int steps)
{
    tabs_->scroll(steps);
}

void MainWindow::_on_tab_hover(const QPoint& pos)
{
    tabs_->hover(pos);
}

void MainWindow::_show_tab_tooltip(const QPoint& pos, int index)
{
    tabs_->show_tooltip(pos, index);
}

void MainWindow::_hide_tab_tooltip()
{
    if (tabs_)
        tabs_->hide_tooltip();
}

} // namespace veltrac
