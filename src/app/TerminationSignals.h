#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace brimlow {

// Ends the application through its ordinary quit when it is asked to end by a signal: SIGTERM when
// the session logs out or a service manager stops it, SIGINT for Ctrl-C, SIGHUP when its terminal
// goes away. The event loop then returns as it does for the quit button, so settings still waiting
// to be written are written and everything is closed on the way out; left to their default action,
// these signals would end the process on the spot.
//
// The handler only writes the signal's number into a pipe; the main thread reads it when its event
// loop turns. The first signal puts the previous actions back, so a second one ends the process at
// once should the quit itself hang. A signal that was ignored when the process started (as nohup and
// background jobs of a shell start it) stays ignored.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> handled{SIGTERM, SIGINT, SIGHUP};

    // Only one may exist at a time.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the previous actions back.
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // On the main thread, just before the quit is asked for.
    void received(int signal);

private:
    void readSignal();
    void restorePreviousActions();

    std::array<int, 2> pipe_{-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, handled.size()> previous_{};
    std::array<bool, handled.size()> installed_{};
    bool quitting_ = false;
};

} // namespace brimlow
