/*
 * Checks FileSettingsStore, which keeps typed values in one JSON file under the config folder, and
 * MemorySettingsStore. Each test gets its own temporary home, so every store built in it opens the
 * same default path. The tests cover typed reads, the file's private mode, broken or missing files
 * reading as empty, writes keeping keys set by other stores, and failed writes throwing while the
 * value stays in memory.
 */
#include "platform/SettingsStore.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace brimlow {
namespace {

TEST(SettingsStoreTest, ValuesKeepTheirTypes) {
    testing::TemporaryHome home;
    {
        FileSettingsStore store;
        store.setBool("flag", true);
        store.setInteger("count", 2);
        store.setString("text", "2");
        // The length is passed so the string keeps its NUL and the invalid byte after it.
        store.setData("blob", std::string("{\"a\":1}\0\xff", 9));
    }
    FileSettingsStore store;
    EXPECT_EQ(store.boolValue("flag"), true);
    EXPECT_EQ(store.integerValue("count"), 2);
    // Typed getters return nothing for a value of another type rather than converting: the integer
    // 2 is not the string "2".
    EXPECT_EQ(store.stringValue("count"), std::nullopt);
    EXPECT_EQ(store.stringValue("text"), "2");
    EXPECT_EQ(store.integerValue("text"), std::nullopt);
    EXPECT_EQ(store.boolValue("count"), std::nullopt);
    EXPECT_EQ(store.dataValue("blob"), std::string("{\"a\":1}\0\xff", 9));
    EXPECT_EQ(store.stringValue("blob"), std::nullopt);
    EXPECT_EQ(store.dataValue("text"), std::nullopt);
}

TEST(SettingsStoreTest, FileIsPrivateAndLivesUnderTheConfigFolder) {
    testing::TemporaryHome home;
    FileSettingsStore store;
    store.setBool("setupDone", true);
    EXPECT_EQ(store.path(), home.config() + "/brimlow/defaults.json");
    struct stat info {};
    ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // After removing the only key, a fresh store must find it gone.
    store.removeValue("setupDone");
    EXPECT_EQ(FileSettingsStore().value("setupDone"), std::nullopt);
    // No temporary files are left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.config() + "/brimlow"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SettingsStoreTest, MissingOrBrokenFileReadsAsEmptyAndIsRepairedByAWrite) {
    testing::TemporaryHome home;
    EXPECT_EQ(FileSettingsStore().value("usageDisplay"), std::nullopt);
    std::filesystem::create_directories(home.config() + "/brimlow");
    // Unparsable text, a top-level array and an empty file all read as no settings; a write then
    // makes the file readable again.
    for (const char* broken : {"{not json", "[1,2]", ""}) {
        std::ofstream(home.config() + "/brimlow/defaults.json") << broken;
        FileSettingsStore store;
        EXPECT_EQ(store.value("usageDisplay"), std::nullopt) << broken;
        store.setString("usageDisplay", "used");
        EXPECT_EQ(FileSettingsStore().stringValue("usageDisplay"), "used");
    }
}

TEST(SettingsStoreTest, WritesKeepKeysWrittenByAnotherStore) {
    testing::TemporaryHome home;
    // Both stores exist before either writes, so the second's write must merge with what the first
    // wrote, not with what it saw when built.
    FileSettingsStore first;
    FileSettingsStore second;
    first.setBool("a", true);
    second.setBool("b", false);
    FileSettingsStore reader;
    EXPECT_EQ(reader.boolValue("a"), true);
    EXPECT_EQ(reader.boolValue("b"), false);
}

TEST(SettingsStoreTest, FallsBackToDotConfigUnderHome) {
    testing::TemporaryFolder folder;
    // Unsetting XDG_CONFIG_HOME makes the default path fall back to HOME/.config.
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    testing::ScopedEnvironment home("HOME", folder.string());
    EXPECT_EQ(FileSettingsStore::defaultPath(), folder.string() + "/.config/brimlow/defaults.json");
}

TEST(SettingsStoreTest, UnwritableFolderThrowsButKeepsTheValueInMemory) {
    testing::TemporaryHome home;
    // A plain file where the settings folder belongs: no one, root included, can write under it.
    std::filesystem::create_directories(home.config());
    std::ofstream(home.config() + "/brimlow") << "";
    FileSettingsStore store;
    EXPECT_THROW(store.setBool("x", true), std::system_error);
    EXPECT_EQ(store.boolValue("x"), true);
}

TEST(SettingsStoreTest, TextThatIsNotUtf8ThrowsTheStoresErrorAndLeavesTheFile) {
    testing::TemporaryHome home;
    FileSettingsStore store;
    store.setBool("a", true);
    // Invalid UTF-8 in a string value or an object key throws system_error; the file keeps a and
    // gains no path.
    EXPECT_THROW(store.setString("path", "/home/\xff"), std::system_error);
    EXPECT_THROW(store.setValue("names", nlohmann::json{{"\xfe", "x"}}), std::system_error);
    FileSettingsStore reader;
    EXPECT_EQ(reader.boolValue("a"), true);
    EXPECT_EQ(reader.value("path"), std::nullopt);
    // Later writes go through.
    store.setBool("b", false);
    EXPECT_EQ(FileSettingsStore().boolValue("b"), false);
}

TEST(SettingsStoreTest, MemoryStoreHoldsTypedValues) {
    MemorySettingsStore store;
    // 1.5 is held as a double, so reading it as an integer gives nothing rather than 1.
    store.setValue("n", 1.5);
    EXPECT_EQ(store.doubleValue("n"), 1.5);
    EXPECT_EQ(store.integerValue("n"), std::nullopt);
    store.removeValue("n");
    EXPECT_EQ(store.value("n"), std::nullopt);
}

} // namespace
} // namespace brimlow
