#pragma once
// The daily update check on the window's behalf: its boxes through the prompter, the
// unsaved-changes question before an accepted update replaces the program, and the end of the
// program once the installer runs. One check at a time; closing the window ends it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace veltrac {

class Prompter;
class UpdateSession;
struct UpdateUi;
enum class UpdateOutcome;

class UpdateController : public QObject {
public:
    // Starts the check and returns it while it runs; `done` is told its outcome once.
    using Runner = std::function<std::unique_ptr<UpdateSession>(
        const QString& lang, const UpdateUi& ui, std::function<void(UpdateOutcome)> done)>;
    // What the check needs of its window.
    struct Window {
        std::function<QString()> language;
        std::function<bool()> ask_save_before_continue;
        std::function<void()> end_for_installer;
    };

    UpdateController(QWidget* window, Prompter& prompter, Window hooks);
    ~UpdateController() override;

    // Tests hand in a runner that talks to a local server.
    void set_runner(Runner runner) { runner_ = std::move(runner); }
    void check();
    // Ends the check under way, aborting its transfers.
    void stop();

private:
    QWidget* window_;
    Prompter& prompter_;
    Window hooks_;
    Runner runner_;
    std::unique_ptr<UpdateSession> update_; // the check under way
    bool done_ = false;                     // its outcome was told: it goes once it has returned
};

} // namespace veltrac
