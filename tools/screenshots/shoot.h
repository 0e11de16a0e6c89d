#pragma once
// What the screenshot programs share: letting the window settle and photographing the screen.

#include "user_settings.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

namespace veltrac::screenshots {

// Runs the event loop for `ms` milliseconds, so that layout, paint and timers have happened.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The whole screen, once settled, as DIR/NAME.png.
inline void shoot(const QString& dir, const QString& name, int settle_ms = 300)
{
    settle(settle_ms);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name
                                                         + QStringLiteral(".png"));
}

// Settings of this run only, in a folder that lives as long as this object, in language `lang`.
class RunSettings {
public:
    explicit RunSettings(const QString& lang)
    {
        qputenv("APPDATA", appdata_.path().toUtf8());
        Settings settings = DEFAULT_SETTINGS();
        settings.set_value("language", lang);
        save_settings(settings);
    }

private:
    QTemporaryDir appdata_;
};

} // namespace veltrac::screenshots
