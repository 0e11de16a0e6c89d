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

const char* const FULL_NAME = "full_name";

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

// ---- the home tab ----

void MainWindow::_remove_home_tab_if_needed()
{
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        if (canvas && canvas->is_home()) {
            const QString id = canvas->plan_id();
            _drop_tab(i);
            document_->project().plans.erase(id);
            if (document_->home_plan_id() == id)
                document_->set_home_plan_id({});
            return;
        }
    }
}

void MainWindow::_maybe_restore_home()
{
    if (!document_->project().plans.empty())
        return;
    Plan home(tr_key(QStringLiteral("home_tab")));
    document_->set_home_plan_id(home.id);
    document_->project().plans.insert(std::move(home));
    document_->project().active_plan_id.reset();
    auto* canvas = new CanvasView(*this, document_->project(), document_->home_plan_id(), notebook_);
    canvas->set_is_home(true);
    canvas->home_screen().load_assets();
    canvas->background().load_image();
    const int index = notebook_->addTab(canvas, tr_key(QStringLiteral("home_tab")));
    notebook_->setCurrentIndex(index);
}

// ---- adding sheets ----

CanvasView* MainWindow::_add_canvas_tab(const QString& plan_id, const QString& text,
                                        const QString& full)
{
    auto* canvas = new CanvasView(*this, document_->project(), plan_id, notebook_);
    canvas->set_is_home(false);
    // A picture is decoded when its sheet is first shown, not all before the window shows.
    canvas->background().load_when_shown();
    set_full_name(canvas, full);
    notebook_->addTab(canvas, text);
    return canvas;
}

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
    CanvasView* canvas = _add_canvas_tab(id, shorten_tab_name(name), name);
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
                CanvasView* canvas = _add_canvas_tab(id, shorten_tab_name(name), name);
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
    CanvasView* canvas = _add_canvas_tab(id, shorten_tab_name(name), name);
    notebook_->setCurrentWidget(canvas);
    document_->record(ProjectDocument::Change::Plans);
}

// ---- tab change and commands on the selected sheet ----

CanvasView* MainWindow::get_active_canvas() const
{
    return qobject_cast<CanvasView*>(notebook_->currentWidget());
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

// ---- the tab menu ----

void MainWindow::_on_tab_right_click(const QPoint& pos)
{
    const int index = _tab_at(pos);
    auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(index));
    if (index < 0 || !canvas || canvas->is_home())
        return;
    if (tab_menu_)
        tab_menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tab_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    // The entries act on the tab clicked, which need not be the selected one.
    const QPointer<CanvasView> target = canvas;
    QAction* rename = menu->addAction(tr_key(QStringLiteral("rename_tab")), this,
                                      [this, target] { _rename_canvas(target); });
    rename->setObjectName(QStringLiteral("rename_tab"));
    _add_facade_orientation_menu(menu, target);
    if (target->plan() && !sheets_of_same_pdf(target->plan_id()).isEmpty()) {
        QAction* scale = menu->addAction(tr_key(QStringLiteral("apply_scale_to_pdf")), this,
                                         [this, id = target->plan_id()] {
                                             apply_scale_to_same_pdf(id);
                                         });
        scale->setObjectName(QStringLiteral("apply_scale_to_pdf"));
    }
    menu->addSeparator();
    QAction* duplicate = menu->addAction(tr_key(QStringLiteral("duplicate_tab")), this,
                                         [this, target] { _duplicate_canvas(target); });
    duplicate->setObjectName(QStringLiteral("duplicate_tab"));
    QAction* remove = menu->addAction(tr_key(QStringLiteral("delete_tab")), this,
                                      [this, target] { _close_canvas(target); });
    remove->setObjectName(QStringLiteral("delete_tab"));
    if (!canvas->background().dxf_layers().empty()) {
        menu->addSeparator();
        QAction* layers = menu->addAction(tr_key(QStringLiteral("dxf_layers")), this,
                                          [this, target] { _show_dxf_layers(target); });
        layers->setObjectName(QStringLiteral("dxf_layers"));
    }
    tab_menu_ = menu;
    menu->popup(notebook_->tabBar()->mapToGlobal(pos));
}

void MainWindow::_show_dxf_layers(CanvasView* canvas)
{
    if (!canvas || !canvas->plan() || canvas->background().dxf_layers().empty())
        return;
    const std::vector<DxfLayer>& layers = canvas->background().dxf_layers();
    QStringList rows;
    for (const DxfLayer& layer : layers)
        rows << format_placeholders(tr_key(QStringLiteral("dxf_layer_row")),
                                    {{QStringLiteral("name"), layer.name},
                                     {QStringLiteral("count"), layer.entities}});
    const QPointer<CanvasView> target = canvas;
    auto* dialog = new DxfLayersDialog(
        format_placeholders(tr_key(QStringLiteral("dxf_layers_title")),
                            {{QStringLiteral("name"), canvas->plan()->name}}),
        tr_key(QStringLiteral("dxf_layers_hint")), rows, tr_key(QStringLiteral("close")), layers,
        canvas->background().hidden_layers(),
        [this, target](const std::vector<char>& hidden) {
            if (!target)
                return;
            target->background().set_hidden_layers(hidden);
            document_->record();
        },
        this);
    dialog->open();
}

QMenu* MainWindow::tab_menu() const
{
    return tab_menu_;
}

void MainWindow::_rename_canvas(CanvasView* canvas)
{
    if (!canvas || canvas->is_home() || !canvas->plan())
        return;
    const std::optional<QString> answer =
        prompter_->ask_text(this, tr_key(QStringLiteral("rename_tab_title")),
                            tr_key(QStringLiteral("plan_name")), canvas->plan()->name);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    canvas->plan()->name = name;
    const int index = notebook_->indexOf(canvas);
    if (index >= 0)
        notebook_->setTabText(index, shorten_tab_name(name));
    set_full_name(canvas, name);
    document_->record(ProjectDocument::Change::Plans);
}

void MainWindow::_close_canvas(CanvasView* canvas)
{
    if (!canvas || canvas->is_home())
        return;
    const int answer = prompter_->ask(this, tr_key(QStringLiteral("delete_tab")),
                                      tr_key(QStringLiteral("delete_tab_confirm")),
                                      {tr_key(QStringLiteral("cancel")),
                                       tr_key(QStringLiteral("delete"))});
    if (answer != 1)
        return;
    remove_plan_and_elements(document_->project(), canvas->plan_id());
    _drop_tab(notebook_->indexOf(canvas));
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* other = qobject_cast<CanvasView*>(notebook_->widget(i)))
            other->update_openings_thermal_bridge();
    if (document_->project().plans.empty())
        _maybe_restore_home();
    document_->record(ProjectDocument::Change::Plans);
}

void MainWindow::_duplicate_canvas(CanvasView* canvas)
{
    if (!canvas || canvas->is_home() || !canvas->plan())
        return;
    const std::optional<QString> id =
        duplicate_plan(document_->project(), canvas->plan_id(),
                       QLatin1Char(' ') + tr_key(QStringLiteral("copy_suffix")));
    if (!id)
        return;
    const QString name = document_->project().plans.find(*id)->name;
    CanvasView* copy = _add_canvas_tab(*id, shorten_tab_name(name), name);
    copy->redraw_all();
    notebook_->setCurrentWidget(copy);
    copy->update_openings_thermal_bridge();
    document_->record(ProjectDocument::Change::Plans);
}

void MainWindow::_drop_tab(int index)
{
    if (index < 0)
        return;
    QWidget* page = notebook_->widget(index);
    notebook_->removeTab(index);
    page->deleteLater(); // never shown again
    // The tab bar's accessible entry keeps an entry for every tab it has ever listed, so a
    // screen reader would still find the gone ones: made anew, it lists the tabs there are.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notebook_->tabBar()))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

QString MainWindow::full_name(const CanvasView* canvas) const
{
    return canvas ? canvas->property(FULL_NAME).toString() : QString();
}

void MainWindow::set_full_name(CanvasView* canvas, const QString& name)
{
    canvas->setProperty(FULL_NAME, name);
}

// ---- reordering, wheel and tooltip ----

int MainWindow::_tab_at(const QPoint& pos) const
{
    return notebook_->tabBar()->tabAt(pos);
}

void MainWindow::_tab_drag_start(const QPoint& pos)
{
    const int index = _tab_at(pos);
    _drag_tab = index >= 0 ? std::optional(index) : std::nullopt;
    drag_start_order_ = document_->project().plan_order;
}

void MainWindow::_tab_drag_end()
{
    _drag_tab.reset();
    if (document_->project().plan_order != drag_start_order_)
        document_->record(ProjectDocument::Change::Plans);
    drag_start_order_.clear();
}

void MainWindow::_tab_drag_motion(const QPoint& pos)
{
    if (!_drag_tab)
        return;
    const int index = _tab_at(pos);
    if (index < 0)
        return;
    if (index != *_drag_tab) {
        notebook_->tabBar()->moveTab(*_drag_tab, index);
        _drag_tab = index;
    }
    _sync_tab_order();
}

void MainWindow::_sync_tab_order()
{
    QStringList order;
    for (int i = 0; i < notebook_->count(); ++i) {
        auto* canvas = qobject_cast<CanvasView*>(notebook_->widget(i));
        // The home plan never belongs to the tab order.
        if (canvas && !canvas->is_home())
            order << canvas->plan_id();
    }
    document_->project().plan_order = order;
}

void MainWindow::_on_tab_scroll(int steps)
{
    const int count = notebook_->count();
    if (count == 0 || steps == 0)
        return;
    const int next = notebook_->currentIndex() + (steps > 0 ? -1 : 1);
    notebook_->setCurrentIndex(std::clamp(next, 0, count - 1));
}

void MainWindow::_on_tab_hover(const QPoint& pos)
{
    const int index = _tab_at(pos);
    if (index < 0) {
        _hide_tab_tooltip();
        return;
    }
    if (_tab_tooltip && _tab_tooltip_index == index)
        return;
    _tooltip_after_id->stop();
    _tooltip_pos = pos;
    tooltip_pending_index_ = index;
    _tooltip_after_id->start();
}

void MainWindow::_show_tab_tooltip(const QPoint& pos, int index)
{
    _hide_tab_tooltip();
    if (index < 0 || _tab_at(pos) != index)
        return;
    const QString text = notebook_->tabText(index);
    QString full = full_name(qobject_cast<CanvasView*>(notebook_->widget(index)));
    if (full.isEmpty())
        full = text;
    if (full == text)
        return;
    auto* tip = new QLabel(full, this, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("tab_tooltip"));
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setStyleSheet(QStringLiteral("QLabel { background: #ffffe0; color: black;"
                                      " border: 1px solid black; padding: 1px 3px;"
                                      " font-family: \"Segoe UI\"; font-size: 9pt; }"));
    tip->adjustSize();
    tip->move(notebook_->tabBar()->mapToGlobal(pos) + QPoint(10, 10));
    tip->show();
    _tab_tooltip = tip;
    _tab_tooltip_index = index;
}

void MainWindow::_hide_tab_tooltip()
{
    if (_tooltip_after_id)
        _tooltip_after_id->stop();
    if (_tab_tooltip)
        delete _tab_tooltip.data();
    _tab_tooltip_index.reset();
}

QWidget* MainWindow::tab_tooltip() const
{
    return _tab_tooltip;
}

bool MainWindow::tab_tooltip_pending() const
{
    return _tooltip_after_id && _tooltip_after_id->isActive();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (notebook_ && watched == notebook_->tabBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                _on_tab_right_click(e->position().toPoint());
                return true;
            }
            if (e->button() == Qt::LeftButton)
                _tab_drag_start(e->position().toPoint());
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                _tab_drag_end();
            break;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() & Qt::LeftButton)
                _tab_drag_motion(e->position().toPoint());
            _on_tab_hover(e->position().toPoint());
            break;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            _on_tab_scroll(delta > 0 ? 1 : (delta < 0 ? -1 : 0));
            return true;
        }
        case QEvent::Leave:
            _hide_tab_tooltip();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace veltrac
