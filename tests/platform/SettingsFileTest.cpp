/*
 * Exercises the JSON settings file that FileSettingsStore reads and writes under the temporary
 * home's config folder. A damaged file reads as empty and is copied aside once, on the first
 * write. An unreadable one (a named pipe, a file past the size limit, a file without permission)
 * makes writes throw and is left as it was. A symbolic link is followed, so its target is replaced
 * and the link kept. Further tests check that data values come last in the written text and that
 * readSettingsMember finds one key without parsing the whole file.
 */
#include "platform/SettingsFile.h"
#include "platform/SettingsMemberReader.h"
#include "platform/SettingsStore.h"
#include "support/CapturedLog.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace brimlow {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so damaged bytes, such as an invalid UTF-8 byte, come back unchanged for
// comparison.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the settings folder first, since tests remove it between cases, and writes the bytes
// exactly, with no newline added.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The files beside the settings file whose names begin with "defaults.json.damaged-".
std::vector<fs::path> keptAside(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("defaults.json.damaged-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Each test gets a fresh temporary home, so a default-built FileSettingsStore opens the path below
// it.
class SettingsFileTest : public ::testing::Test {
protected:
    testing::TemporaryHome home;
    fs::path folder = fs::path(home.config()) / "brimlow";
    fs::path path = folder / "defaults.json";
    // What a user has after some weeks: a finished setup, an order, names, a paused provider.
    std::string settings = R"({"claudeUsagePaused": true, "menuOrder": ["subscription.claude-work"],
        "setupDone": true, "usageDisplay": "used", "usageNames": {"subscription.claude-work": "회사"}})";
};

TEST_F(SettingsFileTest, DamagedFileIsKeptAsideOnceBeforeTheFirstWrite) {
    // Three files just short of valid JSON: a cut-off end, a comma before the closing brace, and
    // one invalid UTF-8 byte inside an otherwise well-formed string.
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"one byte cut off its end", settings.substr(0, settings.size() - 1)},
        {"a trailing comma", settings.substr(0, settings.size() - 1) + ",}"},
        {"one bad UTF-8 byte",
         R"({"setupDone": true, "usageNames": {"a": "회)" + std::string("\xff") + R"("}})"},
    };
    for (const auto& [what, bytes] : damages) {
        // Removing the whole folder also removes the copy set aside in the previous round, so the
        // count of one below holds for each damage.
        fs::remove_all(folder);
        writeText(path, bytes);
        testing::CapturedLog log;
        FileSettingsStore store;
        EXPECT_EQ(store.value("setupDone"), std::nullopt) << what; // runs on defaults, no guessing
        EXPECT_TRUE(keptAside(folder).empty()) << what;            // reading alone touches nothing

        // Two writes in a row: only the first may set the damaged file aside, which the count of
        // exactly one checks.
        store.setBool("claudeUsagePaused", false);
        store.setString("appTheme", "dark");
        const auto aside = keptAside(folder);
        ASSERT_EQ(aside.size(), 1u) << what;
        EXPECT_EQ(contentsOf(aside[0]), bytes) << what;
        // The copy still holds the user's settings, so it must be owner read and write only
        // (0600).
        struct stat info {};
        ASSERT_EQ(::stat(aside[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << what;
        // Exactly one error line in the setup category, naming the copy's path.
        EXPECT_EQ(log.lines("setup", Log::Level::error).size(), 1u) << what;
        EXPECT_NE(log.lines("setup", Log::Level::error).at(0).find(aside[0].string()), std::string::npos);
        // A fresh store reads both written values back, so the write replaced the damaged text
        // with valid JSON.
        FileSettingsStore reader;
        EXPECT_EQ(reader.boolValue("claudeUsagePaused"), false) << what;
        EXPECT_EQ(reader.stringValue("appTheme"), "dark") << what;
    }
}

TEST_F(SettingsFileTest, UnreadableFileIsNeverWrittenOver) {
    // Root reads files of any mode; a named pipe and a file over the size limit are unreadable to all.
    writeText(path, "");
    // Written and removed only so that the folder exists before the pipe is made at the file's
    // path.
    fs::remove(path);
    // A named pipe in the file's place must make the write throw and must itself survive.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    {
        FileSettingsStore store;
        EXPECT_THROW(store.setBool("setupDone", true), SettingsFile::Unreadable);
        EXPECT_EQ(store.boolValue("setupDone"), true); // kept in memory
        EXPECT_TRUE(fs::is_fifo(path));
    }
    fs::remove(path);
    {
        std::ofstream(path) << settings;
        // Extending to sizeLimit + 1 pads the valid settings with zero bytes; the checks below
        // show the store neither reads it nor changes its size or text.
        fs::resize_file(path, SettingsFile::sizeLimit + 1);
        EXPECT_EQ(SettingsFile::read(path).state, SettingsFile::State::unreadable);
        FileSettingsStore store;
        EXPECT_EQ(store.value("setupDone"), std::nullopt);
        EXPECT_THROW(store.setBool("setupDone", false), SettingsFile::Unreadable);
        EXPECT_EQ(fs::file_size(path), SettingsFile::sizeLimit + 1);
        EXPECT_EQ(contentsOf(path).substr(0, settings.size()), settings);
    }
    if (::geteuid() != 0) {
        fs::remove(path);
        writeText(path, settings);
        fs::permissions(path, fs::perms::none);
        FileSettingsStore store;
        EXPECT_THROW(store.setBool("setupDone", false), SettingsFile::Unreadable);
        // Permission is restored to owner read so the test can read the file back.
        fs::permissions(path, fs::perms::owner_read);
        EXPECT_EQ(contentsOf(path), settings);
    }
    // None of the unreadable cases may produce a copy aside, unlike the damaged ones.
    EXPECT_TRUE(keptAside(folder).empty());
}

TEST_F(SettingsFileTest, LinkedFileStaysALinkAndItsTargetIsReplaced) {
    const fs::path dotfiles = home.path() / "dotfiles";
    // Once with the link's target present and once dangling; in both the write must land at the
    // target, not replace the link.
    for (const bool dangling : {false, true}) {
        fs::remove_all(folder);
        fs::remove_all(dotfiles);
        fs::create_directories(folder);
        fs::create_directories(dotfiles);
        if (!dangling) {
            writeText(dotfiles / "defaults.json", settings);
        }
        // A relative target, resolved two folders up from the settings folder.
        fs::create_symlink("../../dotfiles/defaults.json", path);

        FileSettingsStore store;
        // A dangling link reads as no file, so setupDone is absent.
        EXPECT_EQ(store.boolValue("setupDone"), dangling ? std::nullopt : std::optional<bool>(true));
        store.setString("appTheme", "light");
        EXPECT_TRUE(fs::is_symlink(path)) << dangling;
        EXPECT_EQ(fs::read_symlink(path), "../../dotfiles/defaults.json");
        // setupDone survives from the target when it existed, so the write merged into the file
        // read through the link.
        const auto written = nlohmann::json::parse(contentsOf(dotfiles / "defaults.json"));
        EXPECT_EQ(written["appTheme"], "light");
        EXPECT_EQ(written.contains("setupDone"), !dangling);
        struct stat info {};
        ASSERT_EQ(::stat((dotfiles / "defaults.json").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // The replacement was made at the target: nothing is left in the settings folder but the link.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

TEST_F(SettingsFileTest, DataValuesAreWrittenAfterEveryOtherSetting) {
    FileSettingsStore store;
    // Data values set first, one of them large, must still appear after the plain settings in the
    // text.
    store.setData("recentUsageHistory", std::string(5000, 'h'));
    store.setData("claudeAutoConnect", "{}");
    store.setString("usageDisplay", "used");
    store.setBool("appTheme", false);
    const std::string text = contentsOf(path);
    // Plain settings come first in key order (appTheme before usageDisplay), then data values,
    // also in key order.
    EXPECT_LT(text.find("\"appTheme\""), text.find("\"usageDisplay\""));
    EXPECT_LT(text.find("\"usageDisplay\""), text.find("\"claudeAutoConnect\""));
    EXPECT_LT(text.find("\"claudeAutoConnect\""), text.find("\"recentUsageHistory\""));
    // Still the same JSON, and written as the whole object's pretty form would be.
    const auto parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed.size(), 4u);
    const auto nested = nlohmann::json::parse(R"({"a": {"b": [1, 2]}, "c": {"$data": "x"}, "d": 1})");
    // SettingsFile::text must round-trip nested objects, including a data-shaped object inside
    // another object.
    EXPECT_EQ(nlohmann::json::parse(SettingsFile::text(nested)), nested);
    // With no data values the text equals a two-space-indented dump plus a trailing newline.
    EXPECT_EQ(SettingsFile::text(nlohmann::json::parse(R"({"a": {"b": [1, 2]}})")),
              nlohmann::json::parse(R"({"a": {"b": [1, 2]}})").dump(2) + "\n");
    // An empty object is written as braces on one line.
    EXPECT_EQ(SettingsFile::text(nlohmann::json::object()), "{}\n");
}

TEST_F(SettingsFileTest, OneSettingIsReadWithoutTheRest) {
    // A data value in its stored form: an object holding only the $data key.
    const std::string data = R"({"$data": "aGVsbG8="})";
    // Everything after the sought point is invalid, so a case finds its value only if the reader
    // stops before the damage.
    const std::string damage = "\xff not JSON from here on";
    struct Case {
        const char* what;
        std::string text;
        std::optional<nlohmann::json> found;
    };
    // The cases show where the reader may stop: at the key itself, at a key sorting after it, or
    // at a data value that breaks key order; a fully key-ordered file from an earlier version is
    // read through its data values.
    const std::vector<Case> cases = {
        {"written by this version, before the data",
         R"({"setupDone": true, "usageDisplay": "used", "claudeAutoConnect": )" + data + "," + damage,
         "used"},
        {"absent: the data follows settings out of key order",
         R"({"setupDone": true, "claudeAutoConnect": )" + data + "," + damage, std::nullopt},
        {"absent: a later key in key order", R"({"appTheme": "dark", "usageNames": {}, )" + damage,
         std::nullopt},
        {"key-ordered file of an earlier version",
         R"({"claudeAutoConnect": )" + data + R"(, "limitsMemory": )" + data + R"(, "usageDisplay": "used"})",
         "used"},
        {"a value that is an object", R"({"usageDisplay": {"a": [1, {"b": null}]}, )" + damage,
         nlohmann::json{{"a", {1, {{"b", nullptr}}}}}},
        {"not an object", R"(["usageDisplay", "used"])", std::nullopt},
        {"damaged before it", R"({"setupDone": tru, "usageDisplay": "used"})", std::nullopt},
        {"nested deeper than the reader goes",
         R"({"a": )" + std::string(70, '[') + std::string(70, ']') + R"(, "usageDisplay": "used"})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        writeText(path, c.text);
        EXPECT_EQ(readSettingsMember(path, "usageDisplay"), c.found) << c.what;
    }
    // A missing file and a named pipe both read as absent, the pipe without hanging the test.
    fs::remove(path);
    EXPECT_EQ(readSettingsMember(path, "usageDisplay"), std::nullopt);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(readSettingsMember(path, "usageDisplay"), std::nullopt);
}

} // namespace
} // namespace brimlow
