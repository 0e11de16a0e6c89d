#include "config.h"
#include "font_configuration.h"
#include "main_window.h"
#include "runtime/platform.h"
#include "system_limits.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Loads while the application and the window are made.
    veltrac::start_loading_font_configuration();
    // Must precede every window, hence the application object too.
    veltrac::platform::declare_per_monitor_dpi_awareness();
    // A save past the file-size limit fails with its reason instead of ending the program.
    veltrac::ignore_file_size_signal();
    veltrac::return_large_blocks_when_freed();
    QApplication app(argc, argv);
    QString error;
    if (!veltrac::load_app_config(&error)) {
        std::fprintf(stderr, "Veltrac cannot start: the installation configuration is missing or "
                             "unreadable (%s)\n", qPrintable(error));
        return 1;
    }
    veltrac::MainWindow window;
    return window.run(QApplication::arguments().mid(1));
}
