#include "desktop/XdgAutostartLoginItem.h"
#include "desktop/DesktopEntry.h"
#include "platform/AtomicFile.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace brimlow {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A runnable script in a folder whose name needs every kind of Exec quoting; running it writes its
// own path into `marker`.
fs::path makeScript(const fs::path& folder, const fs::path& marker) {
    const fs::path script = folder / "run me";
    writeText(script, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(XdgAutostartLoginItemTest, EntryLivesInTheAutostartFolderOfTheConfigHome) {
    testing::TemporaryHome home;
    testing::ScopedEnvironment userHome("HOME", home.home());
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntryPath(), home.config() + "/autostart/brimlow.desktop");
    for (const std::optional<std::string>& config :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative/config"}}) {
        testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", config);
        EXPECT_EQ(XdgAutostartLoginItem::defaultEntryPath(),
                  home.home() + "/.config/autostart/brimlow.desktop");
    }
}

TEST(XdgAutostartLoginItemTest, WritesReadsBackAndRemovesTheEntryForAPathWithSpaces) {
    testing::TemporaryHome home;
    const std::string executable = home.home() + "/My Apps/100% \"real\" \\ $HOME `id`/brimlow";
    XdgAutostartLoginItem item(executable, XdgAutostartLoginItem::defaultEntryPath());
    EXPECT_FALSE(item.isEnabled());

    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    struct stat info {};
    ASSERT_EQ(::stat(item.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    const auto entry = DesktopEntry::parse(readWholeFile(item.entryPath()).value_or(""));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Type"), "Application");
    EXPECT_EQ(entry->value("X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(entry->value("Hidden"), std::nullopt);
    EXPECT_EQ(DesktopEntry::execArguments(entry->value("Exec").value_or("")),
              std::vector<std::string>{executable});
    // Nothing but the entry in the folder: the atomic write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.config() + "/autostart"), fs::directory_iterator()),
              1);

    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    item.setEnabled(false);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(fs::exists(item.entryPath()));
    item.setEnabled(false); // already off: no failure
}

// GLib's own desktop-entry reader runs the written command: the quoting survives a real launcher.
// ('%' stays out of this path: GLib looks the program up before undoing "%%".)
TEST(XdgAutostartLoginItemTest, ALauncherRunsTheEntryFromAPathThatNeedsQuoting) {
    testing::TemporaryHome home;
    const fs::path folder = home.path() / "a b \"c\" \\d $e `f` 'g'";
    const fs::path marker = home.path() / "ran";
    const fs::path script = makeScript(folder, marker);
    XdgAutostartLoginItem item(script.string(), XdgAutostartLoginItem::defaultEntryPath());
    item.setEnabled(true);

    // The launcher announces each launch on the session bus: the test's own.
    testing::PrivateSessionBus bus;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(item.entryPath().c_str());
    ASSERT_NE(info, nullptr);
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    ASSERT_TRUE(launched) << (error ? error->message : "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::string> ran;
    while (!(ran = readWholeFile(marker.string())) || ran->empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the entry's command did not run";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(*ran, script.string());
}

TEST(XdgAutostartLoginItemTest, ReadingFollowsWhatASessionWouldStart) {
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/brimlow\n", true},
        {"[Desktop Entry]\nExec=/usr/bin/brimlow\nX-GNOME-Autostart-enabled=true\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=/usr/bin/brimlow\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/brimlow\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Application\nName=Brimlow\n", false},
        {"[Desktop Entry]\nExec=\n", false},
        {"[Desktop Entry]\nExec=\"/opt/unterminated quote\n", false},
        {"[Desktop Entry]\nExec=%u\n", false},
        {"[Something Else]\nExec=/usr/bin/brimlow\n", false},
        {"\xff\xfe garbage", false},
        {"", false},
    };
    testing::TemporaryHome home;
    XdgAutostartLoginItem item("/usr/bin/brimlow", XdgAutostartLoginItem::defaultEntryPath());
    for (const auto& c : cases) {
        writeText(item.entryPath(), c.text);
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.text;
    }
    // Switching on replaces a hidden entry with one that starts.
    writeText(item.entryPath(), "[Desktop Entry]\nExec=/usr/bin/brimlow\nHidden=true\n");
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    // An entry path that is a folder reads as off.
    fs::remove(item.entryPath());
    fs::create_directories(item.entryPath());
    EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostartLoginItemTest, FailuresCarryADescriptionAndLeaveNothingHalfWritten) {
    testing::TemporaryHome home;
    const std::string entryPath = XdgAutostartLoginItem::defaultEntryPath();
    auto expectFailure = [](XdgAutostartLoginItem& item, bool enabled) {
        try {
            item.setEnabled(enabled);
            ADD_FAILURE() << "no failure";
        } catch (const LoginItemError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    };

    // The autostart folder cannot be made: a file stands in its place.
    writeText(home.config() + "/autostart", "not a folder");
    XdgAutostartLoginItem item("/usr/bin/brimlow", entryPath);
    expectFailure(item, true);
    EXPECT_FALSE(item.isEnabled());
    fs::remove(home.config() + "/autostart");

    // A path that is not UTF-8 cannot go into an entry.
    XdgAutostartLoginItem notUtf8("/opt/\xff/brimlow", entryPath);
    expectFailure(notUtf8, true);
    EXPECT_FALSE(fs::exists(entryPath));

    // The entry cannot be removed: a folder with content stands in its place.
    writeText(entryPath + "/inside", "x");
    expectFailure(item, false);
}

} // namespace
} // namespace brimlow
