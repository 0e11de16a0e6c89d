// Sheets coming in: an image or DXF file, a blank sheet, and every page of a PDF with its line
// work, rendered on workers under a progress dialog.

#include "plan_import_controller.h"

#include "canvas_host.h"
#include "canvas_view.h"
#include "dxf_handover.h"
#include "i18n.h"
#include "pdf_page_pictures.h"
#include "pdf_vector_jobs.h"
#include "picture_cache.h"
#include "plan_ops.h"
#include "project_document.h"
#include "prompter.h"
#include "sheet_tabs.h"
#include "shell_rules.h"
#include "utils_paths.h"

#include "poppler.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTabWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace veltrac {

namespace {

// pdfinfo and pdftocairo as the Poppler layer finds them.
PdfTools find_pdf_tools(QString* error, const QString& lang)
{
    PdfTools tools;
    tools.pdfinfo = poppler_tool(QStringLiteral("pdfinfo"), error, lang);
    if (!tools.pdfinfo.isEmpty())
        tools.pdftocairo = poppler_tool(QStringLiteral("pdftocairo"), error, lang);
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

// One PDF import under way: what its pages and its end need.
struct PlanImportController::PdfRun {
    PdfPageRenderer* renderer = nullptr;
    PdfPagePictures* pictures = nullptr;
    QProgressDialog* dialog = nullptr;
    QString base; // sheet names start with it
    int dpi = 0;
    QPointer<CanvasView> first;
    int pages_added = 0;
    PdfImportLineWork line_work;
};

PlanImportController::PlanImportController(CanvasHost& host, ProjectDocument& document,
                                           SheetTabs& tabs, QWidget* window, QString app_name,
                                           Hooks hooks)
    : QObject(window), host_(host), document_(document), tabs_(tabs), window_(window),
      app_name_(std::move(app_name)), hooks_(std::move(hooks))
{
    // A drawing read for the project that was open goes with it.
    connect(&document_, &ProjectDocument::project_replaced, this,
            [this](ProjectDocument::Replacement how) {
                if (how == ProjectDocument::Replacement::Opened)
                    drop_drawing_reads();
            });
}

QString PlanImportController::tr_key(const QString& key) const
{
    return veltrac::tr(host_.language(), key);
}

void PlanImportController::import_plan()
{
    const QString path = host_.prompter().open_file(
        window_, tr_key(QStringLiteral("import_plan")),
        plan_import_filter(tr_key(QStringLiteral("plan_file_type"))));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
        import_pdf(path);
    else
        add_plan(path);
}

struct PlanImportController::PlanRead {
    bool drawing_file = false;
    std::optional<Plan> plan;
    QString error;
    std::optional<DxfDrawing> drawing;
};

namespace {

PlanImportController::PlanRead read_plan_file(const QString& path, const QString& lang,
                                              bool drawing)
{
    PlanImportController::PlanRead read;
    read.drawing_file = drawing;
    DxfDrawing records;
    read.plan = plan_from_file(path, &read.error, lang, drawing ? &records : nullptr);
    if (read.plan && drawing)
        read.drawing = std::move(records);
    return read;
}

bool is_drawing_file(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0;
}

} // namespace

void PlanImportController::add_plan(const QString& filepath)
{
    // The file is read before anything changes, so an unreadable one leaves the tabs as
    // they were; the sheet takes the drawing read here instead of reading it again.
    const bool drawing = is_drawing_file(filepath);
    const std::optional<qint64> limit = host_.dxf_background_read_bytes();
    if (drawing && limit && QFileInfo(filepath).size() >= *limit)
        return read_drawing_on_worker(filepath);
    take_plan_read(read_plan_file(filepath, host_.language(), drawing));
}

void PlanImportController::read_drawing_on_worker(const QString& filepath)
{
    // The window goes on meanwhile; the sheet comes once the drawing is read, and nothing comes
    // when it cannot be, when another project was opened, or when the window closed.
    auto* box = new QProgressDialog(tr_key(QStringLiteral("dxf_loading")), QString(), 0, 0,
                                    window_);
    box->setObjectName(QStringLiteral("dxf_progress"));
    box->setWindowModality(Qt::NonModal);
    box->setCancelButton(nullptr);
    box->setMinimumDuration(0);
    box->show();
    auto* watcher = new QFutureWatcher<PlanRead>(this);
    drawing_reads_.push_back(watcher);
    const QPointer<QProgressDialog> shown(box);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, shown] {
        PlanRead read = watcher->future().takeResult();
        drop_drawing_read(watcher);
        if (shown) {
            shown->hide();
            shown->deleteLater();
        }
        take_plan_read(std::move(read));
    });
    connect(watcher, &QObject::destroyed, box, [shown] {
        if (shown) {
            shown->hide();
            shown->deleteLater();
        }
    });
    // The worker owns copies of what it reads: nothing of the window is shared with it.
    watcher->setFuture(QtConcurrent::run(read_plan_file, filepath, host_.language(), true));
}

void PlanImportController::drop_drawing_read(QObject* watcher)
{
    drawing_reads_.erase(std::remove(drawing_reads_.begin(), drawing_reads_.end(), watcher),
                         drawing_reads_.end());
    watcher->disconnect(this); // an abandoned worker finishes alone; its result is dropped
    watcher->deleteLater();
}

void PlanImportController::drop_drawing_reads()
{
    for (QObject* watcher : std::vector<QObject*>(drawing_reads_))
        drop_drawing_read(watcher);
}

void PlanImportController::take_plan_read(PlanRead read)
{
    if (closed_)
        return;
    if (!read.plan) {
        std::fprintf(stderr, "Veltrac: %s\n", qPrintable(read.error));
        host_.prompter().error(
            window_,
            tr_key(read.drawing_file ? QStringLiteral("error_dxf") : QStringLiteral("error")),
            format_placeholders(tr_key(QStringLiteral("cannot_load_file")),
                                {{QStringLiteral("error"), read.error}}));
        return;
    }
    tabs_.remove_home_tab_if_needed();
    const QString name = read.plan->name;
    const bool drawing = read.drawing.has_value();
    const QByteArray text = read.plan->dxf_data.value_or(QByteArray());
    if (drawing)
        hand_over_dxf_drawing(text, std::move(*read.drawing));
    const QString id = add_plan_to_project(document_.project(), std::move(*read.plan));
    CanvasView* canvas = tabs_.add_canvas_tab(id, shorten_tab_name(name), name);
    take_handed_dxf_drawing(text); // not kept when the sheet did not take it
    tabs_.notebook()->setCurrentWidget(canvas);
    document_.record(ProjectDocument::Change::Plans);
    // A new drawing is shown whole once the tab has its size, as a new raster is.
    if (drawing)
        canvas->navigation().fit_until_view_changed();
}

void PlanImportController::add_plan_blank(Plan plan)
{
    tabs_.remove_home_tab_if_needed();
    const QString name = plan.name;
    const QString id = add_plan_to_project(document_.project(), std::move(plan));
    CanvasView* canvas = tabs_.add_canvas_tab(id, shorten_tab_name(name), name);
    tabs_.notebook()->setCurrentWidget(canvas);
    document_.record(ProjectDocument::Change::Plans);
}

// ---- PDF ----

void PlanImportController::import_pdf(const QString& path)
{
    if (renderer_) {
        queue_.append(path);
        return;
    }
    QString error;
    const PdfTools tools = find_pdf_tools(&error, host_.language());
    if (tools.pdfinfo.isEmpty() || tools.pdftocairo.isEmpty()) {
        host_.prompter().error(window_, tr_key(QStringLiteral("error")),
                               tr_key(QStringLiteral("pdf_import_error")) + QStringLiteral("\n\n")
                                   + error);
        return;
    }

    PdfRenderOptions options;
    if (!app_name_.isEmpty())
        options.app_name = app_name_;
    auto run = std::make_shared<PdfRun>();
    run->renderer = new PdfPageRenderer(tools, options, window_);
    renderer_ = run->renderer;
    run->dpi = options.dpi;
    make_progress_dialog(*run, path);
    start_line_work(run, path);

    run->base = file_stem(path);
    // The Base64 text of each page is made on workers, and the picture of the first, the sheet
    // shown: the others decode theirs when first shown, as an opened project's sheets do, and
    // leave the cores to the renderers meanwhile.
    run->pictures = new PdfPagePictures(window_);
    run->pictures->set_pictures_made(1);
    connect(run->renderer, &PdfPageRenderer::page_ready, run->pictures, &PdfPagePictures::add);
    connect(run->pictures, &PdfPagePictures::page_ready, this,
            [this, run](int page, const QByteArray& base64, const QImage& picture, QSize size) {
                take_page(*run, page, base64, picture, size);
            },
            Qt::QueuedConnection);
    // The import ends once the pages rendered before the end are on their tabs.
    connect(run->renderer, &PdfPageRenderer::finished, this,
            [this, run](PdfPageRenderer::Outcome outcome, const QString& failure) {
                end_pdf(run, outcome, failure);
            },
            Qt::QueuedConnection);
    run->renderer->start(path);
}

void PlanImportController::make_progress_dialog(PdfRun& run, const QString& path)
{
    auto* dialog = new QProgressDialog(window_);
    dialog->setObjectName(QStringLiteral("pdf_import_progress"));
    dialog->setWindowTitle(QFileInfo(path).fileName());
    dialog->setAccessibleName(QFileInfo(path).fileName());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setCancelButtonText(tr_key(QStringLiteral("cancel")));
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(300);
    // A modal progress dialog once shown runs the event loop inside its setValue, where a
    // timer, a page or the import's end would run inside this update: its bar is set instead.
    auto* bar = new QProgressBar(dialog);
    dialog->setBar(bar);
    dialog->setRange(0, 0); // busy until the page count is known
    run.dialog = dialog;
    auto show_progress = [this, dialog, bar](int done, int total) {
        dialog->setLabelText(format_placeholders(tr_key(QStringLiteral("pdf_import_page")),
                                                 {{QStringLiteral("page"), done},
                                                  {QStringLiteral("pages"), total}}));
        dialog->setMaximum(total);
        if (dialog->isVisible())
            bar->setValue(done);
        else
            dialog->setValue(done); // may show it after its minimum duration
    };
    // Queued: a modal progress dialog runs the event loop inside setValue, and a slot must
    // not run inside the renderer's own signal when it may end the import.
    connect(run.renderer, &PdfPageRenderer::page_count_known, dialog,
            [show_progress](int pages) { show_progress(0, pages); }, Qt::QueuedConnection);
    connect(run.renderer, &PdfPageRenderer::progress, dialog, show_progress, Qt::QueuedConnection);
    connect(dialog, &QProgressDialog::canceled, run.renderer, &PdfPageRenderer::cancel);
}

void PlanImportController::start_line_work(const std::shared_ptr<PdfRun>& run,
                                           const QString& path)
{
    // The line work of the pages, read on workers beside the rendering.
    PdfVectorOptions vector_options;
    vector_options.dpi = run->dpi;
    PdfImportLineWork& work = run->line_work;
    work.jobs = new PdfVectorJobs(path, vector_options, window_);
    work.source = new_uuid() + QLatin1Char('-') + QFileInfo(path).fileName();
    work.file = QFileInfo(path).fileName();
    connect(run->renderer, &PdfPageRenderer::page_count_known, work.jobs, &PdfVectorJobs::start);
    connect(work.jobs, &PdfVectorJobs::page_done, this,
            [this, run](int page) { attach_line_work(run->line_work, page); });
}

void PlanImportController::take_page(PdfRun& run, int page, const QByteArray& base64,
                                     const QImage& picture, QSize size)
{
    if (closed_)
        return; // a page after the close: the window takes nothing more
    ++run.pages_added;
    tabs_.remove_home_tab_if_needed();
    Plan plan(run.base + QStringLiteral(" - Page ") + QString::number(page));
    plan.image_data = base64;
    plan.rotation_deg = 0;
    plan.pdf_dpi = run.dpi;
    plan.pdf_source = run.line_work.source;
    run.line_work.sheets[page] = plan.id;
    const QString name = plan.name;
    picture_cache().insert(base64, 0, picture);
    run.pictures->taken(picture);
    const QString id = add_plan_to_project(document_.project(), std::move(plan));
    if (size.isValid())
        picture_cache().note_size(base64, size);
    CanvasView* canvas = tabs_.add_canvas_tab(id, shorten_tab_name(name), name);
    picture_cache().take_noted_size(base64); // in case the new sheet did not ask
    canvas->redraw_all();
    canvas->navigation().fit_until_view_changed();
    if (!run.first) {
        run.first = canvas;
        tabs_.notebook()->setCurrentWidget(canvas);
    }
    attach_line_work(run.line_work, page);
}

void PlanImportController::end_pdf(const std::shared_ptr<PdfRun>& run,
                                   PdfPageRenderer::Outcome outcome, const QString& failure)
{
    // The line work of the pages taken is part of the import's one step.
    if (outcome != PdfPageRenderer::Outcome::Done)
        run->line_work.jobs->cancel();
    connect(run->pictures, &PdfPagePictures::drained, this, [this, run, outcome, failure] {
        run->pictures->deleteLater();
        finish_line_work(run->line_work, [this, run, outcome, failure] {
            run->dialog->reset(); // stops its timer that would show it
            run->dialog->hide();  // not close(): that would count as cancelling
            run->dialog->deleteLater();
            run->renderer->deleteLater();
            renderer_ = nullptr;
            if (closed_)
                return; // no step, no box once the window is closed
            if (run->first) {
                tabs_.notebook()->setCurrentWidget(run->first);
                hooks_.refresh_sidebar();
            }
            // The pages taken, even of a cancelled import, are one step.
            if (run->pages_added > 0)
                document_.record(ProjectDocument::Change::Plans);
            report_pdf_import(host_.prompter(), window_, host_.language(), *run->renderer,
                              outcome, failure);
            const QStringList waiting = std::exchange(queue_, {});
            if (outcome != PdfPageRenderer::Outcome::Cancelled)
                propose_paper_scale(run->line_work);
            if (outcome != PdfPageRenderer::Outcome::Cancelled)
                for (const QString& next : waiting)
                    import_pdf(next);
        });
    });
    run->pictures->close();
}

void PlanImportController::close()
{
    closed_ = true;
    queue_.clear();
    drop_drawing_reads();
    if (auto* renderer = qobject_cast<PdfPageRenderer*>(renderer_.data()))
        renderer->cancel();
}

} // namespace veltrac
