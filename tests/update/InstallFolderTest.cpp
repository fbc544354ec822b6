// The installed folder's swap, its trial and what is left beside it, on real folders; the trial's watcher
// with real child processes standing in for the new and the previous release, and with the real
// executable where a start picks up what an update cut short left.
#include "platform/InstallFolder.h"
#include "platform/FolderRemoval.h"
#include "platform/ReleaseMarkerFile.h"
#include "support/CapturedLog.h"
#include "support/DisplayStandIns.h"
#include "support/ManagerStandIn.h"
#include "support/OwnMountNamespace.h"
#include "support/PrivateJournal.h"
#include "support/PrivateSessionBus.h"
#include "support/RefusedCalls.h"
#include "support/TemporaryHome.h"
#include "update/InstallFolderTestSupport.h"
#include "update/LockHeldElsewhere.h"
#include "update/TestFiles.h"
#include "update/UpdateTexts.h"
#include "update/UpdateTrial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string withBuild(const char* text, std::uint64_t build, const std::string& detail = {}) {
    std::string line = text;
    line.replace(line.find("%1"), 2, std::to_string(build));
    if (const auto at = line.find("%2"); at != std::string::npos) {
        line.replace(at, 2, detail);
    }
    return line;
}

class InstallFolderTest : public ::testing::Test, protected ReleasePlace {};

TEST_F(InstallFolderTest, NamesBesideTheFolder) {
    EXPECT_EQ(installed.previous(), (root.path() / ".brimlow.previous").string());
    EXPECT_EQ(installed.trial(), (root.path() / ".brimlow.trial").string());
    EXPECT_EQ(installed.rollbackMark(), (root.path() / ".brimlow.rollback").string());
    EXPECT_EQ(installed.pending(), (root.path() / ".brimlow.pending").string());
    EXPECT_EQ(installed.refusedBuildsFile(), (root.path() / ".brimlow.refused-builds").string());
    EXPECT_EQ(InstallFolder(folder.string() + "/").previous(), installed.previous());
    EXPECT_EQ(InstallFolder("/brimlow").previous(), "/.brimlow.previous");
}

TEST_F(InstallFolderTest, InstallPutsTheNewReleaseOnTrialAndKeepsTheReplacedFolder) {
    fs::create_directories(installed.previous());
    writeTextFile(fs::path(installed.previous()) / "VERSION", "0.9.0");
    installed.install(staged.string(), 60);
    EXPECT_EQ(versionAt(folder), "2.0.0");
    EXPECT_EQ(versionAt(installed.previous()), "1.0.0");
    EXPECT_EQ(readTextFile(installed.trial()), "60\n");
    EXPECT_FALSE(fs::exists(staged));
}

TEST_F(InstallFolderTest, APreviousFolderThatCannotBeRemovedLeavesEverythingAsItWas) {
    if (ranInOwnMountNamespace()) {
        return;
    }
    // Something at the previous folder's name that cannot be removed: a folder holding a mount, which
    // nothing may remove.
    const fs::path held = fs::path(installed.previous()) / "held";
    fs::create_directories(held);
    {
        const ScopedMount mount(held);
        EXPECT_THROW(installed.install(staged.string(), 60), std::system_error);
    }
    // Nothing was lost: the installed folder is back, the new release waits where it was.
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(versionAt(staged), "2.0.0");
    EXPECT_FALSE(installed.isOnTrial());
}

TEST_F(InstallFolderTest, TheTrialIsEndedOnceByWhicheverSideComesFirst) {
    installed.install(staged.string(), 60);
    EXPECT_TRUE(installed.isOnTrial());
    // Only the release on trial confirms it.
    EXPECT_FALSE(installed.confirmTrial(61));
    EXPECT_TRUE(installed.isOnTrial());
    // The new release confirms: the previous folder goes; the watcher then finds nothing to decide.
    EXPECT_TRUE(installed.confirmTrial(60));
    EXPECT_FALSE(installed.isOnTrial());
    EXPECT_FALSE(fs::exists(installed.previous()));
    EXPECT_FALSE(installed.decideRollback());
    EXPECT_FALSE(installed.confirmTrial(60));
    EXPECT_EQ(installed.finishRollback(), InstallFolder::Rollback::none);
    EXPECT_EQ(beside(), (std::set<std::string>{"brimlow"}));
}

TEST_F(InstallFolderTest, ConfirmingAfterTheWatcherDecidedKeepsThePreviousFolder) {
    installed.install(staged.string(), 60);
    EXPECT_TRUE(installed.decideRollback());
    EXPECT_FALSE(installed.confirmTrial(60));
    EXPECT_EQ(versionAt(installed.previous()), "1.0.0");
    EXPECT_EQ(installed.finishRollback(), InstallFolder::Rollback::restored);
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(installed.refusedBuilds(), std::set<std::uint64_t>{60});
    EXPECT_EQ(beside(), (std::set<std::string>{"brimlow", ".brimlow.refused-builds"}));
}

// Wherever a rollback is cut short, the next start finishes it from what is on disk, once.
TEST(InstallFolderRollback, ARollbackCutShortAnywhereIsFinished) {
    struct Row {
        const char* where;
        std::function<void(ReleasePlace&)> cut;
        InstallFolder::Rollback outcome;
    };
    const auto rename = [](const std::string& from, const std::string& to) { fs::rename(from, to); };
    const std::vector<Row> rows = {
        {"right after the decision", [](ReleasePlace&) {}, InstallFolder::Rollback::restored},
        {"after the swap back",
         [](ReleasePlace& place) {
             ASSERT_TRUE(InstallFolder::exchange(place.installed.previous(), place.folder));
         },
         InstallFolder::Rollback::finished},
        {"after the build was refused, with the failed release half removed",
         [](ReleasePlace& place) {
             ASSERT_TRUE(InstallFolder::exchange(place.installed.previous(), place.folder));
             place.installed.refuseBuild(60);
             fs::remove(fs::path(place.installed.previous()) / "brimlow.release");
         },
         InstallFolder::Rollback::finished},
        {"between the two renames of a file system that cannot swap",
         [&](ReleasePlace& place) { rename(place.folder, place.root.path() / ".brimlow.broken"); },
         InstallFolder::Rollback::restored},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        ReleasePlace place;
        place.installed.install(place.staged.string(), 60);
        ASSERT_TRUE(place.installed.decideRollback());
        row.cut(place);
        EXPECT_EQ(place.installed.finishRollback(), row.outcome);
        EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
        EXPECT_EQ(place.installed.refusedBuilds(), std::set<std::uint64_t>{60});
        EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.refused-builds"}));
        EXPECT_EQ(place.installed.finishRollback(), InstallFolder::Rollback::none);
    }
}

TEST_F(InstallFolderTest, ATrialWhoseSwapNeverTookPlaceIsDropped) {
    // Cut short after the mark and the move beside, before the exchange: the new release waits as the
    // previous folder, the old one is still in place.
    installed.install(staged.string(), 60);
    ASSERT_TRUE(InstallFolder::exchange(installed.previous(), folder));
    EXPECT_TRUE(installed.dropStaleTrial());
    EXPECT_EQ(versionAt(folder), "1.0.0");
    EXPECT_EQ(beside(), (std::set<std::string>{"brimlow"}));
    EXPECT_TRUE(installed.refusedBuilds().empty());
    // A trial whose release is in place is no stale one.
    makeRelease(staged, "2.0.0", 60, "");
    installed.install(staged.string(), 60);
    EXPECT_FALSE(installed.dropStaleTrial());
    EXPECT_TRUE(installed.isOnTrial());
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

// Sessions of one user share the folder: what one session's update still uses, another leaves alone.
TEST_F(InstallFolderTest, AnotherSessionsUpdateInTheWorksIsLeftAlone) {
    // A release being unpacked right now.
    auto [unpacking, hold] = installed.makeStaging();
    writeTextFile(fs::path(unpacking) / "file", "being written");
    installed.clearAbandonedFolders();
    EXPECT_TRUE(fs::exists(fs::path(unpacking) / "file"));
    hold.reset();
    installed.clearAbandonedFolders();
    EXPECT_FALSE(fs::exists(unpacking));
    makeRelease(staged, "2.0.0", 60, "");

    // A trial that still needs the folder it replaced: a second install is refused and takes nothing away.
    installed.install(staged.string(), 60);
    makeRelease(staged, "3.0.0", 61, "");
    try {
        installed.install(staged.string(), 61);
        ADD_FAILURE() << "a second install went ahead during a trial";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EAGAIN);
    }
    // Nor does dropping a previous folder left by an updater without trials, decided before the trial.
    EXPECT_FALSE(installed.removePrevious());
    EXPECT_EQ(versionAt(folder), "2.0.0");
    EXPECT_EQ(versionAt(installed.previous()), "1.0.0");
    EXPECT_EQ(readTextFile(installed.trial()), "60\n");
    EXPECT_EQ(versionAt(staged), "3.0.0");

    // What another session changed meanwhile is looked at under the lock: a release that is not the
    // build to install, or not newer than the installed one, is not swapped in.
    ASSERT_TRUE(installed.confirmTrial(60));
    const auto refusal = [&](std::uint64_t build) {
        try {
            installed.install(staged.string(), build);
        } catch (const std::system_error& error) {
            return error.code().value();
        }
        return 0;
    };
    EXPECT_EQ(refusal(62), EINVAL);
    makeRelease(staged, "1.5.0", 59, "");
    EXPECT_EQ(refusal(59), EEXIST);
    EXPECT_EQ(versionAt(folder), "2.0.0");
    EXPECT_FALSE(installed.isOnTrial());
}

TEST_F(InstallFolderTest, RefusedBuildsAreRemembered) {
    EXPECT_TRUE(installed.refusedBuilds().empty());
    EXPECT_TRUE(installed.refuseBuild(60));
    EXPECT_TRUE(installed.refuseBuild(61));
    EXPECT_EQ(installed.refusedBuilds(), (std::set<std::uint64_t>{60, 61}));
    // Lines that are not builds are passed over; a last line a cut-short write left is not a build,
    // and the next one written does not join it.
    std::ofstream(installed.refusedBuildsFile(), std::ios::app) << "junk\n\n6";
    EXPECT_EQ(installed.refusedBuilds(), (std::set<std::uint64_t>{60, 61}));
    EXPECT_TRUE(installed.refuseBuild(62));
    EXPECT_EQ(installed.refusedBuilds(), (std::set<std::uint64_t>{60, 61, 62}));
    EXPECT_EQ(readTextFile(installed.refusedBuildsFile()), "60\n61\njunk\n\n6-\n62\n");
}

TEST_F(InstallFolderTest, ARefusedBuildsFileThatCannotBeReadIsLogged) {
    CapturedLog log;
    fs::create_directories(installed.refusedBuildsFile());
    EXPECT_TRUE(installed.refusedBuilds().empty());
    const std::vector<std::string> lines = log.lines("update", Log::Level::error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(installed.refusedBuildsFile()), std::string::npos) << lines[0];
    // A missing file is no failure.
    fs::remove(installed.refusedBuildsFile());
    EXPECT_TRUE(installed.refusedBuilds().empty());
    EXPECT_EQ(log.lines("update", Log::Level::error).size(), 1u);
}

// The system calls of one update step in a process of its own (strace), in order: what an update
// relies on after a power cut must be on disk before the step that relies on it.
class StepsOnDisk : public ::testing::Test, protected ReleasePlace {
protected:
    void trace(const std::vector<std::string>& arguments) {
        const fs::path log = traces.path() / "calls";
        std::string command =
            "strace -f -y -qq -e trace=openat,fsync,fdatasync,syncfs,rename,renameat,renameat2,"
            "unlink,unlinkat -o '" +
            log.string() + "' '" BRIMLOW_INSTALL_FOLDER_TOOL "'";
        for (const std::string& argument : arguments) {
            command += " '" + argument + "'";
        }
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::istringstream lines(readTextFile(log));
        calls.clear();
        for (std::string line; std::getline(lines, line);) {
            calls.push_back(line);
        }
    }

    // The first call from `from` on that holds every one of `parts`; calls.size() when there is none.
    std::size_t find(std::initializer_list<std::string> parts, std::size_t from = 0) const {
        for (std::size_t at = from; at < calls.size(); ++at) {
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return calls[at].find(part) != std::string::npos;
                })) {
                return at;
            }
        }
        return calls.size();
    }

    std::string parentSync() const { return "<" + root.path().string() + ">"; }

    std::string listing() const {
        std::string text;
        for (const std::string& call : calls) {
            text += call + "\n";
        }
        return text;
    }

    TemporaryFolder traces;
    std::vector<std::string> calls;
};

TEST_F(StepsOnDisk, TheNewReleaseAndItsTrialMarkAreOnDiskBeforeTheSwap) {
    trace({"install", folder.string(), staged.string(), "60"});
    const std::size_t swap = find({"renameat2(", "RENAME_EXCHANGE"});
    ASSERT_LT(swap, calls.size()) << listing();
    // The unpacked files: the whole file system they are on is flushed.
    EXPECT_LT(find({"syncfs("}), swap) << listing();
    // The trial mark, and the folder entry that names it.
    const std::size_t mark = find({"fsync(", ".brimlow.trial>"});
    EXPECT_LT(mark, swap) << listing();
    EXPECT_LT(find({"fsync(", parentSync()}, mark), swap) << listing();
    // The swap itself.
    EXPECT_LT(find({"fsync(", parentSync()}, swap), calls.size()) << listing();
}

TEST_F(StepsOnDisk, ARollbackIsOnDiskStepByStep) {
    installed.install(staged.string(), 60);
    trace({"rollback", folder.string()});
    // The decision, before anything acts on it.
    const std::size_t decision = find({".brimlow.trial", ".brimlow.rollback"});
    const std::size_t swapBack = find({"renameat2(", "RENAME_EXCHANGE"});
    ASSERT_LT(swapBack, calls.size()) << listing();
    EXPECT_LT(find({"fsync(", parentSync()}, decision), swapBack) << listing();
    // The release back in place before the failed one is removed, the refusal before the mark goes.
    const std::size_t removal = find({"unlinkat(", ".brimlow.previous"}, swapBack);
    EXPECT_LT(find({"fsync(", parentSync()}, swapBack), removal) << listing();
    const std::size_t markGone = find({"unlink", ".brimlow.rollback"});
    EXPECT_LT(find({"fsync(", ".brimlow.refused-builds>"}), markGone) << listing();
    EXPECT_LT(find({"fsync(", parentSync()}, markGone), calls.size()) << listing();
    EXPECT_EQ(versionAt(folder), "1.0.0");
}

TEST_F(StepsOnDisk, AConfirmedTrialIsOnDiskBeforeThePreviousFolderGoes) {
    installed.install(staged.string(), 60);
    trace({"confirm", folder.string()});
    const std::size_t confirmed = find({"unlink", ".brimlow.trial"});
    const std::size_t removal = find({"unlinkat(", ".brimlow.previous"});
    ASSERT_LT(confirmed, calls.size()) << listing();
    EXPECT_LT(find({"fsync(", parentSync()}, confirmed), removal) << listing();
    EXPECT_EQ(versionAt(folder), "2.0.0");
}

// One step in a process of its own under strace, which makes some of its calls fail as a full disk or
// an unreadable file would, or kills it at one of them as a power cut would.
struct StepRun {
    bool killed = false;
    // The exit status, when it was not killed.
    int status = -1;
    // What the step logged.
    std::string log;
};

StepRun runStep(const std::string& tampering, const std::vector<std::string>& arguments) {
    const TemporaryFolder output;
    const fs::path log = output.path() / "log";
    std::string command = "strace -f -qq -o /dev/null " + tampering + " '" BRIMLOW_INSTALL_FOLDER_TOOL "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " 2>'" + log.string() + "'";
    const int status = std::system(command.c_str());
    StepRun run;
    // The shell reports a killed command as 128 and the signal, unless it ran it in its own place.
    run.killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = readTextFile(log);
    return run;
}

// What every finished rollback leaves: the release that ran before at the path, the failed build
// refused, and nothing else beside the folder.
void expectRollbackFinished(ReleasePlace& place) {
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
    EXPECT_EQ(place.installed.refusedBuilds(), std::set<std::uint64_t>{60});
    EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.refused-builds"}));
    EXPECT_EQ(place.installed.finishRollback(), InstallFolder::Rollback::none);
}

// Killed at any call of the steps that change the disk, a rollback is finished by the next one.
TEST(InstallFolderRollback, ARollbackKilledAtAnyOfItsStepsIsFinishedByTheNext) {
    int cuts = 0;
    for (const std::string call :
         {"rename", "renameat", "renameat2", "unlink", "unlinkat", "write", "fsync"}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("killed at " + call + " " + std::to_string(nth));
            ReleasePlace place;
            place.installed.install(place.staged.string(), 60);
            ASSERT_TRUE(place.installed.decideRollback());
            const StepRun run = runStep("-e inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth),
                                        {"finish", place.folder.string()});
            if (!run.killed) {
                EXPECT_EQ(run.status, 0) << run.log;
                expectRollbackFinished(place);
                break;
            }
            ++cuts;
            place.installed.finishRollback();
            expectRollbackFinished(place);
            ASSERT_LT(nth, 100);
        }
    }
    // The swap back, the refusal and the mark's removal at least were cut.
    EXPECT_GE(cuts, 3);
}

// The refusal is the one record that keeps a build that cannot start from being installed again: until
// it is written down, the rollback mark stays, and the next start writes it.
TEST(InstallFolderRollback, ARefusalThatCannotBeWrittenDownKeepsTheRollbackOpen) {
    struct Row {
        const char* what;
        std::function<void(ReleasePlace&)> prepare;
        std::string tampering;
    };
    const std::vector<Row> rows = {
        {"a folder in the way",
         [](ReleasePlace& place) { fs::create_directories(place.installed.refusedBuildsFile()); }, ""},
        {"a full disk", [](ReleasePlace&) {}, "-e inject=write:error=ENOSPC"},
        {"a disk that fails to flush", [](ReleasePlace&) {}, "-e inject=fsync:error=EIO"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReleasePlace place;
        place.installed.install(place.staged.string(), 60);
        ASSERT_TRUE(place.installed.decideRollback());
        row.prepare(place);
        const std::string refused = place.installed.refusedBuildsFile();
        const StepRun run = runStep(row.tampering.empty() ? "" : "-P '" + refused + "' " + row.tampering,
                                    {"finish", place.folder.string()});
        // The release that ran before is back, the mark holds the build, and the failure is told.
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
        EXPECT_EQ(readTextFile(place.installed.rollbackMark()), "60\n");
        EXPECT_TRUE(place.installed.refusedBuilds().contains(60));
        EXPECT_NE(run.log.find(refused), std::string::npos) << run.log;

        // Once it can be written down, the next start finishes the rollback.
        if (fs::is_directory(refused)) {
            fs::remove_all(refused);
        }
        EXPECT_EQ(place.installed.finishRollback(), InstallFolder::Rollback::finished);
        expectRollbackFinished(place);
    }
}

// A rollback that stays open because its build cannot be written down keeps every install out, and says
// so: it is no update of another session's to wait for. Nothing is touched.
TEST(InstallFolderRollback, AnInstallDuringARollbackThatCannotBeFinishedIsRefusedAsSuch) {
    ReleasePlace place;
    place.installed.install(place.staged.string(), 60);
    ASSERT_TRUE(place.installed.decideRollback());
    fs::create_directories(place.installed.refusedBuildsFile());
    EXPECT_EQ(place.installed.finishRollback(), InstallFolder::Rollback::restored);
    ReleasePlace::makeRelease(place.staged, "3.0.0", 61, "");
    const auto before = place.state();
    try {
        place.installed.install(place.staged.string(), 61);
        ADD_FAILURE() << "an install went ahead while a rollback was open";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOTRECOVERABLE);
    }
    EXPECT_EQ(place.state(), before);
}

// A rollback that its watcher, or a start, left for when the update lock is free is no rollback that
// cannot be finished: an install that gets the lock first finishes it, and leaves its own release waiting
// until the one put back has started again.
TEST(InstallFolderRollback, AnInstallFinishesARollbackLeftForWhenTheLockIsFree) {
    ReleasePlace place;
    place.installed.install(place.staged.string(), 60);
    ASSERT_TRUE(place.installed.decideRollback());
    ReleasePlace::makeRelease(place.staged, "3.0.0", 61, "");
    try {
        place.installed.install(place.staged.string(), 61);
        ADD_FAILURE() << "an install went ahead while a rollback was open";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EAGAIN) << error.what();
    }
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
    EXPECT_EQ(place.installed.refusedBuilds(), std::set<std::uint64_t>{60});
    EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.refused-builds",
                                                     place.staged.filename().string()}));
    place.installed.install(place.staged.string(), 61);
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "3.0.0");
    EXPECT_EQ(place.installed.trialBuild(), 61u);
}

// A mark or a release marker that is there but cannot be read is no missing one: the step that meets it
// changes nothing, and says which file it could not read.
TEST(InstallFolderUnreadable, AMarkOrMarkerThatCannotBeReadChangesNothing) {
    struct Row {
        const char* what;
        // Whether the release on trial is installed and a rollback decided before the step.
        bool installed;
        bool decided;
        std::function<std::string(const ReleasePlace&)> unreadable;
        std::string tampering;
        std::vector<std::string> step;
    };
    const auto rollbackMark = [](const ReleasePlace& place) { return place.installed.rollbackMark(); };
    const auto trialMark = [](const ReleasePlace& place) { return place.installed.trial(); };
    const auto installedMarker = [](const ReleasePlace& place) {
        return (place.folder / releaseMarkerFileName).string();
    };
    const auto previousMarker = [](const ReleasePlace& place) {
        return (fs::path(place.installed.previous()) / releaseMarkerFileName).string();
    };
    const std::string readFails = "-e inject=read:error=EIO";
    const std::string openFails = "-e inject=open,openat:error=EACCES";
    const std::string lookFails = "-e inject=stat,lstat,newfstatat,statx:error=EACCES";
    const std::vector<Row> rows = {
        {"the rollback mark, as a rollback is finished", true, true, rollbackMark, readFails, {"finish"}},
        {"the installed release's marker, as a rollback is finished",
         true,
         true,
         installedMarker,
         openFails,
         {"finish"}},
        {"the previous release's marker, as a rollback is finished",
         true,
         true,
         previousMarker,
         lookFails,
         {"finish"}},
        {"the trial mark, as a stale trial is looked for", true, false, trialMark, readFails, {"drop-stale"}},
        {"the installed release's marker, as a stale trial is looked for",
         true,
         false,
         installedMarker,
         readFails,
         {"drop-stale"}},
        {"the installed release's marker, as a release is installed",
         false,
         false,
         installedMarker,
         readFails,
         {"install"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReleasePlace place;
        if (row.installed) {
            place.installed.install(place.staged.string(), 60);
        }
        if (row.decided) {
            ASSERT_TRUE(place.installed.decideRollback());
        }
        std::vector<std::string> arguments = {row.step[0], place.folder.string()};
        if (row.step[0] == "install") {
            arguments.insert(arguments.end(), {place.staged.string(), "60"});
        }
        const auto before = place.state();
        const std::string unreadable = row.unreadable(place);
        const StepRun run = runStep("-P '" + unreadable + "' " + row.tampering, arguments);
        EXPECT_FALSE(run.killed);
        EXPECT_EQ(place.state(), before);
        EXPECT_NE(run.log.find(unreadable), std::string::npos) << run.log;
    }
}

// When the decision cannot be put on disk, nothing is rolled back on it: the trial stays open for the
// next start, and the failure is told. A trial that the release ended meanwhile is no failure.
TEST_F(InstallFolderTest, ARollbackThatCannotBeDecidedLeavesTheTrialOpen) {
    installed.install(staged.string(), 60);
    const auto before = state();
    const StepRun run =
        runStep("-P '" + installed.trial() + "' -e inject=rename,renameat,renameat2:error=EROFS",
                {"rollback", folder.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(state(), before);
    EXPECT_NE(run.log.find(installed.trial()), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(std::strerror(EROFS)), std::string::npos) << run.log;

    CapturedLog log;
    ASSERT_TRUE(installed.confirmTrial(60));
    EXPECT_FALSE(installed.decideRollback());
    EXPECT_TRUE(log.lines("update", Log::Level::error).empty());
}

// The lock on the parent folder, held elsewhere (by a descriptor of its own, which flock treats as another
// process's): each step that changes what lies beside the folder changes nothing before it has it. Where
// the folder never waits (everything that serves a user), the step returns at once and says so; where it
// waits (the trial's watcher), it goes on once the lock is free.
TEST(InstallFolderLock, EachStepWaitsForTheLockHeldElsewhereOnlyWhereItMay) {
    struct Row {
        const char* step;
        bool installed;
        bool decided;
        std::function<void(const InstallFolder&)> waiting;
        std::function<void(const InstallFolder&, const std::string& staged)> run;
    };
    const std::vector<Row> rows = {
        {"an install",
         false,
         false,
         {},
         [](const InstallFolder& folder, const std::string& staged) { folder.install(staged, 60); }},
        {"a confirmation", true, false,
         [](const InstallFolder& folder) { EXPECT_FALSE(folder.confirmTrial(60)); },
         [](const InstallFolder& folder, const std::string&) { EXPECT_TRUE(folder.confirmTrial(60)); }},
        {"a rollback", true, true,
         [](const InstallFolder& folder) {
             EXPECT_EQ(folder.finishRollback(), InstallFolder::Rollback::heldUp);
         },
         [](const InstallFolder& folder, const std::string&) {
             EXPECT_EQ(folder.finishRollback(), InstallFolder::Rollback::restored);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        ReleasePlace place;
        if (row.installed) {
            place.installed.install(place.staged.string(), 60);
        }
        if (row.decided) {
            ASSERT_TRUE(place.installed.decideRollback());
        }
        FileDescriptor held(::open(place.root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(place.installed.lock());
        const auto before = place.state();
        if (row.waiting) {
            row.waiting(place.installed);
        } else {
            try {
                row.run(place.installed, place.staged.string());
                ADD_FAILURE() << "not held up";
            } catch (const std::system_error& error) {
                EXPECT_EQ(error.code().value(), EAGAIN);
            }
        }
        EXPECT_EQ(place.state(), before);

        const InstallFolder watcherSide(place.folder.string(), InstallFolder::LockWait::untilFree);
        std::future<void> step =
            std::async(std::launch::async, [&] { row.run(watcherSide, place.staged.string()); });
        EXPECT_EQ(step.wait_for(500ms), std::future_status::timeout);
        EXPECT_EQ(place.state(), before);
        held.reset();
        ASSERT_EQ(step.wait_for(20s), std::future_status::ready);
        step.get();
        EXPECT_NE(place.state(), before);
    }
}

// What is made beside the folder is made under the lock, so that another session's clearing of
// abandoned folders never meets one made but not held yet: while another holder has the lock, neither the
// test whether names swap nor a folder to unpack into is made, and neither waits for it here.
TEST(InstallFolderLock, NoFolderIsMadeBesideTheFolderWithoutTheLock) {
    ReleasePlace place;
    const auto refusal = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::system_error& error) {
            return error.code().value();
        }
        return 0;
    };
    FileDescriptor held(::open(place.root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    const auto before = place.beside();
    EXPECT_EQ(refusal([&] { place.installed.canExchangeNames(); }), EAGAIN);
    EXPECT_EQ(refusal([&] { place.installed.makeStaging(); }), EAGAIN);
    EXPECT_EQ(place.beside(), before);
    held.reset();
    EXPECT_TRUE(place.installed.canExchangeNames());
    const auto [staging, hold] = place.installed.makeStaging();
    EXPECT_TRUE(fs::is_directory(staging));
}

// A release kept for the next start while another process holds the lock is kept at once under a name of
// its own, which nothing clears; the next start that gets the lock makes the newest kept release the
// pending one, and drops older ones.
TEST(InstallFolderLock, AReleaseKeptWhileTheLockIsTakenWaitsForTheNextStartThatGetsIt) {
    ReleasePlace place;
    const fs::path kept = place.root.path() / ".brimlow-kept-abc123";
    FileDescriptor held(::open(place.root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(place.installed.keepPending(place.staged.string()));
    const std::set<std::string> keptAside{"brimlow", kept.filename().string()};
    EXPECT_EQ(place.beside(), keptAside);
    EXPECT_EQ(ReleasePlace::versionAt(kept), "2.0.0");
    // A start while the lock is still taken leaves it.
    place.installed.clearAbandonedFolders();
    place.installed.takeUpKeptReleases();
    EXPECT_EQ(place.beside(), keptAside);
    held.reset();

    // Meanwhile an older release waits as the pending one, another older one was kept aside, and one
    // that a process still holds is being kept right now.
    ReleasePlace::makeRelease(place.installed.pending(), "1.5.0", 59, "");
    ReleasePlace::makeRelease(place.root.path() / ".brimlow-kept-older", "1.8.0", 58, "");
    ReleasePlace::makeRelease(place.root.path() / ".brimlow-kept-inuse", "3.0.0", 61, "");
    FileDescriptor inUse(::open((place.root.path() / ".brimlow-kept-inuse").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(inUse.get(), LOCK_EX | LOCK_NB), 0);
    place.installed.takeUpKeptReleases();
    EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.pending", ".brimlow-kept-inuse"}));
    EXPECT_EQ(ReleasePlace::versionAt(place.installed.pending()), "2.0.0");
    inUse.reset();
    place.installed.takeUpKeptReleases();
    EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.pending"}));
    EXPECT_EQ(ReleasePlace::versionAt(place.installed.pending()), "3.0.0");

    // With the lock free, a release is kept as the pending one straight away.
    ReleasePlace::makeRelease(place.staged, "4.0.0", 62, "");
    EXPECT_TRUE(place.installed.keepPending(place.staged.string()));
    EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.pending"}));
    EXPECT_EQ(ReleasePlace::versionAt(place.installed.pending()), "4.0.0");
}

// Taking up a kept release never loses both it and the one that waited before: whether its renames fail
// (a full or failing disk) or it is killed at any of its steps, the newer release is whole at one of the
// two names, and the next start that gets the lock makes it the pending one.
TEST(InstallFolderLock, TakingUpAKeptReleaseKeepsTheNewerOneWholeAtEveryStep) {
    const auto whole = [](const fs::path& at) {
        return fs::exists(at / "brimlow") && fs::exists(at / "brimlow.release") &&
               readTextFile(at / "VERSION") == "2.0.0";
    };
    std::vector<std::string> tamperings = {"-e inject=rename,renameat,renameat2:error=EIO"};
    for (const char* call : {"renameat2", "unlinkat"}) {
        for (int nth = 1; nth <= 6; ++nth) {
            tamperings.push_back("-e inject=" + std::string(call) +
                                 ":signal=SIGKILL:when=" + std::to_string(nth));
        }
    }
    for (const std::string& tampering : tamperings) {
        SCOPED_TRACE(tampering);
        ReleasePlace place;
        fs::remove_all(place.staged);
        const fs::path kept = place.root.path() / ".brimlow-kept-abc123";
        ReleasePlace::makeRelease(place.installed.pending(), "1.5.0", 59, "");
        ReleasePlace::makeRelease(kept, "2.0.0", 60, "");
        runStep(tampering, {"take-up", place.folder.string()});
        EXPECT_TRUE(whole(kept) || whole(place.installed.pending()))
            << ::testing::PrintToString(place.beside());
        place.installed.takeUpKeptReleases();
        EXPECT_EQ(place.beside(), (std::set<std::string>{"brimlow", ".brimlow.pending"}));
        EXPECT_TRUE(whole(place.installed.pending()));
    }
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

// A desktop session of the test's own, as the watcher sees one: a listening socket that the session bus
// address names, no display, and windows drawn offscreen.
class TestSession {
public:
    TemporaryFolder folder;
    const std::string busPath = (folder.path() / "bus").string();

private:
    UnixSocket bus_{busPath, true};
    ScopedEnvironment busAddress_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath};
    ScopedEnvironment display_{"DISPLAY", std::nullopt};
    ScopedEnvironment wayland_{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnvironment platform_{"QT_QPA_PLATFORM", "offscreen"};
};

// The watcher in this process, with scripts standing in for the new and the previous release: the
// installed folder's executable is the new release, the previous folder's the one that comes back.
class UpdateTrialTest : public ::testing::Test {
protected:
    // Installs a new release whose executable runs `script`, on trial for build 60.
    static void installNewRelease(ReleasePlace& place, const std::string& script) {
        fs::remove_all(place.staged);
        ReleasePlace::makeRelease(place.staged, "2.0.0", 60,
                                  "echo 2.0.0 >> '" + place.started.string() + "'\n" + script);
        place.installed.install(place.staged.string(), 60);
    }

    // Runs the watcher for build 60; the replaced release is `replaced`, a process that has quit already
    // unless one is given.
    static bool runTrial(ReleasePlace& place, std::chrono::milliseconds bound = 10s,
                         std::optional<pid_t> replaced = std::nullopt) {
        UpdateTrial trial(place.installed, 60, UpdateTrial::Options{bound, 20ms, 10s});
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

    TestSession session;
    const std::string& busPath = session.busPath;
    CapturedLog log;
};

TEST_F(UpdateTrialTest, ANewReleaseThatEndsItsTrialStays) {
    ReleasePlace place;
    installNewRelease(place, "rm '" + place.installed.trial() + "'\nexec sleep 1");
    EXPECT_TRUE(runTrial(place));
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "2.0.0");
    EXPECT_EQ(place.startedVersions(1), "2.0.0\n");
    EXPECT_TRUE(place.installed.refusedBuilds().empty());
    EXPECT_TRUE(log.lines("update", Log::Level::error).empty());
}

TEST_F(UpdateTrialTest, TheNewReleaseStartsOnceTheReplacedOneHasQuit) {
    // The replaced release is no child of the watcher's, as in real use: an orphan that someone else
    // reaps, alive for a second.
    FILE* shell = ::popen("sleep 1 >/dev/null 2>&1 & echo $!", "r");
    ASSERT_NE(shell, nullptr);
    int replaced = 0;
    ASSERT_EQ(std::fscanf(shell, "%d", &replaced), 1);
    ::pclose(shell);
    ReleasePlace place;
    // It notes whether the replaced release still ran (not a zombie) when it started.
    installNewRelease(place, "if [ -e /proc/" + std::to_string(replaced) +
                                 " ] && ! grep -q '^[0-9]* (.*) Z' /proc/" + std::to_string(replaced) +
                                 "/stat; then echo overlap >> '" + place.started.string() + "'; fi\nrm '" +
                                 place.installed.trial() + "'");
    EXPECT_TRUE(runTrial(place, 10s, replaced));
    EXPECT_EQ(readTextFile(place.started), "2.0.0\n");
}

TEST_F(UpdateTrialTest, OnlyAFailureOfItsOwnRefusesTheNewRelease) {
    struct Row {
        const char* what;
        std::string script;
        std::chrono::milliseconds bound;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"it exits with an error while the session runs",
         "echo 'brimlow: cannot load the application library' >&2\nexit 1", 10s, true},
        {"it crashes", "kill -SEGV $$", 10s, true},
        {"it aborts", "kill -ABRT $$", 10s, true},
        {"it runs but never ends its trial", "exec sleep 60", 500ms, true},
        {"it found no platform to draw on, where the release before opens one",
         "exit " + std::to_string(UpdateTrial::noPlatformStatus), 10s, true},
        {"the user quits it", "exit 0", 10s, false},
        {"the session ends it", "kill -TERM $$", 10s, false},
        {"another Brimlow keeps the session's name", "exit " + std::to_string(UpdateTrial::nameTakenStatus),
         10s, false},
        // Last, since it ends the session.
        {"it loses its session", "rm '" + busPath + "'\nexit 1", 10s, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log.entries.clear();
        ReleasePlace place;
        installNewRelease(place, row.script);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(runTrial(place, row.bound), !row.refused);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 8s);
        if (row.refused) {
            // The release that ran before is back at the same path and started again; the new one is gone.
            EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
            EXPECT_EQ(place.startedVersions(2), "2.0.0\n1.0.0\n");
            EXPECT_EQ(place.beside(),
                      (std::set<std::string>{"brimlow", "started", ".brimlow.refused-builds"}));
            EXPECT_EQ(place.installed.refusedBuilds(), std::set<std::uint64_t>{60});
            EXPECT_EQ(log.lines("update", Log::Level::error),
                      std::vector<std::string>{withBuild(UpdateTexts::rolledBack, 60)});
        } else {
            // Nothing is refused: the trial waits for the next start, with the way back kept.
            EXPECT_EQ(ReleasePlace::versionAt(place.folder), "2.0.0");
            EXPECT_EQ(ReleasePlace::versionAt(place.installed.previous()), "1.0.0");
            EXPECT_EQ(place.installed.trialBuild(), 60u);
            EXPECT_TRUE(place.installed.refusedBuilds().empty());
            EXPECT_EQ(log.lines("update", Log::Level::info),
                      std::vector<std::string>{withBuild(UpdateTexts::trialLeftOpen, 60)});
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(readTextFile(place.started), "2.0.0\n");
        }
    }
}

TEST_F(UpdateTrialTest, AnExecutableThatCannotBeStartedGivesWayToo) {
    ReleasePlace place;
    installNewRelease(place, "");
    writeTextFile(place.folder / "brimlow", "#!/nonexistent/interpreter\n", runnable);
    EXPECT_FALSE(runTrial(place));
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
    EXPECT_EQ(place.startedVersions(1), "1.0.0\n");
}

TEST_F(UpdateTrialTest, TheWatcherModeTakesOnlyAFolderABuildAndAProcess) {
    ReleasePlace place;
    EXPECT_EQ(UpdateTrial::runMode({"--statusline"}), std::nullopt);
    EXPECT_EQ(UpdateTrial::runMode({}), std::nullopt);
    const std::string f = place.folder.string();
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
    EXPECT_EQ(UpdateTrial::watcherArguments(place.installed, 60, 4321),
              (std::vector<std::string>{"--update-trial", place.folder.string(), "60", "4321"}));
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
}

// The real executable in both folders, beside an application library that stands in for the release's
// (see StandInApplication.cpp): what a start of the installed release does with an update that was cut
// short, however it was cut short.
class UpdateAtStartTest : public ::testing::Test {
protected:
    // A release folder of the real executable whose stand-in application does `behaviour`.
    static void makeRealRelease(const fs::path& at, const std::string& version, std::uint64_t build,
                                const std::string& behaviour) {
        ReleasePlace::makeRelease(at, version, build, "");
        fs::copy_file(BRIMLOW_EXECUTABLE, at / "brimlow", fs::copy_options::overwrite_existing);
        fs::copy_file(BRIMLOW_STAND_IN_APPLICATION, at / "lib" / "libbrimlow_gui.so");
        writeTextFile(at / "behaviour", behaviour);
    }

    // Starts the installed release as the next login does, its standard error (and that of whatever
    // it leaves running) going to `errors`; its exit status.
    static int startAtLogin(const ReleasePlace& place, const fs::path& errors = "/dev/null") {
        const std::string command = "env -u " + std::string(UpdateTrial::restartVariable) +
                                    " BRIMLOW_TEST_STARTS='" + place.started.string() + "' '" +
                                    (place.folder / "brimlow").string() + "' 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs the previous release's executable as the watcher of build 60, in a process where every new
    // process fails with `error` as on a machine out of processes or memory; its exit status.
    static int watchWhereNoProcessStarts(const ReleasePlace& place, int error) {
        const RefusedCalls noProcess = RefusedCalls::failing(
            {
#ifdef SYS_fork
                SYS_fork, SYS_vfork,
#endif
                SYS_clone, SYS_clone3},
            error);
        // The replaced release has quit already.
        const pid_t replaced = ::fork();
        if (replaced == 0) {
            ::_exit(0);
        }
        ::waitpid(replaced, nullptr, 0);
        std::vector<std::string> arguments = UpdateTrial::watcherArguments(place.installed, 60, replaced);
        arguments.insert(arguments.begin(), place.installed.previous() + "/brimlow");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            if (noProcess.set()) {
                ::execve(argv[0], argv.data(), environ);
            }
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(watcher, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Whether nothing of the update is open any more.
    static bool settled(const ReleasePlace& place) {
        return !place.installed.isOnTrial() && !fs::exists(place.installed.rollbackMark()) &&
               !fs::exists(place.installed.previous());
    }

    TestSession session;
};

TEST_F(UpdateAtStartTest, AnUpdateCutShortIsCarriedThroughByTheNextStart) {
    struct Row {
        const char* what;
        std::string behaviour;
        // What cut the update short, after the install put the new release on trial.
        std::function<void(ReleasePlace&)> cut;
        // The versions started from the next login on, and whether the new release stays.
        std::string started;
        bool stays;
    };
    const auto killedWatcher = [](ReleasePlace& place) {
        const auto watcher = UpdateTrial::startWatcher(place.installed, 60, ::getpid());
        ASSERT_TRUE(watcher);
        ::kill(*watcher, SIGKILL);
        ::waitpid(*watcher, nullptr, 0);
        // Whatever it may have started has ended.
        std::this_thread::sleep_for(1s);
        fs::remove(place.started);
    };
    const std::vector<Row> rows = {
        {"the watcher was killed as soon as it existed", "abort", killedWatcher, "2.0.0\n1.0.0\n", false},
        {"the session ended at the swap", "abort", [](ReleasePlace&) {}, "2.0.0\n1.0.0\n", false},
        {"the watcher died right after it decided on a rollback", "abort",
         [](ReleasePlace& place) { ASSERT_TRUE(place.installed.decideRollback()); }, "1.0.0\n", false},
        {"the application library cannot be loaded", "broken",
         [](ReleasePlace& place) {
             writeTextFile(place.folder / "lib" / "libbrimlow_gui.so", "not a library");
         },
         "1.0.0\n", false},
        {"the new release runs well", "run", [](ReleasePlace&) {}, "2.0.0\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReleasePlace place;
        makeRealRelease(place.folder, "1.0.0", 1, "run");
        makeRealRelease(place.staged, "2.0.0", 60, row.behaviour);
        place.installed.install(place.staged.string(), 60);
        row.cut(place);

        EXPECT_EQ(startAtLogin(place), 0);
        EXPECT_EQ(place.startedVersions(std::count(row.started.begin(), row.started.end(), '\n')),
                  row.started);
        EXPECT_TRUE(waitFor([&] { return settled(place); }));
        EXPECT_EQ(ReleasePlace::versionAt(place.folder), row.stays ? "2.0.0" : "1.0.0");
        EXPECT_EQ(place.installed.refusedBuilds(),
                  row.stays ? std::set<std::uint64_t>{} : std::set<std::uint64_t>{60});
        std::set<std::string> expected{"brimlow", "started"};
        if (!row.stays) {
            expected.insert(".brimlow.refused-builds");
        }
        EXPECT_EQ(place.beside(), expected);
    }
}

// A release that fails at its start is judged against the release that ran here before, started the same
// way to open the platform: where that opens, the failure is the new release's own, whatever it was (a
// crash, an error exit, the toolkit's report that it found nothing to draw on); where it cannot either,
// neither release could run here, and the trial waits for a later start. A failure where no session is
// named at all refuses nothing, and a release that runs ends its trial wherever it is. Whatever the watcher
// decides, the start's standard error says too, while the log goes to a journal.
TEST_F(UpdateAtStartTest, TheReleaseThatRanBeforeJudgesAFailedStart) {
    const std::string bus = "unix:path=" + session.busPath;
    enum class Ends { stays, withoutDisplay, leftOpen, refused };
    struct Row {
        const char* what;
        // What the new release does once started, and whether the release before opens the platform.
        std::string behaviour;
        bool knownOpens;
        Ends ends;
        // The session bus named; none is, with no display either, where no session was ever named.
        std::optional<std::string> bus;
    };
    const std::vector<Row> rows = {
        {"a crash where the release before opens the platform", "abort", true, Ends::refused, bus},
        {"an error exit where the release before opens the platform", "fail", true, Ends::refused, bus},
        {"no platform opened where the release before opens one", "noplatform", true, Ends::refused, bus},
        {"a crash where the release before cannot open one either", "abort", false, Ends::withoutDisplay,
         bus},
        {"no platform opened where neither release can", "noplatform", false, Ends::withoutDisplay, bus},
        {"a release that runs where the release before could not open a window", "run", false, Ends::stays,
         bus},
        {"a crash where neither a display nor a bus is named", "abort", true, Ends::leftOpen, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PrivateJournal journal;
        const ScopedEnvironment journalSocket("BRIMLOW_JOURNAL_SOCKET", journal.path());
        const ScopedEnvironment busAddress("DBUS_SESSION_BUS_ADDRESS", row.bus);
        ReleasePlace place;
        makeRealRelease(place.folder, "1.0.0", 1, "run");
        if (!row.knownOpens) {
            writeTextFile(place.folder / "platform", "none");
        }
        makeRealRelease(place.staged, "2.0.0", 60, row.behaviour);
        place.installed.install(place.staged.string(), 60);
        const fs::path errors = place.root.path() / "errors";

        EXPECT_EQ(startAtLogin(place, errors), 0);
        std::string logged;
        switch (row.ends) {
        case Ends::stays:
            EXPECT_TRUE(waitFor([&] { return settled(place); }));
            EXPECT_EQ(ReleasePlace::versionAt(place.folder), "2.0.0");
            EXPECT_TRUE(place.installed.refusedBuilds().empty());
            break;
        case Ends::withoutDisplay:
        case Ends::leftOpen:
            logged = withBuild(row.ends == Ends::leftOpen ? UpdateTexts::trialLeftOpen
                                                          : UpdateTexts::trialWaitsForDisplay,
                               60);
            // The watcher has judged once it says how.
            EXPECT_TRUE(journal.waitForMessage(logged, 10s)) << journal.messages();
            EXPECT_TRUE(waitFor([&] { return !place.installed.isWatched(); }));
            EXPECT_EQ(place.installed.trialBuild(), 60u);
            EXPECT_EQ(ReleasePlace::versionAt(place.folder), "2.0.0");
            EXPECT_EQ(ReleasePlace::versionAt(place.installed.previous()), "1.0.0");
            EXPECT_TRUE(place.installed.refusedBuilds().empty());
            break;
        case Ends::refused:
            logged = withBuild(UpdateTexts::rolledBack, 60);
            EXPECT_TRUE(journal.waitForMessage(logged, 10s)) << journal.messages();
            EXPECT_TRUE(waitFor([&] { return settled(place); }));
            EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
            EXPECT_EQ(place.installed.refusedBuilds(), std::set<std::uint64_t>{60});
            break;
        }
        // Only the releases were started as the application; a refused one gave way to the one before.
        const std::string started = row.ends == Ends::refused ? "2.0.0\n1.0.0\n" : "2.0.0\n";
        EXPECT_EQ(place.startedVersions(std::count(started.begin(), started.end(), '\n')), started);
        EXPECT_EQ(journal.messages(), logged.empty() ? "" : logged + "\n");
        if (!logged.empty()) {
            EXPECT_TRUE(waitFor([&] { return readTextFile(errors).find(logged) != std::string::npos; }))
                << readTextFile(errors);
        }
    }
}

// A watcher that the machine cannot give a new process (out of processes or memory) has learnt nothing
// about the new release: the trial waits for the next start.
TEST_F(UpdateAtStartTest, AReleaseThatTheMachineCannotStartNowWaitsForTheNextStart) {
    for (const int error : {EAGAIN, ENOMEM}) {
        SCOPED_TRACE(std::strerror(error));
        PrivateJournal journal;
        const ScopedEnvironment journalSocket("BRIMLOW_JOURNAL_SOCKET", journal.path());
        ReleasePlace place;
        makeRealRelease(place.folder, "1.0.0", 1, "run");
        makeRealRelease(place.staged, "2.0.0", 60, "run");
        place.installed.install(place.staged.string(), 60);

        EXPECT_EQ(watchWhereNoProcessStarts(place, error), 0);
        const std::string logged = withBuild(UpdateTexts::trialNotStarted, 60, std::strerror(error));
        EXPECT_TRUE(journal.waitForMessage(logged, 10s)) << journal.messages();
        EXPECT_EQ(journal.messages(), logged + "\n");
        EXPECT_EQ(place.installed.trialBuild(), 60u);
        EXPECT_EQ(ReleasePlace::versionAt(place.folder), "2.0.0");
        EXPECT_EQ(ReleasePlace::versionAt(place.installed.previous()), "1.0.0");
        EXPECT_TRUE(place.installed.refusedBuilds().empty());
        EXPECT_EQ(readTextFile(place.started), "");
    }
}

// Where a systemd user manager runs, the watcher runs in a scope of its own: the unit of the release it
// replaced may stop when that release quits, and take what is left in it along.
TEST_F(UpdateAtStartTest, TheWatcherRunsInAScopeOfItsOwn) {
    ReleasePlace place;
    makeRealRelease(place.folder, "1.0.0", 1, "run");
    makeRealRelease(place.staged, "2.0.0", 60, "run");
    place.installed.install(place.staged.string(), 60);
    PrivateSessionBus bus;
    ManagerStandIn manager("done");
    const std::optional<pid_t> watcher = UpdateTrial::startWatcher(place.installed, 60, ::getpid());
    ASSERT_TRUE(watcher);
    const std::optional<nlohmann::json> call = manager.nextCall();
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["properties"]["PIDs"]["value"], nlohmann::json::array({*watcher})) << call->dump();
    ::kill(*watcher, SIGKILL);
    ::waitpid(*watcher, nullptr, 0);
}

// Another process holds the update lock as a start finds an update that was cut short: the start waits for
// nothing, and the release being rolled back never runs. A rollback begun is handed to the watcher of the
// release it puts back, which finishes it once the lock is free and starts that; a trial open goes to a
// new watcher, which starts the release on trial at once and ends its trial, once it has said that it
// runs, when the lock is free.
TEST_F(UpdateAtStartTest, AStartWhileAnotherProcessHoldsTheLockWaitsForNothing) {
    struct Row {
        const char* what;
        bool decided;
        // What runs while the lock is taken, and what stays once it is free.
        std::string meanwhile;
        std::string stays;
    };
    const std::vector<Row> rows = {
        {"a rollback begun", true, "", "1.0.0"},
        {"a trial that nobody watches", false, "2.0.0\n", "2.0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReleasePlace place;
        makeRealRelease(place.folder, "1.0.0", 1, "run");
        makeRealRelease(place.staged, "2.0.0", 60, "run");
        place.installed.install(place.staged.string(), 60);
        if (row.decided) {
            ASSERT_TRUE(place.installed.decideRollback());
        }
        std::optional<LockHeldElsewhere> held(std::in_place, place.installed, 60s);
        ASSERT_TRUE(held->took());
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(startAtLogin(place), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        // Long past the time a release takes to say that it runs.
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(readTextFile(place.started), row.meanwhile);
        EXPECT_FALSE(settled(place));

        held.reset();
        EXPECT_TRUE(waitFor([&] { return settled(place) && !place.installed.isWatched(); }));
        EXPECT_EQ(ReleasePlace::versionAt(place.folder), row.stays);
        EXPECT_EQ(place.installed.refusedBuilds(),
                  row.decided ? std::set<std::uint64_t>{60} : std::set<std::uint64_t>{});
        const std::string started = row.meanwhile + (row.decided ? "1.0.0\n" : "");
        EXPECT_EQ(place.startedVersions(std::count(started.begin(), started.end(), '\n')), started);
    }
}

TEST_F(UpdateAtStartTest, ASwapCutShortBetweenTwoRenamesIsRepairedByTheStart) {
    ReleasePlace place;
    fs::rename(place.folder, place.installed.previous());
    EXPECT_EQ(UpdateTrial::resumeAtStart(place.installed, false), UpdateTrial::Start::proceed);
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "1.0.0");
    EXPECT_FALSE(fs::exists(place.installed.previous()));
}

TEST_F(UpdateAtStartTest, AQuitInTheFirstSecondsLeavesTheTrialToTheNextStart) {
    ReleasePlace place;
    makeRealRelease(place.folder, "1.0.0", 1, "run");
    makeRealRelease(place.staged, "2.0.0", 60, "quit");
    place.installed.install(place.staged.string(), 60);
    EXPECT_EQ(startAtLogin(place), 0);
    EXPECT_EQ(place.startedVersions(1), "2.0.0\n");
    EXPECT_TRUE(waitFor([&] { return !place.installed.isWatched(); }));
    EXPECT_EQ(place.installed.trialBuild(), 60u);
    EXPECT_EQ(ReleasePlace::versionAt(place.installed.previous()), "1.0.0");
    EXPECT_TRUE(place.installed.refusedBuilds().empty());

    // Next time it starts well, and stays.
    writeTextFile(place.folder / "behaviour", "run");
    EXPECT_EQ(startAtLogin(place), 0);
    EXPECT_EQ(place.startedVersions(2), "2.0.0\n2.0.0\n");
    EXPECT_TRUE(waitFor([&] { return settled(place); }));
    EXPECT_EQ(ReleasePlace::versionAt(place.folder), "2.0.0");
    EXPECT_TRUE(place.installed.refusedBuilds().empty());
}

} // namespace
} // namespace brimlow::testing
