#include "config.h"
#include "main_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString error;
    if (!veltrac::load_app_config(&error)) {
        std::fprintf(stderr, "Veltrac cannot start: the installation configuration is missing or "
                             "unreadable (%s)\n", qPrintable(error));
        return 1;
    }
    veltrac::MainWindow window;
    window.show();
    return app.exec();
}
