#include "platform/TransientScope.h"

#include "support/ManagerStandIn.h"
#include "support/PrivateSessionBus.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

namespace brimlow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the tests with a manager ask moveInto to wait at most (TransientScope::defaultLimit is longer),
// and the bound that shows it waits no longer than that, even for a manager that never answers.
constexpr auto callLimit = 1500ms;
constexpr auto pastTheLimit = 10s;

// A process to move, as the update watcher would be.
ChildProcess sleeper() {
    return ChildProcess::spawn(SpawnOptions{"/bin/sleep", {"60"}, {}, {}});
}

// A session bus that would start a program for org.freedesktop.systemd1 when asked to, as the
// machine's session bus does (its service file runs /bin/false). The program leaves a file behind.
class ActivatingBus {
public:
    ActivatingBus() {
        std::filesystem::create_directory(folder_.path() / "services");
        std::ofstream(folder_.path() / "services" / "org.freedesktop.systemd1.service")
            << "[D-BUS Service]\nName=org.freedesktop.systemd1\nExec=/usr/bin/touch " << marker().string()
            << "\n";
        // The tests' bus configuration, with the folder of that service file.
        std::ifstream testConfiguration(BRIMLOW_TEST_BUS_CONFIG);
        std::string configuration{std::istreambuf_iterator<char>(testConfiguration), {}};
        configuration.insert(configuration.rfind("</busconfig>"),
                             "<servicedir>" + (folder_.path() / "services").string() + "</servicedir>\n");
        std::ofstream(folder_.path() / "bus.conf") << configuration;
        daemon_ = ChildProcess::spawn(SpawnOptions{"/usr/bin/dbus-daemon",
                                                   {"--config-file=" + (folder_.path() / "bus.conf").string(),
                                                    "--nofork", "--nopidfile", "--print-address=1"},
                                                   {},
                                                   {}});
        testing::OutputLines lines(*daemon_);
        const auto address = lines.next(Clock::now() + 10s);
        if (!address) {
            throw std::runtime_error("dbus-daemon gave no address");
        }
        environment_.emplace("DBUS_SESSION_BUS_ADDRESS", *address);
    }

    std::filesystem::path marker() const { return folder_.path() / "started"; }

private:
    testing::TemporaryFolder folder_;
    std::optional<ChildProcess> daemon_;
    std::optional<testing::ScopedEnvironment> environment_;
};

TEST(TransientScopeTest, UnitNamesAreEscapedAsSystemdEscapesThem) {
    // What systemd-escape prints for each.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"net.quillonworks.brimlow", "net.quillonworks.brimlow"},
        {"my-app", "my\\x2dapp"},
        {"a/b", "a-b"},
        {".hidden", "\\x2ehidden"},
        {"a b\\", "a\\x20b\\x5c"},
        {"\xc3\xa4", "\\xc3\\xa4"},
        {"a:b_c.d", "a:b_c.d"},
        {"-", "\\x2d"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(TransientScope::escapedForUnitName(text), escaped) << text;
    }
    EXPECT_EQ(TransientScope::unitName(4321), "app-net.quillonworks.brimlow-4321.scope");
}

TEST(TransientScopeTest, MovesTheProcessIntoAScopeOfItsOwnOnceTheManagerIsDone) {
    testing::PrivateSessionBus bus;
    testing::ManagerStandIn manager("done");
    ChildProcess watcher = sleeper();
    const pid_t pid = watcher.pid();

    EXPECT_TRUE(TransientScope::moveInto(pid));

    const auto call = manager.nextCall();
    ASSERT_TRUE(call);
    const std::string name = call->at("name");
    EXPECT_EQ(name, TransientScope::unitName(pid));
    // A valid scope name of the app form, unique to the process.
    EXPECT_TRUE(
        std::regex_match(name, std::regex(R"(app-[A-Za-z0-9:_.\\-]+-)" + std::to_string(pid) + R"(\.scope)")))
        << name;
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(call->at("mode"), "fail");
    EXPECT_EQ(call->at("properties").at("PIDs"), (nlohmann::json{{"signature", "au"}, {"value", {pid}}}));
    EXPECT_EQ(call->at("properties").at("Description").at("signature"), "s");
    EXPECT_EQ(call->at("auxiliary"), 0);
}

TEST(TransientScopeTest, OnlyTheManagersAnnouncementThatTheJobIsDoneCounts) {
    // Each manager takes the call; none says, in time, that the scope's job succeeded.
    for (const char* behaviour : {"failed", "other-job", "impostor", "no-job-end", "silent"}) {
        testing::PrivateSessionBus bus;
        testing::ManagerStandIn manager(behaviour);
        ChildProcess watcher = sleeper();
        const auto start = Clock::now();
        EXPECT_FALSE(TransientScope::moveInto(watcher.pid(), callLimit)) << behaviour;
        EXPECT_LT(Clock::now() - start, pastTheLimit) << behaviour << ": waited past its limit";
        EXPECT_TRUE(manager.nextCall()) << behaviour;
    }
}

TEST(TransientScopeTest, AnswersAndJobEndsFromAnyoneButTheManagerArePassedOver) {
    // Another connection answers the call before the manager does, or tells the caller alone (a
    // signal addressed to it, which no match rule holds back) that a job ended.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"impostor-reply", false},   // its own job, "done"; the manager's job fails
        {"impostor-unicast", false}, // the manager's job, "done"; the manager never ends it
        {"impostor-error", true},    // an error; the manager's job is done
    };
    for (const auto& [behaviour, moved] : cases) {
        testing::PrivateSessionBus bus;
        testing::ManagerStandIn manager(behaviour);
        ChildProcess watcher = sleeper();
        const auto start = Clock::now();
        EXPECT_EQ(TransientScope::moveInto(watcher.pid(), callLimit), moved) << behaviour;
        EXPECT_LT(Clock::now() - start, pastTheLimit) << behaviour << ": waited past its limit";
        EXPECT_TRUE(manager.nextCall()) << behaviour;
    }
}

TEST(TransientScopeTest, WithoutAManagerItGivesUpAtOnceAndStartsNothing) {
    // The limit is long: giving up must come from the bus's answer, not from the limit.
    constexpr auto limit = 60s;
    ChildProcess watcher = sleeper();
    const auto expectRefused = [&](const std::string& what) {
        const auto start = Clock::now();
        EXPECT_FALSE(TransientScope::moveInto(watcher.pid(), limit)) << what;
        EXPECT_LT(Clock::now() - start, limit / 3) << what << ": waited for the limit";
    };
    {
        testing::PrivateSessionBus bus;
        expectRefused("a bus on which no one owns the manager's name");
        testing::ManagerStandIn manager("refuse");
        expectRefused("a manager that answers with an error");
    }
    {
        ActivatingBus bus;
        expectRefused("a bus that could start a manager");
        EXPECT_FALSE(std::filesystem::exists(bus.marker())) << "the bus was made to start a manager";
    }
    testing::TemporaryFolder folder;
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(),
          std::optional<std::string>("unix:path=" + folder.string() + "/no-bus")}) {
        testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", address);
        expectRefused(address.value_or("no session bus"));
    }
}

TEST(TransientScopeTest, NamesNoProcessButTheOneGiven) {
    // To the manager, process 0 is the caller: the caller itself would be moved.
    testing::PrivateSessionBus bus;
    testing::ManagerStandIn manager("done");
    for (const pid_t pid : {0, -1}) {
        EXPECT_FALSE(TransientScope::moveInto(pid)) << pid;
    }
    EXPECT_FALSE(manager.nextCall(200ms));
}

} // namespace
} // namespace brimlow
