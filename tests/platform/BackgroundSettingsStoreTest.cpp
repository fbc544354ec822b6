/*
 * Checks BackgroundSettingsStore against the JSON file that FileSettingsStore reads, inside a
 * temporary home. ReplacementCounter watches the settings folder with inotify and counts renames
 * onto defaults.json, so a test can tell how many atomic writes a burst of changes caused. The
 * tests cover batching, keeping values from other writers, the file mode, writing on destruction,
 * refusing text JSON cannot hold, and an unreadable file or folder that is logged once and never
 * written over.
 */
#include "platform/qt/BackgroundSettingsStore.h"

#include "support/CapturedLog.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brimlow {
namespace {

namespace fs = std::filesystem;

// Counts the replacements of one file name in a folder (an atomic write renames onto the name).
class ReplacementCounter {
public:
    ReplacementCounter(const fs::path& folder, std::string name) : name_(std::move(name)) {
        // inotify can only watch a folder that exists, and the store may not have created it yet.
        fs::create_directories(folder);
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~ReplacementCounter() { ::close(fd_); }

    // The descriptor is non-blocking, so read fails once no events wait and the running total
    // comes back; events already read stay counted across calls.
    int count() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                return count_;
            }
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Events that carry no name, or name another file in the folder, are skipped.
                if (event->len > 0 && name_ == event->name) {
                    ++count_;
                }
                // Each event is followed by a name of len bytes, so the next record starts after
                // the header size plus len.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    std::string name_;
    int fd_ = -1;
    int count_ = 0;
};

class BackgroundSettingsStoreTest : public ::testing::Test {
protected:
    // Makes sure a Qt application exists before any store relies on the event loop.
    BackgroundSettingsStoreTest() { testing::qtApplication(); }
    testing::TemporaryHome home;
    fs::path folder = fs::path(home.config()) / "brimlow";
    fs::path path = folder / "defaults.json";
};

TEST_F(BackgroundSettingsStoreTest, ABurstOfChangesIsOneWriteKeepingTheFormat) {
    FileSettingsStore().setString("written", "by another store");
    // Built after the first write so that this write is not counted.
    ReplacementCounter replacements(folder, "defaults.json");
    BackgroundSettingsStore store;
    store.setData("recentUsageHistory", std::string(100000, 's'));
    store.setData("limitsMemory", "{}");
    store.setString("usageDisplay", "used");
    store.removeValue("nothing");
    // Values read back at once, before anything is written.
    EXPECT_EQ(store.stringValue("usageDisplay"), "used");
    // A separate reader still sees no value, so nothing has reached the file yet.
    EXPECT_EQ(FileSettingsStore().value("usageDisplay"), std::nullopt);

    // Turning the event loop lets the store's queued write run and flush finishes it; the whole
    // burst must have made exactly one replacement.
    testing::drainEventLoop();
    store.flush();
    EXPECT_EQ(replacements.count(), 1);
    FileSettingsStore reader;
    EXPECT_EQ(reader.stringValue("usageDisplay"), "used");
    EXPECT_EQ(reader.dataValue("recentUsageHistory"), std::string(100000, 's'));
    EXPECT_EQ(reader.stringValue("written"), "by another store");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The written file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Nothing changed: no write.
    store.flush();
    EXPECT_EQ(replacements.count(), 1);
}

TEST_F(BackgroundSettingsStoreTest, WhatIsUnwrittenIsWrittenAtTheEnd) {
    {
        BackgroundSettingsStore store;
        store.setBool("setupDone", true);
        store.setInteger("recentUsagePeriod", 2);
        // Destroyed before the event loop turns.
    }
    FileSettingsStore reader;
    EXPECT_EQ(reader.boolValue("setupDone"), true);
    EXPECT_EQ(reader.integerValue("recentUsagePeriod"), 2);
}

TEST_F(BackgroundSettingsStoreTest, TextWithoutJsonFormIsRefusedAndHoldsNothingBack) {
    BackgroundSettingsStore store;
    // The byte 0xff makes the text invalid UTF-8, which JSON cannot hold; the setter throws and
    // keeps nothing, and a later flush still writes.
    EXPECT_THROW(store.setString("path", "/home/\xff"), std::system_error);
    EXPECT_EQ(store.value("path"), std::nullopt);
    store.setBool("later", true);
    store.flush();
    EXPECT_EQ(FileSettingsStore().boolValue("later"), true);
}

TEST_F(BackgroundSettingsStoreTest, UnreadableFileRunsOnDefaultsSaysSoOnceAndIsNeverWrittenOver) {
    fs::create_directories(folder);
    // A FIFO at the settings path cannot be read as a file, so the store must run on defaults and
    // keep its values in memory.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    testing::CapturedLog log;
    {
        BackgroundSettingsStore store;
        EXPECT_EQ(store.value("setupDone"), std::nullopt);
        for (int i = 0; i < 3; ++i) {
            store.setInteger("count", i);
            store.flush();
        }
        EXPECT_EQ(store.integerValue("count"), 2);
    }
    // The FIFO survives three flushes and the destructor, and exactly one error line is logged.
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_EQ(log.lines("setup", Log::Level::error).size(), 1u);
}

TEST_F(BackgroundSettingsStoreTest, AFailedWriteKeepsItsChangesForTheNextOne) {
    // A plain file where the settings folder belongs: nothing can be written under it.
    fs::create_directories(home.config());
    // A plain file named like the folder blocks every write below it.
    std::ofstream(folder) << "";
    testing::CapturedLog log;
    BackgroundSettingsStore store;
    store.setBool("a", true);
    store.flush();
    store.setBool("b", true);
    store.flush();
    EXPECT_EQ(log.lines("setup", Log::Level::error).size(), 1u); // the same failure, told once
    fs::remove(folder);
    // With the blocking file gone, one flush writes all three values, including those from the two
    // failed flushes.
    store.setBool("c", true);
    store.flush();
    FileSettingsStore reader;
    EXPECT_EQ(reader.boolValue("a"), true);
    EXPECT_EQ(reader.boolValue("b"), true);
    EXPECT_EQ(reader.boolValue("c"), true);
}

} // namespace
} // namespace brimlow
