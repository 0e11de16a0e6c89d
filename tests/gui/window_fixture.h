#pragma once
// The set-up shared by the tests that build the main window: an application-data folder of the
// test program's own (settings, recovery copies, recent projects, cached pictures), the
// configuration read once,
// and windows whose message boxes and file dialogs are answered by a scripted prompter.
//
// A test class derives from it beside QObject, calls set_up_windows() in initTestCase and
// reset_settings() in init where every case must start in French with the default theme.

#include "config.h"
#include "main_window.h"
#include "prompter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace veltrac::test {

class WindowFixture {
protected:
    // False with the reason when the folder cannot be made or the configuration not read.
    bool set_up_windows(QString* error)
    {
        if (!appdata_.isValid()) {
            *error = QStringLiteral("no temporary application-data folder");
            return false;
        }
        qputenv("APPDATA", appdata_.path().toLocal8Bit());
        // The pictures the window keeps between runs stay out of the user's cache folder.
        qputenv("XDG_CACHE_HOME", appdata_.filePath(QStringLiteral("cache")).toLocal8Bit());
        return load_app_config(error);
    }

    QString settings_file() const { return appdata_.filePath(QStringLiteral("Veltrac/config.json")); }
    void reset_settings() const { QFile::remove(settings_file()); }

    // A window answering through a scripted prompter (a fresh one unless given), which stays
    // reachable as prompter_ while the window lives.
    std::unique_ptr<MainWindow> make_window(std::unique_ptr<ScriptedPrompter> prompter = {})
    {
        if (!prompter)
            prompter = std::make_unique<ScriptedPrompter>();
        prompter_ = prompter.get();
        return std::make_unique<MainWindow>(std::move(prompter));
    }

    // The same, once the questions of the start (a recovery copy to restore) were asked.
    std::unique_ptr<MainWindow> make_started_window(QList<int> answers = {})
    {
        auto prompter = std::make_unique<ScriptedPrompter>();
        prompter->ask_answers = std::move(answers);
        auto w = make_window(std::move(prompter));
        QCoreApplication::processEvents();
        return w;
    }

    QTemporaryDir appdata_;
    ScriptedPrompter* prompter_ = nullptr; // owned by the window made last
};

} // namespace veltrac::test
