#include "platform/LimitsChangedSignal.h"

#include "platform/DBusMessage.h"

#include "support/PrivateSessionBus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace brimlow {
namespace {

using namespace std::chrono_literals;

// A Unix socket in a temporary folder that takes connections and does with each what `serve` says;
// the socket's clients are served one after another on a thread of its own.
class FakeBus {
public:
    // With no `serve`, connections wait in the backlog and are never even accepted.
    explicit FakeBus(std::function<void(int)> serve = nullptr)
        : path_(folder_.string() + "/bus"), listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0) {
            throw std::runtime_error("cannot listen on " + path_);
        }
        if (serve) {
            server_ = std::thread([this, serve] {
                for (;;) {
                    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client < 0) {
                        return;
                    }
                    serve(client);
                    ::close(client);
                }
            });
        }
    }
    ~FakeBus() {
        ::shutdown(listener_, SHUT_RDWR);
        if (server_.joinable()) {
            server_.join();
        }
        ::close(listener_);
    }
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    std::string address() const { return "unix:path=" + path_; }

private:
    testing::TemporaryFolder folder_;
    std::string path_;
    int listener_;
    std::thread server_;
};

// Reads what the client sends up to the end of its first line (the authentication).
void readFirstLine(int client) {
    std::string received;
    char c;
    while (received.find("\r\n") == std::string::npos && ::read(client, &c, 1) == 1) {
        received += c;
    }
}

void say(int client, std::string_view text) {
    if (::write(client, text.data(), text.size()) < 0) {
        throw std::runtime_error("the fake bus cannot write");
    }
}

// Posts with the given address list.
bool postTo(const std::string& addresses) {
    testing::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", addresses);
    return LimitsChangedSignal::post();
}

TEST(LimitsChangedSignalTest, ReachesListenersOnTheSessionBusOncePerPost) {
    testing::PrivateSessionBus bus;
    testing::LimitsChangedListener listener;
    EXPECT_TRUE(LimitsChangedSignal::post());
    EXPECT_TRUE(LimitsChangedSignal::post());
    EXPECT_EQ(listener.waitFor(3, 1s), 2);
}

TEST(LimitsChangedSignalTest, InStepsOnlyASenderThatSentSignals) {
    testing::PrivateSessionBus bus;
    testing::LimitsChangedListener listener;
    {
        LimitsChangedSignal::Sender opened;
        EXPECT_TRUE(opened.open());
        EXPECT_FALSE(opened.finish()) << "nothing was sent";
    }
    {
        LimitsChangedSignal::Sender abandoned;
        EXPECT_TRUE(abandoned.open());
    }
    LimitsChangedSignal::Sender sender;
    EXPECT_TRUE(sender.open());
    EXPECT_FALSE(sender.open()) << "one connection per sender";
    EXPECT_TRUE(sender.send());
    EXPECT_FALSE(sender.send()) << "one signal per sender";
    EXPECT_TRUE(sender.finish());
    EXPECT_FALSE(sender.finish()) << "a finished sender sends nothing more";
    EXPECT_EQ(listener.waitFor(2, 1s), 1);
}

TEST(LimitsChangedSignalTest, EveryConfirmedSignalArrivesWhenSendersCloseAtOnce) {
    // Each sender closes the moment the bus answers, as the status-line process exits then; the bus
    // must have taken every signal by that time.
    testing::PrivateSessionBus bus;
    testing::LimitsChangedListener listener;
    constexpr int senders = 200;
    int confirmed = 0;
    for (int i = 0; i < senders; ++i) {
        LimitsChangedSignal::Sender sender;
        sender.open();
        confirmed += sender.send() && sender.finish() ? 1 : 0;
    }
    EXPECT_EQ(confirmed, senders);
    EXPECT_EQ(listener.waitFor(senders, 5s), senders);
    EXPECT_EQ(listener.waitFor(senders + 1, 200ms), senders);
}

TEST(LimitsChangedSignalTest, ReachesABusOnAnAbstractSocket) {
    testing::PrivateSessionBus bus("unix:abstract=/tmp/brimlow-test-" + std::to_string(::getpid()));
    ASSERT_TRUE(bus.address().starts_with("unix:abstract=")) << bus.address();
    testing::LimitsChangedListener listener;
    EXPECT_TRUE(LimitsChangedSignal::post());
    EXPECT_EQ(listener.waitFor(2, 1s), 1);
}

TEST(LimitsChangedSignalTest, TriesTheAddressesInOrderUntilOneConnects) {
    testing::PrivateSessionBus bus;
    testing::LimitsChangedListener listener;
    testing::TemporaryFolder folder;
    // A socket that is not there, transports we do not speak and one we never start, then the bus.
    EXPECT_TRUE(postTo("unix:path=" + folder.string() + "/no-bus;tcp:host=127.0.0.1,port=9;autolaunch:;" +
                       bus.address()));
    EXPECT_EQ(listener.waitFor(2, 1s), 1);
}

TEST(LimitsChangedSignalTest, WithoutAUsableAddressNothingIsSentOrStarted) {
    {
        testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EXPECT_FALSE(LimitsChangedSignal::post());
    }
    testing::TemporaryFolder folder;
    for (const std::string& addresses : {
             std::string(""),
             std::string("autolaunch:"),
             std::string("tcp:host=127.0.0.1,port=9"),
             "unix:path=" + folder.string() + "/no-bus",
             "unix:path=" + folder.string() + "/" + std::string(200, 'x'),
             "unix:abstract=brimlow-no-such-bus-" + std::to_string(::getpid()),
             std::string("unix:path="),
             std::string("unix:path=%zz"),
             std::string("nonsense"),
         }) {
        EXPECT_FALSE(postTo(addresses)) << addresses;
    }
}

TEST(LimitsChangedSignalTest, ABusThatRefusesOrHangsUpIsNoBus) {
    const std::vector<std::pair<const char*, std::function<void(int)>>> servers = {
        {"closes during authentication", readFirstLine},
        {"rejects the authentication",
         [](int client) {
             readFirstLine(client);
             say(client, "REJECTED EXTERNAL\r\n");
         }},
        {"accepts, then hangs up before answering Hello",
         [](int client) {
             readFirstLine(client);
             say(client, "OK 0123456789abcdef0123456789abcdef\r\n");
         }},
    };
    for (const auto& [what, serve] : servers) {
        FakeBus fake(serve);
        EXPECT_FALSE(postTo(fake.address())) << what;
    }
}

// Accepts the authentication, then sends signals, never the answer to Hello, without a pause until
// the client hangs up (or, so that a caller that never gives up cannot hold the test for good, for 15 s).
// The client's socket is never empty: the signals go in pieces small enough that the socket wakes the
// sender for more while much is still waiting for the client, and the socket holds as much as it may.
void chatter(int client) {
    readFirstLine(client);
    say(client, "OK 0123456789abcdef0123456789abcdef\r\n");
    const int most = 1 << 24;
    ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &most, sizeof most);
    std::string signals;
    for (std::uint32_t serial = 1; signals.size() < 16384; ++serial) {
        DBusMessage signal;
        signal.type = DBusMessage::Type::signal;
        signal.serial = serial;
        signal.path = "/org/freedesktop/DBus";
        signal.interface = "org.freedesktop.DBus";
        signal.member = "NameAcquired";
        signals += signal.encode();
    }
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end &&
           ::send(client, signals.data(), signals.size(), MSG_NOSIGNAL) > 0) {
    }
}

TEST(LimitsChangedSignalTest, ABusThatNeverAnswersDoesNotHoldUpTheCaller) {
    // Post gives up after about a second; the bound only shows that it does not hang.
    const std::vector<std::pair<const char*, std::function<void(int)>>> servers = {
        // A socket that takes connections (into its backlog) but never speaks.
        {"never speaks", nullptr},
        {"keeps sending other messages", chatter},
    };
    for (const auto& [what, serve] : servers) {
        FakeBus fake(serve);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(postTo(fake.address())) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << what;
    }
}

} // namespace
} // namespace brimlow
