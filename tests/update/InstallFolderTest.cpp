// The installed folder's swap, its trial and what is left beside it, on real folders; the trial's watcher
// with real child processes standing in for the new and the previous release.
#include "platform/InstallFolder.h"
#include "platform/FolderRemoval.h"
#include "support/CapturedLog.h"
#include "support/OwnMountNamespace.h"
#include "support/TemporaryHome.h"
#include "update/TestFiles.h"
#include "update/UpdateTrial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

class InstallFolderTest : public ::testing::Test {
protected:
    InstallFolderTest() {
        makeRelease(folder, "1.0.0", "echo 1.0.0 >> '" + started.string() + "'");
        makeRelease(staged, "2.0.0", "echo 2.0.0 >> '" + started.string() + "'");
    }

    // A release folder whose executable runs `script`.
    static void makeRelease(const fs::path& at, const std::string& version, const std::string& script) {
        fs::create_directories(at / "lib");
        writeTextFile(at / "brimlow", "#!/bin/sh\n" + script + "\n", runnable);
        writeTextFile(at / "VERSION", version);
        writeTextFile(at / "brimlow.release", R"({"version": ")" + version + R"(", "build": "1"})");
    }

    static std::string versionAt(const fs::path& at) { return readTextFile(at / "VERSION"); }

    // Everything beside the installed folder, by name.
    std::set<std::string> beside() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TemporaryFolder root;
    fs::path folder = root.path() / "brimlow";
    fs::path staged = root.path() / ".brimlow-update-abc123";
    fs::path started = root.path() / "started";
    InstallFolder installed{folder.string()};
};

TEST_F(InstallFolderTest, NamesBesideTheFolder) {
    EXPECT_EQ(installed.previous(), (root.path() / ".brimlow.previous").string());
    EXPECT_EQ(installed.trial(), (root.path() / ".brimlow.trial").string());
    EXPECT_EQ(installed.pending(), (root.path() / ".brimlow.pending").string());
    EXPECT_EQ(installed.refusedBuildsFile(), (root.path() / ".brimlow.refused-builds").string());
    EXPECT_EQ(InstallFolder(folder.string() + "/").previous(), installed.previous());
    EXPECT_EQ(InstallFolder("/brimlow").previous(), "/.brimlow.previous");
}

TEST_F(InstallFolderTest, InstallKeepsTheReplacedFolderAsThePreviousOne) {
    fs::create_directories(installed.previous());
    writeTextFile(fs::path(installed.previous()) / "VERSION", "0.9.0");
    installed.install(staged.string());
    EXPECT_EQ(versionAt(folder), "2.0.0");
    EXPECT_EQ(versionAt(installed.previous()), "1.0.0");
    EXPECT_FALSE(fs::exists(staged));
}

TEST_F(InstallFolderTest, AReplacedFolderThatCannotBeKeptUndoesTheSwap) {
    if (ranInOwnMountNamespace()) {
        return;
    }
    // Something at the previous folder's name that cannot be removed: a folder holding a mount, which
    // nothing may remove.
    const fs::path held = fs::path(installed.previous()) / "held";
    fs::create_directories(held);
    {
        const ScopedMount mount(held);
        EXPECT_THROW(installed.install(staged.string()), std::system_error);
    }
    // Nothing was lost: the installed folder is back, the new release waits where it was.
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(versionAt(staged), "2.0.0");
}

TEST_F(InstallFolderTest, TheTrialIsEndedOnceByWhicheverSideComesFirst) {
    installed.install(staged.string());
    ASSERT_TRUE(installed.beginTrial(60));
    EXPECT_TRUE(installed.isOnTrial());
    EXPECT_EQ(readTextFile(installed.trial()), "60\n");
    // The new release confirms: the previous folder goes; the watcher then finds nothing to abandon.
    EXPECT_TRUE(installed.confirmTrial());
    EXPECT_FALSE(installed.isOnTrial());
    EXPECT_FALSE(fs::exists(installed.previous()));
    EXPECT_FALSE(installed.abandonTrial());
    EXPECT_FALSE(installed.confirmTrial());
}

TEST_F(InstallFolderTest, ConfirmingAfterTheWatcherGaveUpKeepsThePreviousFolder) {
    installed.install(staged.string());
    ASSERT_TRUE(installed.beginTrial(60));
    EXPECT_TRUE(installed.abandonTrial());
    EXPECT_FALSE(installed.confirmTrial());
    EXPECT_EQ(versionAt(installed.previous()), "1.0.0");
    EXPECT_TRUE(installed.restorePrevious());
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(beside(), (std::set<std::string>{"brimlow"}));
}

TEST_F(InstallFolderTest, ASwapCutShortBetweenTwoRenamesIsRepaired) {
    // What a file system without an exchange leaves after a crash between its two renames.
    fs::rename(folder, installed.previous());
    EXPECT_TRUE(installed.repairInterruptedSwap());
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_FALSE(fs::exists(installed.previous()));
    // Nothing to repair while the folder is there, nor from a kept folder that is not a release.
    EXPECT_FALSE(installed.repairInterruptedSwap());
    fs::rename(folder, installed.previous());
    fs::remove(fs::path(installed.previous()) / "brimlow.release");
    EXPECT_FALSE(installed.repairInterruptedSwap());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(InstallFolderTest, RestoringWithoutTheFolderPutsThePreviousOneBack) {
    fs::rename(folder, installed.previous());
    EXPECT_TRUE(installed.restorePrevious());
    EXPECT_EQ(versionAt(folder), "1.0.0");
}

TEST_F(InstallFolderTest, StagingLeftoversAreClearedAndNothingElse) {
    fs::create_directories(root.path() / ".brimlow-update-XYZ987" / "lib" / "deep");
    writeTextFile(root.path() / ".brimlow-update-XYZ987" / "lib" / "deep" / "file", "left");
    writeTextFile(root.path() / ".brimlow-update-file", "a file of another program");
    fs::create_directories(root.path() / "elsewhere");
    fs::create_directory_symlink(root.path() / "elsewhere", root.path() / ".brimlow-update-link");
    installed.clearStagingLeftovers();
    EXPECT_EQ(beside(), (std::set<std::string>{"brimlow", "elsewhere", ".brimlow-update-file",
                                               ".brimlow-update-link"}));
}

TEST_F(InstallFolderTest, RefusedBuildsAreRemembered) {
    EXPECT_TRUE(installed.refusedBuilds().empty());
    EXPECT_TRUE(installed.refuseBuild(60));
    EXPECT_TRUE(installed.refuseBuild(61));
    EXPECT_EQ(installed.refusedBuilds(), (std::set<std::uint64_t>{60, 61}));
    // Lines that are not builds are passed over.
    std::ofstream(installed.refusedBuildsFile(), std::ios::app) << "junk\n\n62";
    EXPECT_EQ(installed.refusedBuilds(), (std::set<std::uint64_t>{60, 61, 62}));
}

// A folder chain `depth` deep under `top`, made through descriptors since its paths outgrow PATH_MAX;
// the innermost holds a file and a link, and some folders lack their owner's write permission.
void makeDeepTree(const fs::path& top, int depth) {
    fs::create_directories(top);
    int current = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(current, "level-folder", 0755), 0);
        const int inner = ::openat(current, "level-folder", O_RDONLY | O_DIRECTORY);
        if (level % 100 == 99) {
            ::fchmod(current, 0555);
        }
        ::close(current);
        current = inner;
    }
    ::close(::openat(current, "file", O_WRONLY | O_CREAT, 0444));
    ::symlinkat("/", current, "link");
    ::close(current);
}

TEST(FolderRemoval, RemovesTreesDeeperThanAnyPath) {
    TemporaryFolder root;
    const fs::path top = root.path() / "tree";
    makeDeepTree(top, 1500);
    fs::create_directories(root.path() / "outside");
    writeTextFile(root.path() / "outside" / "kept", "kept");
    EXPECT_TRUE(removeFolderTree(top.string()));
    EXPECT_FALSE(fs::exists(top));
    EXPECT_EQ(readTextFile(root.path() / "outside" / "kept"), "kept");
    EXPECT_TRUE(removeFolderTree(top.string()));
}

TEST(FolderRemoval, ALinkIsRemovedNeverFollowed) {
    TemporaryFolder root;
    fs::create_directories(root.path() / "target");
    writeTextFile(root.path() / "target" / "kept", "kept");
    fs::create_directory_symlink(root.path() / "target", root.path() / "link");
    EXPECT_TRUE(removeFolderTree((root.path() / "link").string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "link")));
    EXPECT_EQ(readTextFile(root.path() / "target" / "kept"), "kept");
}

// The watcher with real processes: the installed folder's executable stands in for the new release,
// the previous folder's for the release that comes back.
class UpdateTrialTest : public InstallFolderTest {
protected:
    // Installs a new release whose executable runs `script`, on trial for build 60.
    void installNewRelease(const std::string& script) {
        fs::remove_all(staged);
        makeRelease(staged, "2.0.0", "echo 2.0.0 >> '" + started.string() + "'\n" + script);
        installed.install(staged.string());
        ASSERT_TRUE(installed.beginTrial(60));
    }

    // Runs the watcher for build 60; the replaced release is `replaced`, a process that has quit already
    // unless one is given.
    bool runTrial(std::chrono::milliseconds bound = 10s, std::optional<pid_t> replaced = std::nullopt) {
        UpdateTrial trial(installed, 60, UpdateTrial::Options{bound, 20ms, 10s});
        return trial.run(replaced.value_or(quitProcess()));
    }

    // A child that `command` runs in the shell.
    static pid_t startShell(const std::string& command) {
        const std::string program = "/bin/sh";
        std::string flag = "-c";
        std::string text = command;
        char* arguments[] = {const_cast<char*>(program.c_str()), flag.data(), text.data(), nullptr};
        pid_t child = 0;
        EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
        return child;
    }

    // The id of a process that has run and quit.
    static pid_t quitProcess() {
        const pid_t child = startShell("exit 0");
        ::waitpid(child, nullptr, 0);
        return child;
    }

    // The versions that were started, in order, once `count` of them have written.
    std::string startedVersions(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            text = readTextFile(started);
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return text;
    }

    CapturedLog log;
};

TEST_F(UpdateTrialTest, ANewReleaseThatEndsItsTrialStays) {
    installNewRelease("rm '" + installed.trial() + "'\nexec sleep 1");
    EXPECT_TRUE(runTrial());
    EXPECT_EQ(versionAt(folder), "2.0.0");
    EXPECT_EQ(startedVersions(1), "2.0.0\n");
    EXPECT_TRUE(installed.refusedBuilds().empty());
    EXPECT_TRUE(log.lines("update", Log::Level::error).empty());
}

TEST_F(UpdateTrialTest, TheNewReleaseStartsOnceTheReplacedOneHasQuit) {
    const pid_t replaced = startShell("sleep 1");
    installNewRelease("kill -0 " + std::to_string(replaced) + " 2>/dev/null && echo overlap >> '" +
                      started.string() + "'\nrm '" + installed.trial() + "'");
    EXPECT_TRUE(runTrial(10s, replaced));
    // It ended its trial after it looked for the replaced release.
    EXPECT_EQ(readTextFile(started), "2.0.0\n");
}

TEST_F(UpdateTrialTest, ANewReleaseThatCannotRunGivesWayToThePreviousOne) {
    struct Row {
        const char* what;
        std::string script;
        std::chrono::milliseconds bound;
    };
    const std::vector<Row> rows = {
        {"it exits at once", "echo 'brimlow: cannot load the application library' >&2\nexit 1", 10s},
        {"it runs but never ends its trial", "exec sleep 60", 500ms},
        {"it ends with success but without ending its trial", "exit 0", 10s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(started);
        log.entries.clear();
        installNewRelease(row.script);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(runTrial(row.bound));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 8s);
        // The release that ran before is back at the same path and started again; the new one is gone.
        EXPECT_EQ(versionAt(folder), "1.0.0");
        EXPECT_EQ(startedVersions(2), "2.0.0\n1.0.0\n");
        EXPECT_EQ(beside(), (std::set<std::string>{"brimlow", "started", ".brimlow.refused-builds"}));
        EXPECT_EQ(installed.refusedBuilds(), std::set<std::uint64_t>{60});
        EXPECT_EQ(
            log.lines("update", Log::Level::error),
            std::vector<std::string>{"새 버전(빌드 60)이 제대로 시작되지 않아서 이전 버전으로 되돌렸어요. "
                                     "이 빌드는 다시 설치하지 않아요."});
    }
}

TEST_F(UpdateTrialTest, AnExecutableThatCannotBeStartedGivesWayToo) {
    installNewRelease("");
    writeTextFile(folder / "brimlow", "#!/nonexistent/interpreter\n", runnable);
    EXPECT_FALSE(runTrial());
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(startedVersions(1), "1.0.0\n");
}

// The real executable of a release whose application library does not load, on trial with no watcher:
// the machine went down during the trial, and this is the next login's start.
TEST_F(UpdateTrialTest, AReleaseThatCannotStartWithoutAWatcherGivesWayItself) {
    installNewRelease("");
    fs::copy_file(BRIMLOW_EXECUTABLE, folder / "brimlow", fs::copy_options::overwrite_existing);
    writeTextFile(folder / "lib" / "libbrimlow_gui.so", "not a library");
    const auto start = [&](const std::string& environment) {
        const std::string command = "env -u " + std::string(UpdateTrial::restartVariable) + " " +
                                    environment + " '" + (folder / "brimlow").string() + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // Started by a watcher, it leaves the watcher to act.
    EXPECT_EQ(start(std::string(UpdateTrial::restartVariable) + "=1"), 1);
    EXPECT_EQ(versionAt(folder), "2.0.0");
    EXPECT_TRUE(installed.isOnTrial());

    EXPECT_EQ(start(""), 1);
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(startedVersions(1), "1.0.0\n");
    EXPECT_FALSE(installed.isOnTrial());
    EXPECT_EQ(installed.refusedBuilds(), std::set<std::uint64_t>{60});
    EXPECT_EQ(beside(), (std::set<std::string>{"brimlow", "started", ".brimlow.refused-builds"}));
}

TEST_F(UpdateTrialTest, TheWatcherModeTakesOnlyAFolderABuildAndAProcess) {
    EXPECT_EQ(UpdateTrial::runMode({"--statusline"}), std::nullopt);
    EXPECT_EQ(UpdateTrial::runMode({}), std::nullopt);
    const std::string f = folder.string();
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--update-trial"},
                                               {"--update-trial", f},
                                               {"--update-trial", f, "60"},
                                               {"--update-trial", "relative", "60", "4321"},
                                               {"--update-trial", f, "0", "4321"},
                                               {"--update-trial", f, "60x", "4321"},
                                               {"--update-trial", f, "60", "0"},
                                               {"--update-trial", f, "60", "99999999999"},
                                               {"--update-trial", f, "60", "4321", "more"}}) {
        EXPECT_EQ(UpdateTrial::runMode(arguments), 2);
    }
    EXPECT_EQ(UpdateTrial::watcherArguments(installed, 60, 4321),
              (std::vector<std::string>{"--update-trial", folder.string(), "60", "4321"}));
    EXPECT_EQ(versionAt(folder), "1.0.0");
}

} // namespace
} // namespace brimlow::testing
