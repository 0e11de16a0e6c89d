// Screenshots of the real window with each DXF drawing of a folder imported as a new sheet, for
// checking by eye that drawings come upright, fitted and complete (arcs, blocks, texts). Run
// under an X server (see scripts/dxf_screenshots.sh); not a test.
//
// Usage: veltrac-dxf-screenshots OUT_DIR DXF_DIR [LANG] [THEME]

#include "config.h"
#include "main_window.h"
#include "shoot.h"
#include "user_settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace veltrac;
using veltrac::screenshots::settle;
using veltrac::screenshots::shoot;

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: veltrac-dxf-screenshots OUT_DIR DXF_DIR [LANG] [THEME]\n");
        return 2;
    }
    QTemporaryDir appdata;
    qputenv("APPDATA", appdata.path().toUtf8());
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QDir drawings(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out);
    Settings settings = DEFAULT_SETTINGS();
    settings.set_value("language", argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("fr"));
    settings.set_value("theme", argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("flatly"));
    save_settings(settings);
    QString error;
    if (!load_app_config(&error)) {
        std::fprintf(stderr, "no installation configuration: %s\n", qPrintable(error));
        return 1;
    }
    for (const QFileInfo& file : drawings.entryInfoList({QStringLiteral("*.dxf")}, QDir::Files,
                                                        QDir::Name)) {
        MainWindow window;
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        settle(300);
        window.add_plan(file.filePath());
        shoot(out, file.completeBaseName(), 800);
        window.project().modified = false; // closing asks nothing
    }
    return 0;
}
