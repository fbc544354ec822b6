#include "ActionWorld.h"
#include "connectors/ClaudeCodeSetupAutoConnect.h"
#include "phone/PublisherTestSupport.h"
#include "phone/keys/SharedKey.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using ClaudeCodeSetup::State;

const std::string header = "일부를 해제하지 못했어요. 다시 눌러 주세요.";
const std::string networkFailure = "The request failed on the network";
const std::string installedCommand = ClaudeCodeSetup::statuslineCommand(installedBrimlow, std::nullopt);

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    result.push_back(text.substr(start));
    return result;
}

// The settings.json of the folder is a link to a file whose name leaves no room for the temporary
// file an atomic write puts beside it: it reads fine and cannot be written, even by the superuser.
void makeSettingsUnwritable(const fs::path& folder, const nlohmann::json& settings) {
    const fs::path target = folder.parent_path() / std::string(250, 's');
    writeText(target, settings.dump());
    fs::create_symlink(target, folder / "settings.json");
}

TEST(HelperModelRemovalTest, WithNothingConnectedEverythingIsRemoved) {
    ActionWorld world;
    HelperModel& model = world.build();
    model.setFailure("earlier");
    std::vector<bool> removingSeen;
    QObject::connect(&model, &HelperModel::isRemovingChanged,
                     [&] { removingSeen.push_back(model.isRemoving()); });

    awaitTask(model.removeEverything());

    EXPECT_EQ(removingSeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(model.failure(), std::nullopt);
    EXPECT_TRUE(model.removedEverything());
    EXPECT_TRUE(model.claudeUsagePaused());
    EXPECT_EQ(world.defaults.boolValue("claudeUsagePaused"), true);
    EXPECT_FALSE(model.codexEnabled());
    EXPECT_EQ(world.defaults.boolValue("codexEnabled"), false);
    EXPECT_FALSE(model.autoConnect().enabled);
    EXPECT_FALSE(model.iPhonePublisher().isEnabled());
    EXPECT_TRUE(model.androidPublisher().isPaused());
    // The login item was off: it is left alone.
    EXPECT_TRUE(world.loginItem.calls().empty());
}

// Registered folders and those needing repair or holding the old helper are restored; another tool's
// folder is not touched; the folder that cannot be written is the one report line before the phone's.
TEST(HelperModelRemovalTest, OneFolderThatCannotBeRestoredIsReportedBeforeThePhoneLines) {
    ActionWorld world;
    const fs::path good = world.claudeFolder("good");
    writeSettingsJSON(good, statusLineSettings(installedCommand));
    const fs::path repair = world.claudeFolder("repair");
    writeSettingsJSON(repair, statusLineSettings("'/gone/brimlow' --statusline"));
    const fs::path stuck = world.claudeFolder("stuck");
    makeSettingsUnwritable(stuck, statusLineSettings(installedCommand));
    const fs::path other = world.claudeFolder("other");
    writeSettingsJSON(other, statusLineSettings("othertool --line"));
    const std::string otherSettings = readText(other / "settings.json");
    world.phoneKeys.replace(SymmetricKey::random());
    world.database->failNextFetch(CloudError(CloudError::Code::networkFailure));
    // Automatic connection would repair the folder before the removal gets to it.
    world.defaults.setData("claudeAutoConnect", ClaudeCodeSetup::AutoConnect{}.toJson().dump());
    HelperModel& model = world.build();
    model.setAccounts(world.discoverClaude());
    ASSERT_EQ(world.claudeAccount(good).state, State::registered);
    ASSERT_EQ(world.claudeAccount(repair).state, State::needsRepair);
    ASSERT_EQ(world.claudeAccount(stuck).state, State::registered);
    ASSERT_EQ(world.claudeAccount(other).state, State::notRegistered);

    awaitTask(model.removeEverything());

    ASSERT_TRUE(model.failure());
    const auto report = lines(*model.failure());
    ASSERT_EQ(report.size(), 3u) << *model.failure();
    EXPECT_EQ(report[0], header);
    EXPECT_EQ(report[1].rfind("stuck: ", 0), 0u) << report[1];
    EXPECT_GT(report[1].size(), std::string("stuck: ").size());
    EXPECT_EQ(report[2], "안드로이드로 보낸 값: " + networkFailure);
    EXPECT_FALSE(model.removedEverything());
    EXPECT_FALSE(model.isRemoving());

    EXPECT_EQ(ActionWorld::statusLineCommand(good), "");
    EXPECT_EQ(ActionWorld::statusLineCommand(repair), "");
    EXPECT_EQ(ActionWorld::statusLineCommand(stuck), installedCommand);
    EXPECT_EQ(readText(other / "settings.json"), otherSettings);
    std::set<std::string> declined;
    for (const fs::path& folder : {good, repair, stuck, other}) {
        declined.insert(folder.string());
    }
    EXPECT_EQ(model.autoConnect(), (ClaudeCodeSetup::AutoConnect{false, declined}));
    EXPECT_EQ(world.storedJson("claudeAutoConnect"), model.autoConnect().toJson());
    EXPECT_TRUE(model.autoConnectFailed().empty());
}

// The two phone records are cleared side by side; whichever answers first, the iPhone line comes first.
// Meanwhile the removal is under way: a second one changes nothing and iPhone publishing stays off.
TEST(HelperModelRemovalTest, ThePhoneLinesComeInAFixedOrderWhileTheRemovalHoldsOff) {
    ActionWorld world;
    SharedKey::loadOrCreate(world.secrets);
    world.phoneKeys.replace(SymmetricKey::random());
    world.database->failNextFetch(CloudError(CloudError::Code::networkFailure));
    world.database->failNextFetch(CloudError(CloudError::Code::networkFailure));
    world.database->setLatency(std::chrono::milliseconds(50));
    HelperModel& model = world.build();
    model.setRemovedEverything(true);

    auto removal = track(model.removeEverything());
    ASSERT_FALSE(removal->done);
    EXPECT_TRUE(model.isRemoving());
    model.setFailure("shown meanwhile");
    auto second = track(model.removeEverything());
    EXPECT_TRUE(second->done);
    EXPECT_EQ(model.failure(), "shown meanwhile");
    auto cloudOn = track(model.setCloudEnabled(true));
    EXPECT_TRUE(cloudOn->done);
    EXPECT_FALSE(model.iPhonePublisher().isEnabled());
    model.setCodexEnabled(true);
    EXPECT_FALSE(model.codexEnabled());

    waitUntilDone(removal);
    EXPECT_EQ(model.failure(), header + "\niPhone으로 보낸 값: " + networkFailure +
                                   "\n안드로이드로 보낸 값: " + networkFailure);
    // An earlier full removal stays recorded until something is connected again.
    EXPECT_TRUE(model.removedEverything());
    EXPECT_FALSE(model.isRemoving());
}

TEST(HelperModelRemovalTest, TheLoginItemIsSwitchedOffOnlyWhenItIsOn) {
    for (const bool on : {false, true}) {
        ActionWorld world;
        world.loginItem.setEnabled(on);
        HelperModel& model = world.build();
        model.setLaunchAtLoginField(on);
        const std::vector<bool> before = world.loginItem.calls();
        awaitTask(model.removeEverything());
        std::vector<bool> expected = before;
        if (on) {
            expected.push_back(false);
        }
        EXPECT_EQ(world.loginItem.calls(), expected) << on;
        EXPECT_FALSE(world.loginItem.isEnabled());
        EXPECT_TRUE(model.removedEverything());
        EXPECT_EQ(model.failure(), std::nullopt);
    }
}

// A login item that cannot be switched off is a part that was not undone: its own report line, and the
// removal is not complete.
TEST(HelperModelRemovalTest, ALoginItemThatStaysOnIsReportedAndTheRemovalIsNotComplete) {
    ActionWorld world;
    world.loginItem.setEnabled(true);
    world.loginItem.failWith("자동 시작 파일을 지우지 못했어요");
    HelperModel& model = world.build();
    model.setLaunchAtLoginField(true);
    awaitTask(model.removeEverything());
    EXPECT_EQ(model.failure(), header + "\n로그인할 때 열기: 자동 시작 파일을 지우지 못했어요");
    EXPECT_FALSE(model.removedEverything());
    EXPECT_TRUE(world.loginItem.isEnabled());
    EXPECT_FALSE(model.isRemoving());
}

TEST(HelperModelRemovalTest, SwitchingTheLoginItemReportsAFailure) {
    ActionWorld world;
    HelperModel& model = world.build();
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(world.loginItem.isEnabled());
    EXPECT_EQ(model.failure(), std::nullopt);

    world.loginItem.failWith("autostart: Read-only file system");
    model.setLaunchAtLogin(false);
    EXPECT_EQ(model.failure(), "로그인할 때 열기를 바꾸지 못했어요: autostart: Read-only file system");
    EXPECT_TRUE(world.loginItem.isEnabled());
    // The switch does not look at a removal under way.
    model.setIsRemoving(true);
    world.loginItem.failWith(std::nullopt);
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(world.loginItem.isEnabled());
}

// The switch shows what the refresh reads back from the login item, also after a failed switch.
TEST(HelperModelRemovalTest, TheLoginSwitchFollowsTheStatusReadBack) {
    // The model's system services listen on the session bus: the test's own.
    PrivateSessionBus bus;
    ActionWorld world;
    world.systemServices = true;
    world.loginItem.failWith("autostart: Read-only file system");
    HelperModel& model = world.build();
    model.setLaunchAtLogin(true);
    EXPECT_EQ(model.failure(), "로그인할 때 열기를 바꾸지 못했어요: autostart: Read-only file system");
    EXPECT_FALSE(model.launchAtLogin());

    world.loginItem.failWith(std::nullopt);
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(model.launchAtLogin());

    // The removal switches it off because the refresh saw it on.
    awaitTask(model.removeEverything());
    EXPECT_FALSE(world.loginItem.isEnabled());
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_TRUE(model.removedEverything());
}

TEST(HelperModelRemovalTest, TheIPhoneSwitch) {
    ActionWorld world;
    world.defaults.setBool("cloudEnabled", false);
    SharedKey::loadOrCreate(world.secrets);
    HelperModel& model = world.build();

    awaitTask(model.setCloudEnabled(true));
    EXPECT_TRUE(model.iPhonePublisher().isEnabled());

    world.database->failNextFetch(CloudError(CloudError::Code::networkFailure));
    awaitTask(model.setCloudEnabled(false));
    EXPECT_FALSE(model.iPhonePublisher().isEnabled());
    EXPECT_EQ(model.failure(), "iPhone으로 보낸 값을 지우지 못했어요: " + networkFailure);

    // Switching off still works while a removal runs.
    awaitTask(model.setCloudEnabled(true));
    model.setFailure(std::nullopt);
    model.setIsRemoving(true);
    awaitTask(model.setCloudEnabled(false));
    EXPECT_FALSE(model.iPhonePublisher().isEnabled());
    EXPECT_EQ(model.failure(), std::nullopt);
}

} // namespace
} // namespace brimlow::testing
