/*
 * Checks LimitsFile in four parts: the merge rule that picks between a stored and an incoming
 * usage window, the locked store that merges a reading into one JSON file per provider and account
 * inside a limits folder, the directory loader that filters, remembers and sorts those files, and
 * the strict decoder and encoder. The folder tests give every store a fresh temporary home through
 * the store helper, which turns on merging and a 300-second rewrite interval only for the claude
 * provider. Results are read back from disk with contentsOf and fromFileData, so each test checks
 * the bytes the store left behind as well as its return value.
 */
#include "limits/LimitsFile.h"

#include "LimitsPrinters.h"
#include "limits/LimitsMemory.h"
#include "platform/AtomicFile.h"
#include "support/CapturedLog.h"
#include "support/TemporaryHome.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brimlow {
namespace {

using Window = LimitsFile::Window;
using Windows = LimitsFile::Windows;

// Clock values and reset times below are offsets from this whole second, which the first stored
// file writes back as updated_at 1700000000.
constexpr std::int64_t t0 = 1'700'000'000;

// Builds a map with one entry under the key five_hour; an empty resetsAt stands for a reading with
// no known reset time.
Windows fiveHour(double used, std::optional<std::int64_t> resetsAt) {
    return {{"five_hour", Window{used, resetsAt}}};
}

Windows sevenDay(double used, std::optional<std::int64_t> resetsAt) {
    return {{"seven_day", Window{used, resetsAt}}};
}

std::string contentsOf(const std::filesystem::path& path) {
    return readWholeFile(path.string()).value_or("<none>");
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    // Creates or truncates the file; the temporary stream is flushed and closed at the end of the
    // full expression, before the next line reads the file.
    std::ofstream(path) << text;
}

TEST(LimitsFileTest, MergeRulesOverEveryBranch) {
    const double now = 1000.9; // whole second 1000
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        Windows existing;
        Windows incoming;
        Windows merged;
        bool accepted;
    };
    // Resets are compared with the whole second of now, 1000, and a reset at or before it has
    // passed. An incoming percentage is taken in these rows when its window is new, has no reset,
    // replaces a stored window without a reset or with a passed one, belongs to a later window, or
    // is at least as high in the same window. Resets 3601 seconds apart, 2000 and 5601, count as
    // different windows. A lower reading in the same window keeps the stored percentage but takes
    // the incoming reset. accepted is true only when some taken percentage has a running reset or
    // none.
    const Case cases[] = {
        {"only stored", fiveHour(10, 5000), {}, fiveHour(10, 5000), false},
        {"new window, future reset", {}, fiveHour(10, 5000), fiveHour(10, 5000), true},
        {"new window, past reset", {}, fiveHour(10, 1000), fiveHour(10, 1000), false},
        {"incoming without reset", fiveHour(50, 5000), fiveHour(10, std::nullopt), fiveHour(10, std::nullopt),
         true},
        {"stored without reset, incoming past", fiveHour(50, std::nullopt), fiveHour(10, 900),
         fiveHour(10, 900), false},
        {"stored without reset, incoming future", fiveHour(50, std::nullopt), fiveHour(10, 9000),
         fiveHour(10, 9000), true},
        {"incoming from before the running window's reset", fiveHour(10, 5000), fiveHour(90, 500),
         fiveHour(10, 5000), false},
        {"incoming from the window after a reset", fiveHour(90, 1000), fiveHour(5, 5000), fiveHour(5, 5000),
         true},
        {"later window, both future", fiveHour(90, 2000), fiveHour(5, 5601), fiveHour(5, 5601), true},
        {"later window, both past", fiveHour(90, -9000), fiveHour(5, -5000), fiveHour(5, -5000), false},
        {"earlier window, both future", fiveHour(10, 9000), fiveHour(90, 5000), fiveHour(10, 9000), false},
        {"same window, higher", fiveHour(10, 5000), fiveHour(20, 8600), fiveHour(20, 8600), true},
        {"same window, equal", fiveHour(20, 5000), fiveHour(20, 5030), fiveHour(20, 5030), true},
        {"same window, lower", fiveHour(30, 5000), fiveHour(20, 1400 + 3600), fiveHour(30, 5000), false},
        {"same window, lower, incoming reset kept", fiveHour(30, 5000), fiveHour(20, 5010),
         fiveHour(30, 5010), false},
        {"same window, both past, higher", fiveHour(10, 900), fiveHour(20, 950), fiveHour(20, 950), false},
        {"reset equal to now counts as passed", fiveHour(10, 5000), fiveHour(90, 1000), fiveHour(10, 5000),
         false},
        {"times far apart do not overflow", fiveHour(10, min), fiveHour(20, 0), fiveHour(20, 0), false},
        {"far apart, both future", fiveHour(10, max), fiveHour(20, 2000), fiveHour(10, max), false},
        {"stored names without news are kept",
         {{"five_hour", Window{10, 5000}}, {"seven_day", Window{40, 90000}}},
         fiveHour(15, 5000),
         {{"five_hour", Window{15, 5000}}, {"seven_day", Window{40, 90000}}},
         true},
        {"one accepted window is enough",
         {{"five_hour", Window{30, 5000}}},
         {{"five_hour", Window{10, 5000}}, {"seven_day", Window{40, 90000}}},
         {{"five_hour", Window{30, 5000}}, {"seven_day", Window{40, 90000}}},
         true},
    };
    // Every row uses the same now, and its name is streamed into both expectations so a failure
    // names its row.
    for (const auto& c : cases) {
        const auto result = LimitsFile::mergeWindows(c.existing, c.incoming, now);
        EXPECT_EQ(result.windows, c.merged) << c.what;
        EXPECT_EQ(result.accepted, c.accepted) << c.what;
    }
}

// Each test gets its own temporary home, and the limits folder path inside it is not created here,
// so tests can check whether a store creates it.
class LimitsFolderTest : public ::testing::Test {
protected:
    testing::TemporaryHome home;
    std::filesystem::path folder = home.path() / ".brimlow" / "limits";

    bool store(const std::string& provider, const std::string& account, const Windows& windows, double now,
               std::optional<std::string> planTier = std::nullopt) {
        // Only claude passes true and a 300-second interval; other providers pass false and 0,
        // which is why codex rewrites an unchanged reading even in the same second.
        const bool claude = provider == "claude";
        return LimitsFile::storeMerged(provider, account, windows, planTier, claude, claude ? 300 : 0, now,
                                       folder);
    }
    std::filesystem::path file(const std::string& name) const { return folder / name; }
};

TEST_F(LimitsFolderTest, FirstStoreCreatesFolderLockAndSortedPrettyFile) {
    ASSERT_TRUE(store("claude", "default",
                      {{"seven_day", Window{40, t0 + 90000}}, {"five_hour", Window{20.5, std::nullopt}}},
                      t0 + 0.7));

    struct stat info {};
    // The first store creates .lock in the folder beside the data file.
    ASSERT_EQ(::stat(file(".lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777 & ~0644u, 0u); // 0644, less what the umask takes away
    EXPECT_EQ(info.st_size, 0);
    // Windows are given out of order and now has a fraction: the file lists keys sorted with
    // two-space indents, writes updated_at as the whole second t0, leaves out resets_at for the
    // window without one, writes 40 as 40.0 and ends with a newline.
    EXPECT_EQ(contentsOf(file("claude-default.json")), R"({
  "account": "default",
  "provider": "claude",
  "updated_at": 1700000000,
  "version": 1,
  "windows": {
    "five_hour": {
      "used_percentage": 20.5
    },
    "seven_day": {
      "resets_at": 1700090000,
      "used_percentage": 40.0
    }
  }
}
)");
}

TEST_F(LimitsFolderTest, UnchangedClaudeReadingIsRewrittenAtMostEvery300Seconds) {
    const auto windows = fiveHour(20, t0 + 3000);
    ASSERT_TRUE(store("claude", "default", windows, t0));
    const auto before = contentsOf(file("claude-default.json"));

    // 299.9 seconds after the stored updated_at, an identical reading returns false and the bytes
    // stay exactly as before.
    EXPECT_FALSE(store("claude", "default", windows, t0 + 299.9));
    EXPECT_EQ(contentsOf(file("claude-default.json")), before);

    // At exactly 300 seconds the same reading is written again, and only updated_at moves, to t0 +
    // 300.
    EXPECT_TRUE(store("claude", "default", windows, t0 + 300));
    const auto after = LimitsFile::fromFileData(contentsOf(file("claude-default.json")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->updatedAt, t0 + 300);
    EXPECT_EQ(after->windows, windows);
}

TEST_F(LimitsFolderTest, TheHookBeforeTheWriteRunsOnlyForAWriteAndBeforeIt) {
    const auto windows = fiveHour(20, t0 + 3000);
    const auto path = file("claude-default.json");
    int calls = 0;
    bool fileExistedAtCall = true;
    // Records whether the data file existed when the hook ran; on the first store it did not, so
    // the hook runs before the write.
    const auto hook = [&] {
        ++calls;
        fileExistedAtCall = std::filesystem::exists(path);
    };
    // The two arguments after the folder are the optional lock wait, left empty here, and the
    // hook.
    ASSERT_TRUE(LimitsFile::storeMerged("claude", "default", windows, std::nullopt, true, 300, t0, folder,
                                        std::nullopt, hook));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fileExistedAtCall);
    EXPECT_FALSE(LimitsFile::storeMerged("claude", "default", windows, std::nullopt, true, 300, t0 + 10,
                                         folder, std::nullopt, hook));
    EXPECT_EQ(calls, 1) << "an unchanged reading writes nothing, so nothing is started for it";
}

TEST_F(LimitsFolderTest, ClaudeStoreMergesWithTheStoredFile) {
    ASSERT_TRUE(store("claude", "default",
                      {{"five_hour", Window{30, t0 + 3000}}, {"seven_day", Window{50, t0 + 90000}}}, t0));
    const auto before = contentsOf(file("claude-default.json"));

    // Lower in the same running window: not accepted, nothing written.
    EXPECT_FALSE(store("claude", "default", fiveHour(25, t0 + 3100), t0 + 10));
    EXPECT_EQ(contentsOf(file("claude-default.json")), before);

    // Higher: stored with the incoming reset time, the weekly window kept.
    EXPECT_TRUE(store("claude", "default", fiveHour(35, t0 + 3100), t0 + 20));
    auto stored = LimitsFile::fromFileData(contentsOf(file("claude-default.json")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->windows,
              (Windows{{"five_hour", Window{35, t0 + 3100}}, {"seven_day", Window{50, t0 + 90000}}}));

    // After the stored reset passed, a new window is taken even though it is lower.
    EXPECT_TRUE(store("claude", "default", fiveHour(1, t0 + 3200 + 18000), t0 + 3200));
    // An incoming reset already passed while the stored one runs: the stored window stays.
    EXPECT_FALSE(store("claude", "default", fiveHour(99, t0 + 3100), t0 + 3300));
    stored = LimitsFile::fromFileData(contentsOf(file("claude-default.json")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->windows.at("five_hour"), (Window{1, t0 + 3200 + 18000}));
}

TEST_F(LimitsFolderTest, CodexStoreRewritesUnchangedReadingsAndDropsMissingPlanTier) {
    const auto windows = fiveHour(20, t0 + 3000);
    ASSERT_TRUE(store("codex", "work", windows, t0, "plus"));
    // The same reading at the same second still returns true: with merging off and an interval of
    // 0, an unchanged codex reading is written each time.
    EXPECT_TRUE(store("codex", "work", windows, t0, "plus"));
    EXPECT_TRUE(store("codex", "work", windows, t0 + 1, "plus"));
    // A stored time in the future holds back an unchanged reading even with no minimum interval.
    EXPECT_FALSE(store("codex", "work", windows, t0 - 5, "plus"));
    // A new plan tier, or none, is a change.
    EXPECT_TRUE(store("codex", "work", windows, t0 - 5));
    // The store without a plan tier removes plan_tier from the file rather than keeping the stored
    // plus.
    EXPECT_EQ(LimitsFile::fromFileData(contentsOf(file("codex-work.json")))->planTier, std::nullopt);
}

TEST_F(LimitsFolderTest, UnreadableStoredFileIsReplacedWithoutMerging) {
    createDirectories(folder.string(), 0755);
    writeText(file("claude-default.json"), R"({"version":1,"provider":"claude","account":"default",
        "updated_at":1700000000,"windows":{"five_hour":{"used_percentage":90,"resets_at":1700003000.5}}})");
    // The fractional resets_at makes the stored file fail strict decoding, so it counts as holding
    // no reading: the lower 10 replaces the stored 90 instead of being refused as lower in the
    // same running window.
    EXPECT_TRUE(store("claude", "default", fiveHour(10, t0 + 3000), t0 + 1));
    EXPECT_EQ(LimitsFile::fromFileData(contentsOf(file("claude-default.json")))->windows,
              fiveHour(10, t0 + 3000));
}

TEST_F(LimitsFolderTest, FailuresAreTypedAndLeaveTheOldFile) {
    // Runs the operation and returns the failure kind of a thrown LimitsFileError, or an empty
    // optional when nothing is thrown; any other exception passes through and fails the test.
    const auto failureOf = [](auto&& operation) {
        try {
            operation();
        } catch (const LimitsFileError& error) {
            return std::optional(error.failure());
        }
        return std::optional<LimitsFileError::Failure>();
    };
    using Failure = LimitsFileError::Failure;

    // A path-like account, an empty account and an unknown provider are all refused as names
    // before any folder is made, as the exists check after them shows.
    EXPECT_EQ(failureOf([&] { store("claude", "../x", fiveHour(1, std::nullopt), t0); }),
              Failure::invalidName);
    EXPECT_EQ(failureOf([&] { store("claude", "", fiveHour(1, std::nullopt), t0); }), Failure::invalidName);
    EXPECT_EQ(failureOf([&] { store("gemini", "x", fiveHour(1, std::nullopt), t0); }), Failure::invalidName);
    EXPECT_FALSE(std::filesystem::exists(folder));

    // A NaN percentage and a plan tier holding the single byte 0xFF both fail as encode errors:
    // NaN has no JSON number form and 0xFF never occurs in valid UTF-8.
    EXPECT_EQ(failureOf([&] { store("claude", "a", fiveHour(std::nan(""), std::nullopt), t0); }),
              Failure::encode);
    EXPECT_EQ(failureOf([&] { store("claude", "a", fiveHour(1, std::nullopt), t0, "\xff"); }),
              Failure::encode);
    EXPECT_FALSE(std::filesystem::exists(file("claude-a.json")));

    // A folder where the file should be: it cannot be replaced, and nothing is left behind.
    std::filesystem::create_directories(file("claude-b.json"));
    EXPECT_EQ(failureOf([&] { store("claude", "b", fiveHour(1, std::nullopt), t0); }), Failure::write);
    EXPECT_TRUE(std::filesystem::is_directory(file("claude-b.json")));

    const testing::TemporaryFolder other;
    writeText(other.path() / "plain", "");
    // The folder would have to be created under a plain file, which cannot be done, so the store
    // reports createFolder.
    EXPECT_EQ(failureOf([&] {
                  LimitsFile::storeMerged("claude", "a", fiveHour(1, std::nullopt), std::nullopt, true, 300,
                                          t0, other.path() / "plain" / "limits");
              }),
              Failure::createFolder);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Only the lock and the blocking folder remain, so none of the failed stores left a temporary
    // or partial file.
    EXPECT_EQ(names, (std::vector<std::string>{".lock", "claude-b.json"}));
}

TEST_F(LimitsFolderTest, BoundedWaitGivesUpOnAHeldLockWhileTheBlockingStoreWaits) {
    createDirectories(folder.string(), 0755);
    // This second open of .lock gets its own open file description, so its exclusive flock also
    // blocks the store's locking from within this same process.
    const int held = ::open(file(".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // With a 0.1-second bound the store gives up with lockTimedOut and writes no file.
    try {
        LimitsFile::storeMerged("codex", "work", fiveHour(1, std::nullopt), std::nullopt, false, 0, t0,
                                folder, 0.1);
        FAIL() << "stored under a held lock";
    } catch (const LimitsFileError& error) {
        EXPECT_EQ(error.failure(), LimitsFileError::Failure::lockTimedOut);
    }
    EXPECT_FALSE(std::filesystem::exists(file("codex-work.json")));

    bool stored = false;
    // Without a bound the store waits: 200 ms later the file still does not exist, and it appears
    // only once the lock is released.
    std::thread blocking([&] { stored = store("codex", "work", fiveHour(1, std::nullopt), t0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(file("codex-work.json")));
    ::flock(held, LOCK_UN);
    blocking.join();
    // stored is read only after join, so the thread's write to it is visible here.
    EXPECT_TRUE(stored);
    ::close(held);

    // Once free, the bounded store goes through.
    EXPECT_TRUE(LimitsFile::storeMerged("codex", "work", fiveHour(2, std::nullopt), std::nullopt, false, 0,
                                        t0, folder, 0.1));
}

TEST_F(LimitsFolderTest, ConcurrentWritersLeaveTheMaximumInAWholeFile) {
    constexpr int writers = 20;
    constexpr int steps = 40;
    const std::int64_t resetsAt = t0 + 3600;
    const double now = t0;

    // Each writer is a separate process, so the stores can only coordinate through the lock file
    // and the folder.
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Rising percentages, interleaved across writers; the highest is 99.9 by the last writer.
            int status = 0;
            for (int step = 0; step < steps; ++step) {
                // The index step * 20 + writer runs from 0 to 799 and is scaled by 999 / 799 / 10,
                // so index 0 writes 0 and writer 19's last store, index 799, writes 99.9. All
                // stores share one reset time, so merging keeps the highest.
                const double used = (step * writers + writer) * 999.0 / (steps * writers - 1) / 10.0;
                try {
                    LimitsFile::storeMerged("claude", "shared", fiveHour(used, resetsAt), std::nullopt, true,
                                            300, now, folder);
                } catch (...) {
                    // Any thrown store makes the child exit with 1, which the status check after
                    // the loop reports.
                    status = 1;
                }
            }
            ::_exit(status);
        }
        children.push_back(child);
    }

    // Meanwhile every read of the file finds a whole, valid file (or none yet).
    int reads = 0;
    bool allParsed = true;
    // -1 marks a child not yet reaped; WNOHANG lets the loop go on reading the file while children
    // still run.
    std::vector<int> statuses(children.size(), -1);
    // Polls until every child is reaped, reading the file between the waitpid calls; a read that
    // finds no file yet is skipped, and any bytes found must decode.
    for (std::size_t finished = 0; finished < children.size();) {
        if (const auto bytes = readWholeFile(file("claude-shared.json").string())) {
            allParsed = allParsed && LimitsFile::fromFileData(*bytes).has_value();
            ++reads;
        }
        for (std::size_t index = 0; index < children.size(); ++index) {
            if (statuses[index] == -1 &&
                ::waitpid(children[index], &statuses[index], WNOHANG) == children[index]) {
                ++finished;
            }
        }
    }
    for (const int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(allParsed) << reads << " reads";

    // The final file holds 99.9 with the shared reset, so no lower store from a slower writer
    // replaced it.
    const auto final = LimitsFile::fromFileData(contentsOf(file("claude-shared.json")));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->windows, fiveHour(99.9, resetsAt));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u); // ".lock" and the file: no temporary file is left behind
}

TEST_F(LimitsFolderTest, LoadDirectoryFiltersRemembersAndSorts) {
    createDirectories(folder.string(), 0755);
    // Builds file text for one seven_day window; resetsAt is spliced in as raw text so that a
    // fractional value can be written.
    const auto limitsFile = [](const std::string& provider, const std::string& account, double used,
                               const std::string& resetsAt = "1700090000", std::int64_t updatedAt = t0) {
        return R"({"version":1,"provider":")" + provider + R"(","account":")" + account +
               R"(","updated_at":)" + std::to_string(updatedAt) +
               R"(,"windows":{"seven_day":{"used_percentage":)" + std::to_string(used) + R"(,"resets_at":)" +
               resetsAt + "}}}";
    };
    writeText(file("codex-b.json"), limitsFile("codex", "b", 10));
    writeText(file("codex-a.json"), limitsFile("codex", "a", 11));
    writeText(file("claude-z.json"), limitsFile("claude", "z", 12));
    // Named for one account, holding another: counts for neither.
    writeText(file("claude-old-name.json"), limitsFile("claude", "m", 13));
    // This copy holds account z at 90, yet z is shown at 12 below: the name claude-z-copy is not
    // in allowed and does not match its contents.
    writeText(file("claude-z-copy.json"), limitsFile("claude", "z", 90));
    // A fractional reset time: shown as it is, not remembered.
    writeText(file("claude-f.json"), limitsFile("claude", "f", 14, "1700090000.5"));
    // Skipped: hidden, wrong extension, not allowed, invalid, unreadable (a folder).
    writeText(file(".claude-h.json"), limitsFile("claude", "h", 1));
    writeText(file("claude-t.json.tmp"), limitsFile("claude", "t", 1));
    writeText(file("claude-n.json"), limitsFile("claude", "n", 1));
    writeText(file("claude-v.json"), R"({"version":2})");
    std::filesystem::create_directories(file("claude-d.json"));
    writeText(file(".lock"), "");

    LimitsMemory memory;
    // A remembered Codex file newer than the one on disk wins.
    memory.files["codex-b"] =
        LimitsFile{1, "codex", "b", {{"seven_day", Window{60, t0 + 90000}}}, t0 + 10, "pro"};
    memory.files["claude-gone"] =
        LimitsFile{1, "claude", "gone", fiveHour(1, std::nullopt), t0, std::nullopt};

    // claude-m is allowed but has no file named for it, and claude-n has a file but is not
    // allowed, so neither appears.
    const std::set<std::string> allowed{"claude-z", "claude-m", "claude-f", "claude-h", "claude-t",
                                        "claude-v", "claude-d", "codex-a",  "codex-b"};
    const auto limits = LimitsFile::loadDirectory(memory, t0 + 5, folder, allowed);

    std::vector<std::string> ids;
    for (const auto& record : limits) {
        ids.push_back(record.id());
    }
    // Results come back sorted by id, and claude-f is among them even though it is not remembered.
    EXPECT_EQ(ids, (std::vector<std::string>{"claude-f", "claude-z", "codex-a", "codex-b"}));
    // The fractional reset is kept as it is in the shown record.
    EXPECT_EQ(limits[0].sevenDay->resetsAt, 1'700'090'000.5);
    EXPECT_EQ(limits[1].sevenDay->usedPercentage, 12);
    // codex-b shows the remembered 60, plan tier pro and updated_at t0 + 10 rather than the disk
    // file's 10, because the remembered file is newer.
    EXPECT_EQ(limits[3].sevenDay->usedPercentage, 60);
    EXPECT_EQ(limits[3].planTier, "pro");
    EXPECT_EQ(limits[3].updatedAt, t0 + 10);

    std::vector<std::string> remembered;
    for (const auto& [key, file] : memory.files) {
        remembered.push_back(key);
    }
    // claude-gone stays remembered though no file holds it, while claude-f, with its fractional
    // reset, is left out of memory.
    EXPECT_EQ(remembered, (std::vector<std::string>{"claude-gone", "claude-z", "codex-a", "codex-b"}));
    EXPECT_EQ(memory.files["claude-z"].windows.at("seven_day").usedPercentage, 12);

    // A folder that does not exist yields no records.
    EXPECT_TRUE(LimitsFile::loadDirectory(memory, t0, home.path() / "missing", allowed).empty());
}

TEST_F(LimitsFolderTest, NamedPipesAndDeeplyNestedFilesAreUnreadableAndHoldNothingUp) {
    createDirectories(folder.string(), 0755);
    // Opening a pipe to read would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(file("claude-pipe.json").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(file("codex-pipe.json").c_str(), 0644), 0);
    // Seventy nested arrays in an extra key make this file unreadable, even though its other keys
    // are valid.
    writeText(file("codex-deep.json"), R"({"version":1,"provider":"codex","account":"deep","updated_at":1,)"
                                       R"("windows":{},"extra":)" +
                                           std::string(70, '[') + std::string(70, ']') + "}");
    writeText(file("codex-ok.json"), R"({"version":1,"provider":"codex","account":"ok","updated_at":1,)"
                                     R"("windows":{"five_hour":{"used_percentage":5}}})");

    LimitsMemory memory;
    const auto limits = LimitsFile::loadDirectory(memory, t0, folder,
                                                  {"claude-pipe", "codex-pipe", "codex-deep", "codex-ok"});
    // Both pipes and the deep file are left out, and the call returns instead of blocking on a
    // pipe open.
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].id(), "codex-ok");

    // A store replaces the pipe as it replaces any unreadable file.
    EXPECT_TRUE(store("claude", "pipe", fiveHour(10, t0 + 3000), t0 + 1));
    // The pipe is gone and a regular file holds the new reading.
    EXPECT_TRUE(std::filesystem::is_regular_file(file("claude-pipe.json")));
    EXPECT_EQ(LimitsFile::fromFileData(contentsOf(file("claude-pipe.json")))->windows,
              fiveHour(10, t0 + 3000));
}

TEST_F(LimitsFolderTest, AStrayCopyBesideTheFileIsNeverShownNorRemembered) {
    // A sync tool's conflict copy of the account's file, at 90 % while the account itself is at 83 %.
    ASSERT_TRUE(store("claude", "default", sevenDay(83, t0 + 86400), t0));
    const auto real = contentsOf(file("claude-default.json"));
    auto copy = *LimitsFile::fromFileData(real);
    copy.windows = sevenDay(90, t0 + 86400);
    // The copy's name does not match claude-default, so every load skips it.
    writeText(file("claude-default.sync-conflict-20250101.json"), copy.fileContents());

    LimitsMemory memory;
    // Loads it twice: the memory filled by the first load does not pick up the copy on the second.
    for (double now : {t0 + 1.0, t0 + 2.0}) {
        const auto limits = LimitsFile::loadDirectory(memory, now, folder, {"claude-default"});
        ASSERT_EQ(limits.size(), 1u);
        EXPECT_EQ(limits[0].sevenDay->usedPercentage, 83);
    }
    EXPECT_EQ(memory.files.at("claude-default").windows.at("seven_day").usedPercentage, 83);
}

TEST_F(LimitsFolderTest, FilesOverTheSizeLimitAreRefusedUnreadAndReplacedByAStore) {
    createDirectories(folder.string(), 0755);
    // 200 MB, as a sparse file: refused by its size, before any of it is read.
    { std::ofstream(file("claude-big.json")) << "["; }
    std::filesystem::resize_file(file("claude-big.json"), 200'000'000);
    ASSERT_TRUE(store("codex", "ok", fiveHour(5, t0 + 3000), t0));

    testing::CapturedLog log;
    LimitsMemory memory;
    // The oversized file is skipped on both loads while codex-ok is still shown.
    for (int reload = 0; reload < 2; ++reload) {
        const auto limits = LimitsFile::loadDirectory(memory, t0, folder, {"claude-big", "codex-ok"});
        ASSERT_EQ(limits.size(), 1u);
        EXPECT_EQ(limits[0].id(), "codex-ok");
    }
    const auto lines = log.lines("setup", Log::Level::error);
    ASSERT_EQ(lines.size(), 1u); // once, not at every reload
    EXPECT_NE(lines[0].find("200000000"), std::string::npos);
    EXPECT_NE(lines[0].find("claude-big.json"), std::string::npos);

    // The account's next reading takes the file's place, as for any file that holds no reading.
    EXPECT_TRUE(store("claude", "big", fiveHour(10, t0 + 3000), t0 + 1));
    // The rewritten file is below sizeLimit, so the next load returns it.
    EXPECT_LT(std::filesystem::file_size(file("claude-big.json")), LimitsFile::sizeLimit);
    EXPECT_EQ(LimitsFile::loadDirectory(memory, t0 + 1, folder, {"claude-big"}).size(), 1u);
}

TEST(LimitsFileCodingTest, StrictDecodingAndEncoding) {
    // Round trip through fileContents with version 7 and negative reset and update times.
    const LimitsFile file{7, "codex", "a", {{"x", Window{1.5, -3}}}, -1, "plus"};
    EXPECT_EQ(LimitsFile::fromFileData(file.fileContents()), file);

    // Refused, in order: no updated_at, a fractional updated_at, a fractional resets_at, a window
    // without used_percentage, a numeric plan_tier, a version given as text, and an updated_at
    // outside the 64-bit range.
    const char* invalid[] = {
        R"({"version":1,"provider":"claude","account":"a","windows":{}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1.5,"windows":{}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":{"x":{"used_percentage":1,"resets_at":2.5}}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":{"x":{}}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":{},"plan_tier":3})",
        R"({"version":"1","provider":"claude","account":"a","updated_at":1,"windows":{}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1e300,"windows":{}})",
    };
    for (const char* text : invalid) {
        EXPECT_EQ(LimitsFile::fromFileData(text), std::nullopt) << text;
    }
    // Whole numbers written with a fraction part, and nulls for the optional keys, still decode.
    EXPECT_TRUE(LimitsFile::fromFileData(R"({"version":1,"provider":"claude","account":"a","updated_at":5.0,
        "windows":{"x":{"used_percentage":1,"resets_at":null}},"plan_tier":null})"));
}

TEST(LimitsFileCodingTest, WholeSecondsTruncateAndClamp) {
    // Fractions are cut toward zero, NaN gives 0, and values past the int64 range clamp to its
    // ends.
    EXPECT_EQ(LimitsFile::wholeSeconds(12.9), 12);
    EXPECT_EQ(LimitsFile::wholeSeconds(-12.9), -12);
    EXPECT_EQ(LimitsFile::wholeSeconds(std::nan("")), 0);
    EXPECT_EQ(LimitsFile::wholeSeconds(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(LimitsFile::wholeSeconds(-1e300), std::numeric_limits<std::int64_t>::min());
}

} // namespace
} // namespace brimlow
