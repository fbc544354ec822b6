/*
 * Checks the typed setting keys against the files a FileSettingsStore reads. Each key's name must
 * match the spelling in files already on disk. Each key's read returns the stored value when its
 * JSON type fits and the key's default otherwise, using a store opened on a file the test writes.
 */
#include "platform/SettingsKeys.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace brimlow {
namespace {

// Settings files written by earlier versions hold these names; a renamed key would lose the user's
// settings silently.
TEST(SettingsKeysTest, NamesAreTheOnesStoredFilesHold) {
    // Each pair holds the key's name as code uses it and the spelling stored files hold;
    // EXPECT_STREQ compares the text, not the pointers.
    const std::vector<std::pair<const char*, const char*>> names{
        {settingKeys::setupDone.key, "setupDone"},
        {settingKeys::claudeUsagePaused.key, "claudeUsagePaused"},
        {settingKeys::claudeManualDirectories.key, "claudeManualDirectories"},
        {settingKeys::claudeAutoConnect.key, "claudeAutoConnect"},
        {settingKeys::codexAccounts.key, "codexAccounts"},
        {settingKeys::codexEnabled.key, "codexEnabled"},
        {settingKeys::menuOrder.key, "menuOrder"},
        {settingKeys::usageNames.key, "usageNames"},
        {settingKeys::usageDisplay.key, "usageDisplay"},
        {settingKeys::recentUsagePeriod.key, "recentUsagePeriod"},
        {settingKeys::appTheme.key, "appTheme"},
        {settingKeys::limitsMemory.key, "limitsMemory"},
        {settingKeys::recentUsageHistory.key, "recentUsageHistory"},
        {settingKeys::cloudEnabled.key, "cloudEnabled"},
        {settingKeys::macID.key, "macID"},
        {settingKeys::phoneLinkPaused.key, "phoneLinkPaused"},
        {settingKeys::updateAutomaticChecks.key, "updateAutomaticChecks"},
        {settingKeys::updateAutomaticDownloads.key, "updateAutomaticDownloads"},
    };
    for (const auto& [key, stored] : names) {
        EXPECT_STREQ(key, stored);
    }
}

class SettingsKeysFileTest : public ::testing::Test {
protected:
    // A settings file as another version left it.
    FileSettingsStore storeHolding(const std::string& json) {
        // The file sits directly in the temporary home and the store is given that path, so the
        // default config location plays no part.
        const auto path = std::filesystem::path(home_.path()) / "defaults.json";
        std::ofstream(path) << json;
        return FileSettingsStore(path.string());
    }

    testing::TemporaryHome home_;
};

TEST_F(SettingsKeysFileTest, StoredValuesOfTheirTypeAreRead) {
    // One value of each kind the keys hold: boolean, integer, string, list of strings and map of
    // strings.
    const auto store = storeHolding(R"({"codexEnabled": false, "recentUsagePeriod": 4, "appTheme": "dark",
        "menuOrder": ["b", "a"], "usageNames": {"k": "Work"}})");
    EXPECT_FALSE(settingKeys::codexEnabled.read(store));
    EXPECT_EQ(settingKeys::recentUsagePeriod.read(store), 4);
    EXPECT_EQ(settingKeys::appTheme.read(store), "dark");
    EXPECT_EQ(settingKeys::menuOrder.read(store), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(settingKeys::usageNames.read(store), (std::map<std::string, std::string>{{"k", "Work"}}));
}

TEST_F(SettingsKeysFileTest, MissingOrMistypedValuesReadAsTheDefaults) {
    // An empty object and a file of wrong types must both give the defaults; a list or map with a
    // single wrong element is rejected whole rather than filtered.
    for (const std::string& json :
         {std::string("{}"), std::string(R"({"codexEnabled": "no", "recentUsagePeriod": "4",
                                       "appTheme": 1, "menuOrder": ["a", 2], "usageNames": {"k": "a", "j": 3},
                                       "claudeManualDirectories": "/x", "limitsMemory": "plain text"})")}) {
        SCOPED_TRACE(json);
        const auto store = storeHolding(json);
        // codexEnabled defaults to true, so the stored string "no" must not read as false.
        EXPECT_TRUE(settingKeys::codexEnabled.read(store));
        EXPECT_EQ(settingKeys::recentUsagePeriod.read(store), 0);
        EXPECT_EQ(settingKeys::appTheme.read(store), "system");
        EXPECT_TRUE(settingKeys::menuOrder.read(store).empty());
        EXPECT_TRUE(settingKeys::usageNames.read(store).empty());
        EXPECT_TRUE(settingKeys::claudeManualDirectories.read(store).empty());
        EXPECT_EQ(settingKeys::limitsMemory.read(store), std::nullopt);
    }
}

} // namespace
} // namespace brimlow
