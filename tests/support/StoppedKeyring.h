#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace brimlow::testing {

// The keyring that with-secret-service.sh started, stopped as a hung keyring would be, and always
// continued again at the end.
class StoppedKeyring {
public:
    StoppedKeyring() {
        const char* pid = std::getenv("BRIMLOW_TEST_KEYRING_PID");
        if (!pid) {
            throw std::runtime_error("no keyring to stop");
        }
        pid_ = static_cast<pid_t>(std::stol(pid));
        ::kill(pid_, SIGSTOP);
    }
    ~StoppedKeyring() { ::kill(pid_, SIGCONT); }
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;

private:
    pid_t pid_;
};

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
