#pragma once

#include "platform/InstallFolder.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brimlow::testing {

// The update lock held by a process of its own, as another session's step holds it, for `longest` at most.
class LockHeldElsewhere {
public:
    LockHeldElsewhere(const InstallFolder& folder, std::chrono::seconds longest) {
        // Nothing that allocates runs in the child of this threaded process.
        const std::string parent = folder.parent();
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            if (::write(channel[1], &held, 1) == 1 && held) {
                const timespec wait{longest.count(), 0};
                ::nanosleep(&wait, nullptr);
            }
            ::_exit(0);
        }
        ::close(channel[1]);
        char held = 0;
        held_ = child_ > 0 && ::read(channel[0], &held, 1) == 1 && held == 1;
        ::close(channel[0]);
    }
    ~LockHeldElsewhere() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    // Whether the process took the lock.
    bool took() const noexcept { return held_; }

private:
    pid_t child_ = -1;
    bool held_ = false;
};

// The update lock taken by a process of its own as soon as `mark` exists (once whoever holds it then lets
// go), as another session's step takes it right after an update's swap, and held for `longest`.
class LockTakenOnceThere {
public:
    LockTakenOnceThere(const InstallFolder& folder, const std::string& mark, std::chrono::seconds longest) {
        // Nothing that allocates runs in the child of this threaded process.
        const std::string parent = folder.parent();
        if (::pipe2(channel_, O_CLOEXEC) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            const timespec moment{0, 1'000'000};
            while (::access(mark.c_str(), F_OK) != 0) {
                ::nanosleep(&moment, nullptr);
            }
            const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(channel_[1], &held, 1) == 1 && held) {
                const timespec wait{longest.count(), 0};
                ::nanosleep(&wait, nullptr);
            }
            ::_exit(0);
        }
        ::close(channel_[1]);
    }
    ~LockTakenOnceThere() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::close(channel_[0]);
    }
    LockTakenOnceThere(const LockTakenOnceThere&) = delete;
    LockTakenOnceThere& operator=(const LockTakenOnceThere&) = delete;

    // Whether the process has taken the lock, waiting for it for `wait` at most.
    bool took(std::chrono::milliseconds wait) {
        pollfd ready{channel_[0], POLLIN, 0};
        char held = 0;
        if (!held_ && ::poll(&ready, 1, static_cast<int>(wait.count())) == 1 &&
            ::read(channel_[0], &held, 1) == 1) {
            held_ = held == 1;
        }
        return held_;
    }

    // Whether the process has let go of the lock (its time is up).
    bool letGo() noexcept {
        if (child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == child_) {
            child_ = -1;
        }
        return child_ < 0;
    }

private:
    int channel_[2] = {-1, -1};
    pid_t child_ = -1;
    bool held_ = false;
};

} // namespace brimlow::testing
