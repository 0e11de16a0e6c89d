#pragma once
// What both screenshot programs share: letting the window settle and photographing the screen.

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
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

} // namespace veltrac::screenshots
