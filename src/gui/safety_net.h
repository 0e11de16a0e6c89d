#pragma once
// The main window's safety net: recovery copies of a modified project written every two
// minutes off the GUI thread (and at once when a terminating signal arrives), the menu of
// recent projects beside the open button, and the status bar of the active sheet. Owned by the
// MainWindow as a QObject child; everything runs on the GUI thread except the file writes.

#include "recovery.h"
#include "status_text.h"

#include <QFuture>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace veltrac {

class CanvasView;
class MainWindow;

class SafetyNet : public QObject {
    Q_OBJECT
public:
    explicit SafetyNet(MainWindow& window);
    ~SafetyNet() override;

    // ---- recovery copies
    const QString& recovery_path() const { return session_.path(); }
    AutosaveSchedule& schedule() { return schedule_; }
    // Also sets how often the schedule is consulted.
    void set_autosave_interval(std::chrono::milliseconds interval);
    // What the timer runs: writes a copy when the schedule says one is due.
    void _autosave_tick();
    // Builds the record here and writes it on a worker; false while a previous write runs.
    bool write_copy_async();
    // Builds and writes on this thread, after any pending write; used when the process is
    // about to end.
    bool write_copy_now();
    void wait_for_pending_write();
    // Removes this window's copy once any pending write has finished.
    void drop_copy();
    // Offers the copies left by sessions that did not end normally, newest first.
    void offer_recovery();
    // What a terminating signal does after the copy is written; by default the event loop
    // ends with 128 + the signal number.
    std::function<void(int)> on_terminate;
    // A terminating signal arrived: the copy, if the project is unsaved, then `on_terminate`.
    void handle_terminate_signal(int signal_number);

    // ---- recent projects
    QToolButton* recent_button() const { return recent_button_; }
    QMenu* recent_menu() const { return recent_menu_; }
    void note_recent_project(const QString& path);
    void _rebuild_recent_menu();

    // ---- status bar
    CalibrationWatch& calibration() { return calibration_; }
    QLabel* position_label() const { return position_label_; }
    QLabel* scale_label() const { return scale_label_; }
    QLabel* snap_label() const { return snap_label_; }
    QLabel* warning_label() const { return warning_label_; }
    // Re-reads the active sheet, the pointer and the snap state.
    void refresh_status();
    void refresh_texts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _watch_active_canvas();
    void _build_recent_button();
    void _build_status_bar();
    void _install_signal_handlers();

    MainWindow& window_;
    RecoverySession session_;
    AutosaveSchedule schedule_;
    QTimer* tick_ = nullptr;
    QFuture<bool> pending_;

    QToolButton* recent_button_ = nullptr;
    QMenu* recent_menu_ = nullptr; // owned by the button

    CalibrationWatch calibration_;
    QPointer<CanvasView> watched_canvas_;
    // Compared without touching the canvas: events still arrive while the canvas is destroyed.
    QPointer<QObject> watched_viewport_;
    std::optional<QPoint> pointer_; // in the watched canvas's pixels
    QTimer* status_job_ = nullptr;  // runs after the canvas has handled the pointer event
    QLabel* position_label_ = nullptr;
    QLabel* scale_label_ = nullptr;
    QLabel* snap_label_ = nullptr;
    QLabel* warning_label_ = nullptr;
};

} // namespace veltrac
