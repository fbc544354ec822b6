// The quit on SIGTERM, SIGINT and SIGHUP, inside this process: what happens to the signals' actions.
// That the running application then writes its settings and ends is settings-at-signal.sh.
#include "app/TerminationSignals.h"

#include "support/CapturedLog.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <string>
#include <vector>

namespace brimlow::testing {
namespace {

using Handler = void (*)(int);

Handler actionOf(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Sets the actions of the handled signals for the test and puts the ones found back afterwards.
class SignalActions {
public:
    explicit SignalActions(Handler hup) {
        for (std::size_t i = 0; i < TerminationSignals::handled.size(); ++i) {
            ::sigaction(TerminationSignals::handled[i], nullptr, &saved_[i]);
            std::signal(TerminationSignals::handled[i],
                        TerminationSignals::handled[i] == SIGHUP ? hup : SIG_DFL);
        }
    }
    ~SignalActions() {
        for (std::size_t i = 0; i < TerminationSignals::handled.size(); ++i) {
            ::sigaction(TerminationSignals::handled[i], &saved_[i], nullptr);
        }
    }

private:
    std::array<struct sigaction, TerminationSignals::handled.size()> saved_{};
};

TEST(TerminationSignalsTest, TheFirstSignalAsksForTheQuitAndGivesASecondOneItsDefaultAction) {
    SignalActions actions(SIG_DFL);
    CapturedLog log;
    TerminationSignals terminationSignals;
    for (const int handled : TerminationSignals::handled) {
        EXPECT_NE(actionOf(handled), SIG_DFL) << handled;
    }
    int received = 0;
    QObject::connect(&terminationSignals, &TerminationSignals::received,
                     [&](int signal) { received = signal; });

    // Caught: this process goes on, and its event loop hears of it.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(runEventLoopUntil([&] { return received != 0; }));
    EXPECT_EQ(received, SIGTERM);
    EXPECT_EQ(log.lines("setup", Log::Level::info), std::vector<std::string>{"SIGTERM을 받아 종료한다"});
    for (const int handled : TerminationSignals::handled) {
        EXPECT_EQ(actionOf(handled), SIG_DFL) << handled << " would not end a quit that hangs";
    }
}

TEST(TerminationSignalsTest, ASignalIgnoredFromTheStartStaysIgnoredAndTheEndPutsTheActionsBack) {
    SignalActions actions(SIG_IGN);
    {
        TerminationSignals terminationSignals;
        EXPECT_EQ(actionOf(SIGHUP), SIG_IGN);
        EXPECT_NE(actionOf(SIGTERM), SIG_DFL);
        EXPECT_NE(actionOf(SIGINT), SIG_DFL);
    }
    EXPECT_EQ(actionOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(actionOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(actionOf(SIGINT), SIG_DFL);
}

} // namespace
} // namespace brimlow::testing
