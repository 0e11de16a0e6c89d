#include "config.h"
#include "main_window.h"
#include "runtime/platform.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Must precede every window, hence the application object too.
    veltrac::platform::declare_per_monitor_dpi_awareness();
    QApplication app(argc, argv);
    QString error;
    if (!veltrac::load_app_config(&error)) {
        std::fprintf(stderr, "Veltrac cannot start: the installation configuration is missing or "
                             "unreadable (%s)\n", qPrintable(error));
        return 1;
    }
    veltrac::MainWindow window;
    return window.run();
}
