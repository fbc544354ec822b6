#pragma once

#include "platform/InstallFolder.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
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

} // namespace brimlow::testing
