#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/QtEventLoop.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace brimlow::testing {

// The keyring that with-secret-service.sh started, stopped as a hung keyring would be, and always
// continued again at the end.
//
// It stops only the process that serves the Secret Service on this bus, and returns only once every
// thread of it has stopped: a signal that is still on its way leaves the keyring answering for a while.
// When continued, the keyring first works through the calls that queued up meanwhile (a loaded machine
// may take seconds for that); the end waits, bounded, until it answers again, so that what follows
// meets a keyring that answers and not its backlog.
class StoppedKeyring {
public:
    StoppedKeyring() {
        const char* pid = std::getenv("BRIMLOW_TEST_KEYRING_PID");
        if (!pid) {
            throw std::runtime_error("no keyring to stop");
        }
        pid_ = static_cast<pid_t>(std::stol(pid));
        if (servingProcess() != pid_) {
            throw std::runtime_error("the keyring to stop does not serve the Secret Service on this bus");
        }
        ::kill(pid_, SIGSTOP);
        if (!waitUntil([this] { return isStopped(); }, stopLimitMs)) {
            ::kill(pid_, SIGCONT);
            throw std::runtime_error("the keyring did not stop");
        }
    }
    ~StoppedKeyring() {
        ::kill(pid_, SIGCONT);
        if (!answersAgain()) {
            ADD_FAILURE() << "the keyring did not answer again within " << answerLimitMs
                          << " ms of continuing";
        }
    }
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;

private:
    static constexpr int stopLimitMs = 10000;
    static constexpr int answerLimitMs = 30000;

    static bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > milliseconds) {
                return false;
            }
            QThread::msleep(5);
        }
        return true;
    }

    // Whether every thread of the keyring is in the stopped state.
    bool isStopped() const {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code error;
        bool any = false;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream stat(task.path() / "stat");
            const std::string line{std::istreambuf_iterator<char>(stat), {}};
            // The state follows the command name, which is in parentheses and may hold anything.
            const auto end = line.rfind(") ");
            if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') {
                return false;
            }
            any = true;
        }
        return any && !error;
    }

    static std::optional<QString> busCall(const QStringList& arguments, int milliseconds) {
        QProcess call;
        call.start("dbus-send", QStringList{"--session", "--print-reply",
                                            "--reply-timeout=" + QString::number(milliseconds)} +
                                    arguments);
        if (!call.waitForFinished(milliseconds + 5000) || call.exitStatus() != QProcess::NormalExit ||
            call.exitCode() != 0) {
            call.kill();
            call.waitForFinished();
            return std::nullopt;
        }
        return QString::fromUtf8(call.readAllStandardOutput());
    }

    // The process that owns the Secret Service's name on this bus; 0 when none does.
    static pid_t servingProcess() {
        const auto reply =
            busCall({"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                     "string:org.freedesktop.secrets"},
                    answerLimitMs);
        if (!reply) {
            return 0;
        }
        const QStringList words = reply->split(' ', Qt::SkipEmptyParts);
        return static_cast<pid_t>(words.isEmpty() ? 0 : words.last().trimmed().toLong());
    }

    // Asks the keyring something its own main loop answers, after everything queued before it.
    static bool answersAgain() {
        return busCall({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                        "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Service",
                        "string:Collections"},
                       answerLimitMs)
            .has_value();
    }

    pid_t pid_;
};

} // namespace brimlow::testing
