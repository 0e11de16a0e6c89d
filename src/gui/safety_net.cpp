/*
 * Guards the unsaved work of a main window with recovery copies, and keeps its recent-projects
 * menu and status bar up to date. A timer asks the schedule whether a copy is due; the project is
 * then snapshotted on the GUI thread and written by a worker, at most one at a time. A session end
 * or a terminating signal writes a copy of a modified project at once, after waiting for that
 * worker. Signals travel from the handler through a socket pair into the event loop. Canvas events
 * only start a zero timer, whose refresh fills the labels.
 */
#include "safety_net.h"

#include "canvas_view.h"
#include "i18n.h"
#include "main_window.h"
#include "pdf_import.h"
#include "recent_projects.h"
#include "serialization.h"
#include "themes.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QLabel>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace veltrac {

namespace {

// Every living safety net: a terminating signal makes each write its copy.
std::vector<SafetyNet*>& living_nets()
{
    static std::vector<SafetyNet*> nets;
    return nets;
}

#ifdef Q_OS_UNIX
// End 0 is written by the signal handler, end 1 is read by the notifier; both stay -1 until the
// pair is made.
int signal_pipe[2] = {-1, -1};

// Async-signal-safe: only hands the signal number to the event loop.
void on_signal(int signal_number)
{
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[0], &byte, 1);
}
#endif

// Writes one copy; the reason of a failure goes to the error output.
bool write_copy(const QString& path, const ProjectRecord& record,
                const std::optional<QString>& original, const QDateTime& when)
{
    QString error;
    const bool ok = write_recovery_copy(path, recovery_bytes(record.doc, original, when), &error);
    if (!ok)
        std::fprintf(stderr, "Veltrac: cannot write recovery copy %s: %s\n", qPrintable(path),
                     qPrintable(error));
    return ok;
}

// The text of a file name inside a menu entry: '&' would start a mnemonic.
QString menu_text(const QString& text)
{
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The window has to have its notebook before this runs. The buttons and labels are built before
// refresh_texts(), which fills them. As a child of the window the net may be deleted while the
// window itself is being taken down, so its destructor uses nothing of the window.
SafetyNet::SafetyNet(MainWindow& window)
    : QObject(&window), window_(window), session_(recovery_folder(settings_file_path()))
{
    setObjectName(QStringLiteral("safety_net"));
    living_nets().push_back(this);
    // The shell's convention for a process ended by a signal: SIGTERM, 15, gives exit code 143.
    on_terminate = [](int signal_number) { QCoreApplication::exit(128 + signal_number); };

    tick_ = new QTimer(this);
    connect(tick_, &QTimer::timeout, this, &SafetyNet::_autosave_tick);
    set_autosave_interval(AUTOSAVE_INTERVAL);

    // Several starts before the event loop gets round to the timer restart the one shot, so a
    // burst of mouse moves costs one refresh.
    status_job_ = new QTimer(this);
    status_job_->setSingleShot(true);
    status_job_->setInterval(0);
    connect(status_job_, &QTimer::timeout, this, &SafetyNet::refresh_status);

    _build_recent_button();
    _build_status_bar();
    _install_signal_handlers();
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session ends (log-off, shutdown; on Windows the only warning there is).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        // Written before this slot returns: a worker might not finish before the session ends the
        // process.
        if (window_.project().modified)
            write_copy_now();
    });
#endif
    connect(window_.notebook(), &QTabWidget::currentChanged, this, [this] {
        _watch_active_canvas();
        refresh_status();
    });
    _watch_active_canvas();
    refresh_texts();
}

SafetyNet::~SafetyNet()
{
    // A worker may still be writing this session's file; it finishes before session_ is destroyed.
    wait_for_pending_write();
    auto& nets = living_nets();
    nets.erase(std::remove(nets.begin(), nets.end(), this), nets.end());
}

// ---- recovery copies ----

void SafetyNet::set_autosave_interval(std::chrono::milliseconds interval)
{
    schedule_.set_interval(interval);
    // Checks four times per interval, but at least 10 ms and at most 1 s apart: 200 ms gives a
    // tick of 50 ms, 20 ms gives 10 and a minute gives 1000.
    tick_->start(int(std::clamp<qint64>(interval.count() / 4, 10, 1000)));
}

void SafetyNet::_autosave_tick()
{
    if (!schedule_.due(window_.project().modified))
        return;
    // When an earlier write is still running nothing was started, and the schedule stays unmarked
    // so that the next tick asks again.
    if (write_copy_async())
        schedule_.mark_written();
}

bool SafetyNet::write_copy_async()
{
    // Two workers would write to the same path at once.
    if (pending_.isRunning())
        return false;
    // The record shares the sheets' image texts with the project, so building it here is
    // cheap; turning it into text and writing it is the worker's part.
    auto record = std::make_shared<ProjectRecord>(project_to_dict(window_.project()));
    // Everything the worker needs is taken here and captured by value, so it never touches the
    // window; when is the time of this snapshot, not of the finished file.
    const std::optional<QString> original = window_.project_filepath();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    const QString path = session_.path();
    pending_ = QtConcurrent::run(
        [record, original, when, path] { return write_copy(path, *record, original, when); });
    return true;
}

bool SafetyNet::write_copy_now()
{
    // A worker finishing later would put its older snapshot over this newer one.
    wait_for_pending_write();
    const bool ok = write_copy(session_.path(), project_to_dict(window_.project()),
                               window_.project_filepath(), QDateTime::currentDateTimeUtc());
    schedule_.mark_written();
    return ok;
}

void SafetyNet::wait_for_pending_write()
{
    pending_.waitForFinished();
}

void SafetyNet::drop_copy()
{
    // Otherwise a running worker could write the file again after its removal.
    wait_for_pending_write();
    remove_recovery_copy(session_.path());
    schedule_.restart();
}

// Walks through the copies until one is restored or the box is closed; only a discard moves on to
// the next. With three copies, discarding the first and restoring the second leaves the third
// unasked.
void SafetyNet::offer_recovery()
{
    const QString folder = QFileInfo(session_.path()).absolutePath();
    remove_stale_recovery_locks(folder);
    remove_orphan_page_folders(window_.app_name().isEmpty() ? PdfRenderOptions().app_name
                                                            : window_.app_name());
    QStringList skipped;
    const std::vector<RecoveryCopy> copies = recovery_copies_to_offer(folder, &skipped);
    for (const QString& s : skipped)
        std::fprintf(stderr, "Veltrac: recovery copy set aside: %s\n", qPrintable(s));
    const QString lang = window_.language();
    // Said once: the damaged copies are renamed and not read again.
    if (!skipped.isEmpty())
        window_.prompter().warn(&window_, veltrac::tr(lang, QStringLiteral("recovery_title")),
                                veltrac::tr(lang, QStringLiteral("recovery_damaged"),
                                            {{QStringLiteral("files"),
                                              skipped.join(QLatin1Char('\n'))}}));
    for (const RecoveryCopy& copy : copies) {
        // A copy with an original path goes by its file name without the last suffix,
        // "house.v2.json" being "house.v2"; without a path the project's own name stands in.
        const QString name = copy.original_path
            ? QFileInfo(*copy.original_path).completeBaseName()
            : copy.project_name;
        const QString text = veltrac::tr(lang, QStringLiteral("recovery_question"),
                                {{QStringLiteral("app"), window_.app_name()},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("date"),
                                  copy.written_at.toLocalTime().toString("dd.MM.yyyy HH:mm")}});
        const int answer = window_.prompter().ask(
            &window_, veltrac::tr(lang, QStringLiteral("recovery_title")), text,
            {veltrac::tr(lang, QStringLiteral("recovery_restore")),
             veltrac::tr(lang, QStringLiteral("recovery_discard"))});
        // The numbers are positions in the button list above: 0 restores, 1 discards. Deleting
        // needs an explicit 1, so closing the box (-1) keeps the copy.
        if (answer == 1) {
            remove_recovery_copy(copy.path);
            continue;
        }
        if (answer == 0)
            window_.restore_recovery_copy(copy.path);
        // Restored, or the box closed without a choice: the other copies wait for the next start.
        return;
    }
}

void SafetyNet::_install_signal_handlers()
{
#ifdef Q_OS_UNIX
    // Signal handlers belong to the process, so one net installs them for all. The pointer is set
    // after the pair is made; if that fails, the signals keep their former handling.
    static QSocketNotifier* notifier = nullptr;
    if (notifier)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return;
    for (int fd : signal_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The application outlives every window; the notifier lives as long as the process.
    notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        // One byte, one signal: if two are waiting, the notifier fires again for the second.
        if (::read(signal_pipe[1], &byte, 1) != 1)
            return;
        // A copy of the list: a handler may end the event loop and windows may go.
        const std::vector<SafetyNet*> nets = living_nets();
        for (SafetyNet* net : nets)
            net->handle_terminate_signal(byte);
    });
    // Installed last, when the pair and the notifier exist, so on_signal never writes to
    // descriptor -1.
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
#endif
}

void SafetyNet::handle_terminate_signal(int signal_number)
{
    if (window_.project().modified)
        write_copy_now();
    if (on_terminate)
        on_terminate(signal_number);
}

// ---- recent projects ----

void SafetyNet::_build_recent_button()
{
    recent_button_ = new QToolButton(&window_);
    recent_button_->setObjectName(QStringLiteral("recent_projects"));
    recent_button_->setPopupMode(QToolButton::InstantPopup);
    recent_button_->setAutoRaise(true);
    set_style_role(recent_button_, QStringLiteral("primary"));
    recent_menu_ = new QMenu(recent_button_);
    recent_menu_->setObjectName(QStringLiteral("recent_projects_menu"));
    recent_menu_->setToolTipsVisible(true);
    recent_button_->setMenu(recent_menu_);
    connect(recent_menu_, &QMenu::aboutToShow, this, &SafetyNet::_rebuild_recent_menu);

    // Right after the open button, inside its margins.
    auto* open = window_.findChild<QToolButton*>(QStringLiteral("open_project"));
    auto* row = open && open->parentWidget() ? qobject_cast<QBoxLayout*>(open->parentWidget()->layout())
                                             : nullptr;
    if (row) {
        recent_button_->setParent(open->parentWidget());
        row->insertWidget(row->indexOf(open) + 1, recent_button_, 0, Qt::AlignVCenter);
    }
    _rebuild_recent_menu();
}

void SafetyNet::note_recent_project(const QString& path)
{
    window_.add_recent_project_setting(path);
    _rebuild_recent_menu();
}

void SafetyNet::_rebuild_recent_menu()
{
    const QString lang = window_.language();
    // Deletes the old actions, which the menu owns, and their connections with them.
    recent_menu_->clear();
    const std::vector<RecentProject> entries = recent_project_entries(window_.settings());
    if (entries.empty()) {
        QAction* none = recent_menu_->addAction(veltrac::tr(lang, QStringLiteral("recent_empty")));
        none->setEnabled(false);
        return;
    }
    for (const RecentProject& e : entries) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(e.path).absolutePath());
        QAction* a = recent_menu_->addAction(menu_text(e.name + QStringLiteral("  (") + folder
                                                       + QLatin1Char(')')));
        a->setData(e.path);
        a->setEnabled(e.exists);
        if (!e.exists) {
            // Greyed out is faint on the dark themes; italics make a missing file plain.
            QFont f = a->font();
            f.setItalic(true);
            a->setFont(f);
        }
        a->setToolTip(e.exists ? e.path
                               : veltrac::tr(lang, QStringLiteral("recent_missing"),
                                    {{QStringLiteral("path"), e.path}}));
        // The click comes after entries is gone, so the handler keeps its own copy of the path.
        const QString path = e.path;
        connect(a, &QAction::triggered, &window_, [this, path] { window_.open_recent_project(path); });
    }
}

// ---- status bar ----

void SafetyNet::_build_status_bar()
{
    QStatusBar* bar = window_.statusBar();
    bar->setObjectName(QStringLiteral("status_bar"));
    bar->setSizeGripEnabled(false);
    warning_label_ = new QLabel(bar);
    warning_label_->setObjectName(QStringLiteral("status_uncalibrated"));
    // Readable on the light and the dark themes alike.
    warning_label_->setStyleSheet(QStringLiteral(
        "QLabel { background: #f0ad4e; color: #1a1a1a; font-weight: bold; padding: 1px 8px;"
        " border-radius: 3px; }"));
    warning_label_->hide();
    bar->addWidget(warning_label_);
    snap_label_ = new QLabel(bar);
    snap_label_->setObjectName(QStringLiteral("status_snap"));
    scale_label_ = new QLabel(bar);
    scale_label_->setObjectName(QStringLiteral("status_scale"));
    position_label_ = new QLabel(bar);
    position_label_->setObjectName(QStringLiteral("status_position"));
    // Room for a long position, so the neighbouring labels do not shift while the digits change
    // under the moving pointer.
    position_label_->setMinimumWidth(position_label_->fontMetrics().horizontalAdvance(
        QStringLiteral("x = -0000.00 m   y = -0000.00 m")));
    // Permanent widgets sit at the right and stay visible while a temporary message covers the
    // warning at the left.
    for (QLabel* l : {snap_label_, scale_label_, position_label_}) {
        l->setContentsMargins(10, 0, 10, 0);
        bar->addPermanentWidget(l);
    }
}

void SafetyNet::_watch_active_canvas()
{
    CanvasView* canvas = window_.get_active_canvas();
    // An unchanged canvas ends here and keeps pointer_; after a switch the old position would
    // belong to another viewport, so it is reset below.
    if (canvas == watched_canvas_)
        return;
    if (watched_viewport_)
        watched_viewport_->removeEventFilter(this);
    watched_canvas_ = canvas;
    watched_viewport_ = canvas ? canvas->viewport() : nullptr;
    pointer_.reset();
    if (canvas)
        canvas->viewport()->installEventFilter(this);
}

bool SafetyNet::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees an event before the viewport does, so the canvas state is still the old one
    // here; the zero timer reads it afterwards. The base call returns false and lets every event
    // through.
    if (watched_viewport_ && watched == watched_viewport_.data()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            status_job_->start();
            break;
        case QEvent::Wheel:
            // A zoom or scroll can change the world point under a resting pointer.
            status_job_->start();
            break;
        case QEvent::Leave:
            pointer_.reset();
            status_job_->start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SafetyNet::refresh_status()
{
    _watch_active_canvas();
    CanvasView* canvas = watched_canvas_;
    const Plan* plan = canvas && !canvas->is_home() ? canvas->plan() : nullptr;
    if (!plan) {
        for (QLabel* l : {position_label_, scale_label_, snap_label_})
            l->clear();
        warning_label_->hide();
        return;
    }
    calibration_.observe(window_.project());
    const double scale = plan->scale_m_per_pixel;
    scale_label_->setText(scale_text(scale));
    if (pointer_) {
        const Point world = canvas->view().screen_to_world(pointer_->x(), pointer_->y());
        position_label_->setText(pointer_position_text(world, scale));
    } else {
        position_label_->clear();
    }
    const DrawingState& st = canvas->state();
    snap_label_->setText(st.snap_point ? snap_status_text(window_.language(), st.snap_type)
                                       : QString());
    warning_label_->setText(uncalibrated_warning(window_.language()));
    warning_label_->setVisible(!calibration_.is_calibrated(*plan));
}

// Has to run after a language change: labels, menu entries and status texts are looked up anew.
void SafetyNet::refresh_texts()
{
    const QString lang = window_.language();
    const QString text = veltrac::tr(lang, QStringLiteral("recent_projects"));
    recent_button_->setText(text);
    recent_button_->setToolTip(text);
    recent_button_->setAccessibleName(text);
    _rebuild_recent_menu();
    refresh_status();
}

} // namespace veltrac
