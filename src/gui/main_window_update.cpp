// The main window's side of the daily update check (UpdateController).

#include "main_window.h"

#include "update_controller.h"

#include <QCoreApplication>

namespace veltrac {

void MainWindow::check_updates_once_per_day()
{
    updates_->check();
}

void MainWindow::set_update_runner(UpdateRunner runner)
{
    updates_->set_runner(std::move(runner));
}

void MainWindow::_stop_update()
{
    updates_->stop();
}

void MainWindow::_end_for_installer()
{
    ending_for_installer_ = true;
    close();
    QCoreApplication::quit();
}

} // namespace veltrac
