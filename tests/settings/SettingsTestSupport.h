#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>

#include <functional>

namespace brimlow::testing {

// Runs the event loop until the condition holds or the time limit passes; tells which.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Lets every queued event run, plus those they queue in turn.
inline void settle(int turns = 30) {
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents(QEventLoop::AllEvents);
}

// Whether a widget is drawn when its window is: shown itself and every ancestor up to the window.
inline bool isShownIn(const QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

} // namespace brimlow::testing
