// The toolbar's export commands of MainWindow, handed to ExportActions.

#include "main_window.h"

#include "export_actions.h"

namespace veltrac {

void MainWindow::export_xml()
{
    exports_->export_xml();
}

void MainWindow::export_word()
{
    exports_->export_word();
}

void MainWindow::export_xlsx()
{
    exports_->export_xlsx();
}

} // namespace veltrac
