// The main window's side of the safety net: installing it, restoring a recovery copy, opening a
// recent project, and the hooks the project lifecycle calls after save, open, new and close.

#include "main_window.h"

#include "canvas_view.h"
#include "glyph_pictures.h"
#include "i18n.h"
#include "recent_projects.h"
#include "recovery.h"
#include "safety_net.h"
#include "serialization.h"

#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>

namespace veltrac {

namespace {

// Notes a window's first paint and runs what waits for it just after; a window that paints
// only through its children runs it a second later all the same.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    bool seen() const { return seen_; }
    void then(std::function<void()> job)
    {
        job_ = std::move(job);
        QTimer::singleShot(1000, this, [this] { run(); });
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (auto job = std::exchange(job_, {}))
            job();
    }
    bool seen_ = false;
    std::function<void()> job_;
};

} // namespace

void MainWindow::_install_safety_net()
{
    safety_ = new SafetyNet(*this);
    // A restored or changed scale shows at once, not at the next pointer move.
    connect(document_, &ProjectDocument::project_replaced, safety_, &SafetyNet::refresh_status);
    connect(document_, &ProjectDocument::scale_changed, safety_, &SafetyNet::refresh_status);
    // Asked once the event loop runs and a shown window has painted: the question then has the
    // window behind it, and the folder scans it makes do not hold up the first paint.
    // A file named on the command line opens after it: a restored session is offered first,
    // and the open command then asks about its unsaved work.
    auto* watch = new FirstPaintWatch(this);
    const auto start = [window = QPointer<MainWindow>(this)] {
        if (!window)
            return;
        // Pictures drawn for this start are there for the next one.
        GlyphPictures::shared().save_if_changed();
        window->safety_->offer_recovery();
        window->open_from_command_line(std::exchange(window->startup_files_, {}));
    };
    QTimer::singleShot(0, safety_, [this, watch, start] {
        if (!isVisible() || watch->seen())
            start();
        else
            watch->then(start);
    });
}

bool MainWindow::restore_recovery_copy(const QString& path)
{
    QString error;
    RecoveryCopy info;
    std::optional<Project> project = load_recovery_project(path, &error, &info);
    if (!project) {
        std::fprintf(stderr, "Veltrac: cannot read recovery copy %s: %s\n", qPrintable(path),
                     qPrintable(error));
        // Never offered again.
        set_aside_recovery_copy(path);
        prompter_->warn(this, tr_key(QStringLiteral("recovery_title")),
                        format_placeholders(tr_key(QStringLiteral("recovery_failed")),
                                            {{QStringLiteral("error"), error}}));
        return false;
    }
    safety_->calibration().reset();
    _install_project(std::make_unique<Project>(std::move(*project)), info.original_path);
    document_->set_modified(true);
    // The restored work is in this session's own copy before the old one goes.
    if (safety_->write_copy_now())
        remove_recovery_copy(path);
    safety_->refresh_status();
    return true;
}

void MainWindow::open_recent_project(const QString& path)
{
    open_project_file(path);
}

void MainWindow::add_recent_project_setting(const QString& path)
{
    add_recent_project(settings_, path);
    _save_settings();
}

void MainWindow::safety_after_save(const QString& path)
{
    safety_->drop_copy();
    safety_->note_recent_project(path);
}

void MainWindow::safety_after_open(const QString& path)
{
    safety_->drop_copy();
    safety_->calibration().reset();
    safety_->note_recent_project(path);
    safety_->refresh_status();
}

void MainWindow::safety_after_new()
{
    safety_->drop_copy();
    safety_->calibration().reset();
    safety_->refresh_status();
}

void MainWindow::safety_on_close()
{
    safety_->drop_copy();
}

void MainWindow::plan_calibrated(const QString& plan_id)
{
    if (const Plan* plan = document_->project().plans.find(plan_id))
        safety_->calibration().mark_calibrated(plan_id, plan->scale_m_per_pixel);
    // A step of its own: an undo of a later change must not take the scale back with it.
    document_->record(ProjectDocument::Change::Scale, plan_id);
}

PlanCalibrated MainWindow::_sheet_calibration()
{
    if (!safety_)
        return scale_looks_calibrated;
    // Sheets added since the status bar last looked are noted at their present scale.
    safety_->calibration().observe(document_->project());
    return safety_->calibration().predicate();
}

void MainWindow::safety_refresh_texts()
{
    if (safety_)
        safety_->refresh_texts();
}

} // namespace veltrac
