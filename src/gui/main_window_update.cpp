// The daily update check of MainWindow: its boxes through the prompter, the unsaved-changes
// question before an accepted update replaces the program, and the end of the program once the
// installer runs. The check runs alongside the window; closing the window ends it.

#include "main_window.h"

#include "i18n.h"
#include "update_check.h"

#include <QCoreApplication>
#include <QTimer>

namespace veltrac {

void MainWindow::check_updates_once_per_day()
{
    UpdateUi ui;
    const QString update_title = tr_key(QStringLiteral("update_title"));
    ui.ask = [this, update_title](const QString& title, const QString& text,
                                  const QStringList& buttons) {
        const int answer = prompter_->ask(this, title, text, buttons);
        // Accepting the update ends the program: unsaved work is asked about first, and a
        // cancelled question declines the update.
        if (answer == 0 && title == update_title && !_ask_save_before_continue())
            return 1;
        return answer;
    };
    ui.error = [this](const QString& title, const QString& text) {
        prompter_->warn(this, title, text);
    };
    if (update_)
        return; // one check at a time
    update_done_ = false;
    auto done = [this](UpdateOutcome outcome) {
        update_done_ = true;
        // Told from inside the check: it is ended once its steps have returned.
        QTimer::singleShot(0, this, [this] {
            if (update_done_)
                update_.reset();
        });
        if (outcome == UpdateOutcome::InstallerStarted)
            _end_for_installer();
    };
    update_ = update_runner_ ? update_runner_(language_, ui, done)
                             : run_daily_update_check(language_, ui, done);
}

void MainWindow::_stop_update()
{
    // Not from inside the check's own steps (the installer started): those end it later.
    if (!update_done_)
        update_.reset();
}

void MainWindow::_end_for_installer()
{
    ending_for_installer_ = true;
    close();
    QCoreApplication::quit();
}

} // namespace veltrac
