#include "update_controller.h"

#include "i18n.h"
#include "prompter.h"
#include "update_check.h"

#include <QTimer>
#include <QWidget>

namespace veltrac {

UpdateController::UpdateController(QWidget* window, Prompter& prompter, Window hooks)
    : QObject(window), window_(window), prompter_(prompter), hooks_(std::move(hooks))
{
}

UpdateController::~UpdateController() = default;

void UpdateController::check()
{
    if (update_)
        return; // one check at a time
    const QString lang = hooks_.language();
    UpdateUi ui;
    const QString update_title = veltrac::tr(lang, QStringLiteral("update_title"));
    ui.ask = [this, update_title](const QString& title, const QString& text,
                                  const QStringList& buttons) {
        const int answer = prompter_.ask(window_, title, text, buttons);
        // Accepting the update ends the program: unsaved work is asked about first, and a
        // cancelled question declines the update.
        if (answer == 0 && title == update_title && !hooks_.ask_save_before_continue())
            return 1;
        return answer;
    };
    ui.error = [this](const QString& title, const QString& text) {
        prompter_.warn(window_, title, text);
    };
    done_ = false;
    auto done = [this](UpdateOutcome outcome) {
        done_ = true;
        // Told from inside the check: it is ended once its steps have returned.
        QTimer::singleShot(0, this, [this] {
            if (done_)
                update_.reset();
        });
        if (outcome == UpdateOutcome::InstallerStarted)
            hooks_.end_for_installer();
    };
    update_ = runner_ ? runner_(lang, ui, done) : run_daily_update_check(lang, ui, done);
}

void UpdateController::stop()
{
    // Not from inside the check's own steps (the installer started): those end it later.
    if (!done_)
        update_.reset();
}

} // namespace veltrac
