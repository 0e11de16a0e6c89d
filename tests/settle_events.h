#pragma once
// For checks that something does not happen (a second commit, a repeated message, a late
// page): delivers what is already queued — queued calls and signals, posted events, deferred
// deletions, timers already due — instead of waiting a time a loaded machine may exceed.

#include <QCoreApplication>
#include <QEvent>

namespace veltrac::test {

inline void settle_events()
{
    // A delivered event may queue the next step; a few rounds see a short chain through.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace veltrac::test
