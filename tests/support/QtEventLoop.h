#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace brimlow::testing {

// The application object that queued work and coroutine resumption need; made once per test binary
// unless the binary made its own (a widget test's QApplication).
inline QCoreApplication& qtApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "brimlow-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Runs the real event loop until the condition holds or the time limit passes; tells which.
inline bool runEventLoopUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    qtApplication();
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Lets the event loop run every event that is already queued, plus those they queue in turn.
inline void drainEventLoop(int turns = 50) {
    qtApplication();
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// How long the main thread's event loop stayed away at most while it is watched: a 5 ms timer notes the
// longest gap between its ticks.
struct LoopWatch {
    LoopWatch() {
        clock.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestGap = std::max(longestGap, clock.restart());
            ++ticks;
        });
        timer.start();
    }
    QElapsedTimer clock;
    QTimer timer;
    qint64 longestGap = 0;
    int ticks = 0;
};

} // namespace brimlow::testing
