/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the Qt event loop. A process-wide
 * atomic holds the write end of a pipe for the signal handler, and a socket notifier on the read
 * end calls readSignal on the main thread. The constructor claims that atomic, so only one
 * instance can exist at a time. The first signal restores the earlier actions, and the destructor
 * restores them too.
 */
#include "app/TerminationSignals.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace brimlow {

namespace {

// The write end of the pipe, for the handler; -1 while no TerminationSignals exists.
std::atomic<int> signalPipe{-1};
// The handler may run at any point on any thread; a lock-free atomic load is what keeps it usable
// there.
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the pipe without a lock");

void writeSignalToPipe(int signal) {
    // errno is saved and put back because the handler can interrupt code that is about to read
    // errno.
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        // Each signal becomes one byte; the three handled numbers fit.
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds a signal that the main thread will read.
        (void)::write(fd, &number, 1);
    }
    errno = saved;
}

std::string signalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe and lets the read loop
    // stop when the pipe is empty; O_CLOEXEC keeps both ends out of spawned programs.
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make the pipe for signals");
    }
    int expected = -1;
    // Claims the process-wide slot; if another instance holds it, this pipe is closed and
    // construction fails.
    if (!signalPipe.compare_exchange_strong(expected, pipe_[1])) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        throw std::logic_error("only one TerminationSignals may exist at a time");
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the handler resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handled.size(); ++i) {
        // The previous action is kept for restoring. A signal that was ignored, or whose action
        // cannot be read, keeps its action and its installed_ flag stays false.
        if (::sigaction(handled[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) {
            continue;
        }
        installed_[i] = ::sigaction(handled[i], &action, nullptr) == 0;
    }
}

// The actions are restored and the slot is cleared before the pipe is closed, so the handler never
// writes to a closed descriptor.
TerminationSignals::~TerminationSignals() {
    restorePreviousActions();
    signalPipe.store(-1);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::readSignal() {
    unsigned char number = 0;
    bool got = false;
    unsigned char byte = 0;
    // The pipe is drained and only the first byte kept, e.g. a queued SIGTERM then SIGINT reports
    // SIGTERM.
    while (::read(pipe_[0], &byte, 1) == 1) {
        if (!got) {
            number = byte;
            got = true;
        }
    }
    // After the first signal, later wake-ups only drain the pipe.
    if (!got || quitting_) {
        return;
    }
    quitting_ = true;
    // Restored before the quit, so a second signal takes its earlier action at once if the quit
    // hangs.
    restorePreviousActions();
    Log::setup().info(signalName(number) + "을 받아 종료한다");
    emit received(number);
    QCoreApplication::quit();
}

void TerminationSignals::restorePreviousActions() {
    for (std::size_t i = 0; i < handled.size(); ++i) {
        // exchange clears each flag, so an action is restored at most once even when readSignal
        // and the destructor both call this.
        if (std::exchange(installed_[i], false)) {
            ::sigaction(handled[i], &previous_[i], nullptr);
        }
    }
}

} // namespace brimlow
