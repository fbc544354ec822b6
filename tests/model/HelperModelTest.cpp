// Building the model: the stored settings it reads, what it writes back, and the write rule of its
// fields.
#include "model/AppTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace brimlow::testing {
namespace {

// One row of the stored-settings table: the key to store, the raw value (nullopt means the key is
// absent) and a check that the built model read it as expected.
struct StoredSetting {
    const char* name;
    const char* key;
    std::optional<nlohmann::json> value;
    std::function<bool(const HelperModel&)> holds;
};

// Wraps bytes in the form that data-typed keys are stored in; keys read as data, such as
// codexAccounts and limitsMemory, take this form.
nlohmann::json data(const std::string& bytes) {
    return SettingsStore::encodeData(bytes);
}

// A non-empty selection, so that a correctly decoded value differs from the default Selection{}.
const CodexAccounts::Selection storedSelection{{"/codex/work"}, {"/codex/old"}};

// Each good value sits beside a wrong form of the same key, such as a number in a list, text
// instead of a list or bool, other capitals, or an unknown number. Every wrong form must read as
// if the key were absent: codexEnabled falls back to true, a period of 3 falls back to off, and
// "Used" falls back to remaining.
const std::vector<StoredSetting> storedSettings = {
    {"card order", "menuOrder", nlohmann::json{"subscription.claude-a", "subscription.codex-b"},
     [](const HelperModel& m) {
         return m.menuOrder() == std::vector<std::string>{"subscription.claude-a", "subscription.codex-b"};
     }},
    {"card order with a number", "menuOrder", nlohmann::json{"subscription.claude-a", 3},
     [](const HelperModel& m) { return m.menuOrder().empty(); }},
    {"manual folders", "claudeManualDirectories", nlohmann::json{"/work/.claude"},
     [](const HelperModel& m) {
         return m.claudeManualDirectories() == std::vector<std::string>{"/work/.claude"};
     }},
    {"manual folders as a text", "claudeManualDirectories", nlohmann::json("/work/.claude"),
     [](const HelperModel& m) { return m.claudeManualDirectories().empty(); }},
    {"names", "usageNames", nlohmann::json{{"subscription.claude-a", "회사"}},
     [](const HelperModel& m) {
         return m.usageNames() == std::map<std::string, std::string>{{"subscription.claude-a", "회사"}};
     }},
    {"names with one number", "usageNames", nlohmann::json{{"subscription.claude-a", "회사"}, {"x", 1}},
     [](const HelperModel& m) { return m.usageNames().empty(); }},
    {"paused", "claudeUsagePaused", nlohmann::json(true),
     [](const HelperModel& m) { return m.claudeUsagePaused(); }},
    {"paused as a text", "claudeUsagePaused", nlohmann::json("true"),
     [](const HelperModel& m) { return !m.claudeUsagePaused(); }},
    {"Codex selection", "codexAccounts", data(storedSelection.toJson().dump()),
     [](const HelperModel& m) { return m.codexSelection() == storedSelection; }},
    {"Codex selection that is not JSON", "codexAccounts", data("{not json"),
     [](const HelperModel& m) { return m.codexSelection() == CodexAccounts::Selection{}; }},
    {"Codex selection as plain JSON, not data", "codexAccounts", storedSelection.toJson(),
     [](const HelperModel& m) { return m.codexSelection() == CodexAccounts::Selection{}; }},
    {"memory of another shape", "limitsMemory", data(R"({"files": 3})"),
     [](const HelperModel& m) { return m.memory().files.empty(); }},
    {"history that is not JSON", "recentUsageHistory", data("]"),
     [](const HelperModel& m) { return m.recentHistory().accounts.empty(); }},
    {"Codex off", "codexEnabled", nlohmann::json(false),
     [](const HelperModel& m) { return !m.codexEnabled(); }},
    {"Codex missing", "codexEnabled", std::nullopt, [](const HelperModel& m) { return m.codexEnabled(); }},
    {"Codex as a text", "codexEnabled", nlohmann::json("false"),
     [](const HelperModel& m) { return m.codexEnabled(); }},
    {"used shown", "usageDisplay", nlohmann::json("used"),
     [](const HelperModel& m) { return m.usageDisplay() == UsageDisplay::used; }},
    {"used in capitals", "usageDisplay", nlohmann::json("Used"),
     [](const HelperModel& m) { return m.usageDisplay() == UsageDisplay::remaining; }},
    {"four hours", "recentUsagePeriod", nlohmann::json(4),
     [](const HelperModel& m) { return m.recentUsagePeriod() == RecentUsagePeriod::fourHours; }},
    {"three hours", "recentUsagePeriod", nlohmann::json(3),
     [](const HelperModel& m) { return m.recentUsagePeriod() == RecentUsagePeriod::off; }},
    {"dark", "appTheme", nlohmann::json("dark"),
     [](const HelperModel& m) { return m.appTheme() == AppTheme::dark; }},
    {"another case of dark", "appTheme", nlohmann::json("Dark"),
     [](const HelperModel& m) { return m.appTheme() == AppTheme::system; }},
    {"theme as a number", "appTheme", nlohmann::json(2),
     [](const HelperModel& m) { return m.appTheme() == AppTheme::system; }},
};

// Each row gets a fresh fixture, so no setting leaks into the next row.
TEST(HelperModelTest, ReadsEveryStoredSettingAndCountsWrongFormsAsAbsent) {
    for (const auto& setting : storedSettings) {
        SCOPED_TRACE(setting.name);
        ModelFixture fixture;
        if (setting.value) {
            fixture.defaults.setValue(setting.key, *setting.value);
        }
        // Clears the write made by setValue itself, so any write the model makes during
        // construction is caught.
        fixture.defaults.writes.clear();
        const auto model = fixture.makeModel();
        EXPECT_TRUE(setting.holds(*model));
        // Wrong forms are not repaired in storage; the raw value must survive the model's
        // construction unchanged.
        EXPECT_EQ(fixture.defaults.writes.count(setting.key), 0u) << "a stored value stays as it was";
        if (setting.value) {
            EXPECT_EQ(fixture.defaults.value(setting.key), setting.value);
        }
    }
}

// On first launch every setting takes its default. Auto-connect starts enabled, with the folder
// made with false already in the declined set.
TEST(HelperModelTest, FirstLaunchGivesTheDefaultsAndWorksOutAutoConnect) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true);
    const auto declined = fixture.claudeFolder(".claude-new", false);
    const auto model = fixture.makeModel();

    EXPECT_TRUE(model->menuOrder().empty());
    EXPECT_TRUE(model->claudeManualDirectories().empty());
    EXPECT_TRUE(model->usageNames().empty());
    EXPECT_FALSE(model->claudeUsagePaused());
    EXPECT_EQ(model->codexSelection(), CodexAccounts::Selection{});
    EXPECT_TRUE(model->codexEnabled());
    EXPECT_EQ(model->usageDisplay(), UsageDisplay::remaining);
    EXPECT_EQ(model->recentUsagePeriod(), RecentUsagePeriod::off);
    EXPECT_EQ(model->appTheme(), AppTheme::system);
    EXPECT_EQ(model->autoConnect(), (ClaudeCodeSetup::AutoConnect{true, {declined.string()}}));
    // Worked out once and stored once; the stored data decodes back to the same value the model
    // holds.
    EXPECT_EQ(fixture.defaults.writes["claudeAutoConnect"], 1);
    const auto stored = fixture.defaults.dataValue("claudeAutoConnect");
    ASSERT_TRUE(stored);
    EXPECT_EQ(ClaudeCodeSetup::AutoConnect::fromJson(nlohmann::json::parse(*stored)), model->autoConnect());
}

// A decodable stored value is kept without a write. One that does not decode is replaced: writes
// reach 2 because the log was not cleared after the test's own setData, so the model's replacement
// adds one.
TEST(HelperModelTest, KeepsAStoredAutoConnectAndReplacesOneThatDoesNotDecode) {
    ModelFixture kept;
    kept.claudeFolder(".claude", true);
    kept.storeAutoConnect(false);
    kept.defaults.writes.clear();
    EXPECT_FALSE(kept.makeModel()->autoConnect().enabled);
    EXPECT_EQ(kept.defaults.writes.count("claudeAutoConnect"), 0u);

    ModelFixture replaced;
    replaced.claudeFolder(".claude", true);
    replaced.defaults.setData("claudeAutoConnect", R"({"enabled": true})");
    EXPECT_TRUE(replaced.makeModel()->autoConnect().enabled);
    // 2 counts the test's setData plus the model's single replacement write.
    EXPECT_EQ(replaced.defaults.writes["claudeAutoConnect"], 2);
}

// Without system services, construction looks up Codex once and starts nothing: no sleepers, no
// watcher, no bus listener and no Codex polling. The login item is never read, so launchAtLogin
// stays false although the item is on.
TEST(HelperModelTest, WithoutSystemServicesConstructionRefreshesOnceAndStartsNothing) {
    ModelFixture fixture;
    fixture.loginItem.setEnabled(true);
    int lookups = 0;
    auto options = fixture.options();
    options.findCodex = [&lookups] {
        ++lookups;
        return std::optional<std::filesystem::path>("/opt/codex");
    };
    const auto model = fixture.makeModel(std::move(options));
    drainEventLoop();

    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(model->codexBinary(), std::filesystem::path("/opt/codex"));
    EXPECT_EQ(fixture.clock.sleeperCount(), 0u);
    EXPECT_FALSE(model->isWatchingLimits());
    EXPECT_FALSE(model->isListeningForLimitsChanged());
    EXPECT_EQ(fixture.loginItem.reads(), 0);
    EXPECT_FALSE(model->launchAtLogin()) << "the login item is not read";
    EXPECT_FALSE(model->pollingCodex());
}

// The two stores hold opposite pause values, which shows which store each publisher reads. With
// the cloud and phone options reset, both publishers report unavailable.
TEST(HelperModelTest, BuildsItsPublishersFromTheRightSettings) {
    ModelFixture fixture;
    fixture.standard.setBool("phoneLinkPaused", true);
    fixture.defaults.setBool("phoneLinkPaused", false);
    fixture.defaults.setBool("cloudEnabled", false);
    auto options = fixture.options();
    options.cloud.reset();
    options.phone.reset();
    const auto model = fixture.makeModel(std::move(options));

    EXPECT_TRUE(model->androidPublisher().isPaused()) << "the pause lives in the standard settings";
    EXPECT_EQ(model->androidPublisher().state(), PhoneLinkPublisher::State::unavailable());
    EXPECT_FALSE(model->iPhonePublisher().isEnabled()) << "the iPhone switch lives in the model's settings";
    EXPECT_EQ(model->iPhonePublisher().state(), CloudPublisher::State::unavailable());
}

// Setting a value equal to the current one still writes it once but emits no change signal. A
// different display emits once and recomputes the title without publishing.
TEST(HelperModelTest, WritingAnEqualValueStoresItAgainWithoutTellingObservers) {
    ModelFixture fixture;
    const auto model = fixture.makeModel();
    SignalCounter displayChanges(model.get(), &HelperModel::usageDisplayChanged);
    SignalCounter publishes(&model->iPhonePublisher(), &CloudPublisher::latestChanged);
    fixture.defaults.writes.clear();

    model->setUsageDisplay(UsageDisplay::remaining);
    EXPECT_EQ(displayChanges.count, 0);
    EXPECT_EQ(fixture.defaults.writes["usageDisplay"], 1);
    EXPECT_EQ(fixture.defaults.stringValue("usageDisplay"), "remaining");

    model->setUsageDisplay(UsageDisplay::used);
    EXPECT_EQ(displayChanges.count, 1);
    EXPECT_EQ(fixture.defaults.stringValue("usageDisplay"), "used");
    EXPECT_EQ(publishes.count, 0) << "a new display recomputes the title without publishing";

    model->setMenuOrder({});
    model->setAppTheme(AppTheme::system);
    // Each setter writes its key even when given the default; the six-hour period is stored as the
    // number 6.
    model->setRecentUsagePeriod(RecentUsagePeriod::sixHours);
    model->setClaudeUsagePaused(false);
    model->setClaudeManualDirectories({});
    EXPECT_EQ(fixture.defaults.writes["menuOrder"], 1);
    EXPECT_EQ(fixture.defaults.writes["appTheme"], 1);
    EXPECT_EQ(fixture.defaults.integerValue("recentUsagePeriod"), 6);
    EXPECT_EQ(fixture.defaults.boolValue("claudeUsagePaused"), false);
    EXPECT_EQ(fixture.defaults.writes["claudeManualDirectories"], 1);
}

// Codex is already off, so switching it off again emits nothing and leaves the connection revision
// at 0. It still stores the value, clears the readings, account statuses and status, and reloads
// once.
TEST(HelperModelTest, SwitchingCodexOffAgainClearsTheReadingsAndReloads) {
    ModelFixture fixture;
    fixture.defaults.setBool("codexEnabled", false);
    const auto model = fixture.makeModel();
    model->setReceivedCodexEntry("work", CodexPoller::Reading{});
    model->setCodexAccountStatus("/codex/work", "12:00에 받음");
    model->setCodexStatus("상태");
    SignalCounter publishes(&model->iPhonePublisher(), &CloudPublisher::latestChanged);
    SignalCounter switches(model.get(), &HelperModel::codexEnabledChanged);
    fixture.defaults.writes.clear();

    model->setCodexEnabled(false);
    EXPECT_EQ(switches.count, 0);
    EXPECT_EQ(model->codexConnectionRevision(), 0);
    EXPECT_EQ(fixture.defaults.writes["codexEnabled"], 1);
    EXPECT_TRUE(model->receivedCodex().empty());
    EXPECT_TRUE(model->codexAccountStatuses().empty());
    EXPECT_EQ(model->codexStatus(), std::nullopt);
    EXPECT_EQ(publishes.count, 1) << "the limits were reloaded";

    // Switching it on does change the state and raises the connection revision to 1.
    model->setCodexEnabled(true);
    EXPECT_EQ(model->codexConnectionRevision(), 1);
    EXPECT_EQ(fixture.defaults.boolValue("codexEnabled"), true);
}

// During a removal, turning Codex on is undone at once: observers see true and then false, storage
// stays false and the revision still rises to 1. The readings are cleared and one reload
// publishes.
TEST(HelperModelTest, CodexCannotBeSwitchedOnDuringARemoval) {
    ModelFixture fixture;
    fixture.defaults.setBool("codexEnabled", false);
    const auto model = fixture.makeModel();
    model->setIsRemoving(true);
    model->setReceivedCodexEntry("work", CodexPoller::Reading{});
    std::vector<bool> seen;
    QObject::connect(model.get(), &HelperModel::codexEnabledChanged,
                     [&] { seen.push_back(model->codexEnabled()); });
    SignalCounter publishes(&model->iPhonePublisher(), &CloudPublisher::latestChanged);

    model->setCodexEnabled(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(model->codexEnabled());
    EXPECT_EQ(fixture.defaults.boolValue("codexEnabled"), false);
    EXPECT_EQ(model->codexConnectionRevision(), 1);
    EXPECT_TRUE(model->receivedCodex().empty());
    EXPECT_EQ(publishes.count, 1);

    // Already on when the removal began: switching it on again does nothing at all.
    ModelFixture onFixture;
    const auto on = onFixture.makeModel();
    on->setIsRemoving(true);
    onFixture.defaults.writes.clear();
    // Codex was already on, so nothing happens: no write and no revision change.
    on->setCodexEnabled(true);
    EXPECT_TRUE(on->codexEnabled());
    EXPECT_EQ(on->codexConnectionRevision(), 0);
    EXPECT_EQ(onFixture.defaults.writes.count("codexEnabled"), 0u);
}

} // namespace
} // namespace brimlow::testing
