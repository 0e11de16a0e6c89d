#include "main_window.h"

#include "config.h"

namespace veltrac {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(APP_CONFIG().app_name);
    resize(1280, 800);
}

} // namespace veltrac
