// Self-update end to end: the updater finds a release on the local HTTPS update server, downloads it,
// checks it and replaces a Brimlow folder in a temporary place, then starts the new version.
#include "update/AppUpdater.h"

#include "phone/AwaitTask.h"
#include "platform/InstallFolder.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "support/CapturedLog.h"
#include "support/OwnMountNamespace.h"
#include "update/LockHeldElsewhere.h"
#include "update/PrivateUpdates.h"
#include "update/SelfUpdateFixture.h"
#include "update/UpdateStartup.h"
#include "update/UpdateTestSupport.h"
#include "update/UpdateTexts.h"
#include "update/UpdateTrial.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Failure = UpdateError::Failure;

const PrivateUpdateCredentials credentials{"tester", "s3cret"};
const QString basicValue = "Basic dGVzdGVyOnMzY3JldA==";

TEST_F(SelfUpdate, ScheduledUpdateIsInstalledWhileTheUserIsIdle) {
    servePublicRelease(artifact);
    makeUpdater();
    runScheduledCheck();
    EXPECT_EQ(installedVersion(), "2.0.0");
    EXPECT_EQ(readTextFile(installed / "lib" / "module.so"), "module of 2.0.0");
    EXPECT_EQ(relaunched, (installed / "brimlow").string());
    EXPECT_TRUE(newVersionStarted());
    EXPECT_TRUE(leftovers().empty());
    // The app decided when; the user was not asked.
    EXPECT_TRUE(record->offers.empty());
    EXPECT_TRUE(record->failures.empty());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/brimlow/linux/feed.xml");
    EXPECT_EQ(requests[1].path, artifactPath);
    for (const auto& request : requests) {
        EXPECT_EQ(request.authorization, std::nullopt);
    }
}

TEST_F(SelfUpdate, BusyUserGetsTheUpdateAtTheFirstIdleMinute) {
    servePublicRelease(artifact);
    makeUpdater();
    bool busy = true;
    updater->setIsBusy([&] { return busy; });
    runScheduledCheck();
    EXPECT_TRUE(updater->hasPendingInstall());
    EXPECT_TRUE(software().hasStagedUpdate());
    EXPECT_EQ(installedVersion(), "1.0.0");
    clock.advance(60);
    drainEventLoop();
    EXPECT_EQ(installedVersion(), "1.0.0");
    busy = false;
    clock.advance(60);
    ASSERT_TRUE(runEventLoopUntil([&] { return !relaunched.empty(); }));
    EXPECT_EQ(installedVersion(), "2.0.0");
    EXPECT_TRUE(newVersionStarted());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SelfUpdate, AWaitingUpdateIsInstalledByTheNextStartOnTrial) {
    downloadWhileTheUserIsBusy();
    quitApplication();
    // The running release stays until the next start, which can watch the new one start.
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_TRUE(relaunched.empty());
    EXPECT_FALSE(software().hasStagedUpdate());
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(readTextFile(root.path() / ".Brimlow.pending" / "VERSION"), "2.0.0");
    updater.reset();

    // The next start: the release that ran swaps the kept one in and starts its watcher, which records
    // how it was started here, from the replaced folder.
    writeTextFile(installed / "brimlow",
                  "#!/bin/sh\necho \"$0 $*\" > '" + (root.path() / "started").string() + "'\n",
                  fs::perms::owner_all);
    ASSERT_TRUE(
        UpdateStartup::prepare(QString::fromStdString(installed.string()), 57, QCoreApplication::instance()));
    EXPECT_EQ(installedVersion(), "2.0.0");
    const fs::path previous = root.path() / ".Brimlow.previous";
    EXPECT_EQ(readTextFile(previous / "VERSION"), "1.0.0");
    EXPECT_EQ(readTextFile(root.path() / ".Brimlow.trial"), "60\n");
    EXPECT_FALSE(fs::exists(root.path() / ".Brimlow.pending"));
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            return readTextFile(root.path() / "started") == (previous / "brimlow").string() +
                                                                " --update-trial " + installed.string() +
                                                                " 60 " + std::to_string(::getpid()) + "\n";
        },
        10000))
        << readTextFile(root.path() / "started");
}

TEST_F(SelfUpdate, AKeptReleaseThatMayNotBeInstalledIsRemovedAtStart) {
    struct Row {
        const char* what;
        std::string version;
        std::uint64_t build;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"the running build", "1.0.0", 57, false},
        {"an older build", "0.9.0", 50, false},
        {"a build that could not start here", "2.0.0", 60, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        makeBrimlowFolder(root.path() / ".Brimlow.pending", row.version, row.build, root.path() / "started");
        if (row.refused) {
            ASSERT_TRUE(InstallFolder(installed.string()).refuseBuild(row.build));
        }
        EXPECT_FALSE(UpdateStartup::prepare(QString::fromStdString(installed.string()), 57,
                                            QCoreApplication::instance()));
        EXPECT_FALSE(fs::exists(root.path() / ".Brimlow.pending"));
        EXPECT_EQ(installedVersion(), "1.0.0");
        EXPECT_FALSE(fs::exists(root.path() / "started"));
    }
}

TEST_F(SelfUpdate, WhatACrashLeftOfUnpackingAndOfTestingTheFileSystemIsClearedAtStart) {
    fs::create_directories(root.path() / ".brimlow-update-Ab12Cd" / "lib");
    writeTextFile(root.path() / ".brimlow-update-Ab12Cd" / "lib" / "module.so", "half written");
    fs::create_directories(root.path() / ".brimlow-swap-Ef34Gh");
    fs::create_directories(root.path() / ".brimlow-swap-Ij56Kl");
    EXPECT_FALSE(
        UpdateStartup::prepare(QString::fromStdString(installed.string()), 57, QCoreApplication::instance()));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(SelfUpdate, TheUserIsAskedWhenAutomaticUpdatesAreOff) {
    servePublicRelease(artifact);
    makeUpdater();
    updater->setAutomaticallyUpdates(false);
    record->installNow = false;
    runScheduledCheck();
    ASSERT_EQ(record->offers.size(), 1u);
    EXPECT_EQ(record->offers[0].versionText(), "2.0.0 (60)");
    // The app was asked to come forward for it.
    EXPECT_EQ(record->activations, 1);
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_EQ(server.requests().size(), 1u);

    record->installNow = true;
    runCheckTheUserAskedFor();
    EXPECT_EQ(installedVersion(), "2.0.0");
    EXPECT_TRUE(newVersionStarted());
}

TEST_F(SelfUpdate, OnlyTheReleaseForThisArchitectureIsTaken) {
    // Installed before markers named the architecture; the feed offers a newer build for another machine
    // first, by its element and by its name, then this machine's.
    writeTextFile(installed / "brimlow.release", releaseMarker("1.0.0", 57, ""));
    const std::string other = PrivateUpdates::artifactArchitecture() == "aarch64" ? "x86_64" : "aarch64";
    const std::string otherURL =
        "https://updates.test/brimlow/mac/Brimlow-2.1.0-62-linux-" + other + ".tar.gz";
    const QByteArray signature = key.sign(artifact);
    server.serve("updates.test", "/brimlow/linux/feed.xml",
                 feedDocument({{"2.1.0", 62, otherURL, artifact.size(), signature, "", ""},
                               {"2.1.0", 61, artifactURL + "?other", artifact.size(), signature,
                                "<brimlow:architecture>" + other + "</brimlow:architecture>", ""},
                               {"2.0.0", 60, artifactURL, artifact.size(), signature, "", ""}}));
    server.serve("updates.test", artifactPath, artifact);
    makeUpdater();
    runScheduledCheck();
    EXPECT_EQ(installedVersion(), "2.0.0");
    EXPECT_TRUE(newVersionStarted());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, artifactPath);
}

TEST_F(SelfUpdate, RefusedDownloadsAreDeletedAndNothingIsInstalled) {
    QByteArray tampered = artifact;
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
    const ReleaseKey stranger(9);
    fs::remove(root.path() / "release" / "brimlow.release");
    const QByteArray unmarked = packFolder(root.path() / "release");
    struct Row {
        const char* what;
        QByteArray feed;
        QByteArray served;
        Failure failure;
    };
    const std::vector<Row> rows = {
        {"tampered", feedFor(artifactURL, key), tampered, Failure::badSignature},
        {"signed by another key", feedFor(artifactURL, stranger), artifact, Failure::badSignature},
        {"shorter than announced", feedFor(artifactURL, key), artifact.chopped(1), Failure::lengthMismatch},
        {"longer than announced", feedFor(artifactURL, key), artifact + "x", Failure::tooLarge},
        {"not an archive", feedDocument({{"2.0.0", 60, artifactURL, 5, key.sign("hello"), "", ""}}), "hello",
         Failure::artifactInvalid},
        {"a release without its marker",
         feedDocument({{"2.0.0", 60, artifactURL, unmarked.size(), key.sign(unmarked), "", ""}}), unmarked,
         Failure::artifactInvalid},
    };
    makeUpdater();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        record->failures.clear();
        server.serve("updates.test", "/brimlow/linux/feed.xml", row.feed);
        server.serve("updates.test", artifactPath, row.served);
        runCheckTheUserAskedFor();
        EXPECT_EQ(record->failures, std::vector<Failure>{row.failure});
        EXPECT_EQ(installedVersion(), "1.0.0");
        EXPECT_FALSE(software().hasStagedUpdate());
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_TRUE(relaunched.empty());
}

TEST_F(SelfUpdate, FeedFailuresAreShownWhenTheUserAsked) {
    makeUpdater();
    struct Row {
        const char* what;
        QJsonObject route;
        Failure failure;
    };
    server.serve("updates.test", "/bad-feed", "<rss><channel><item>");
    const std::vector<Row> rows = {
        {"malformed", {{"file", "file-1"}}, Failure::feedInvalid},
        {"missing", {{"status", 404}, {"file", "file-1"}}, Failure::serverError},
        {"100 MB", {{"zeros", 100 * 1024 * 1024}}, Failure::tooLarge},
        {"never answers", {{"hang", true}}, Failure::timedOut},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        record->failures.clear();
        server.setRoute("updates.test", "/brimlow/linux/feed.xml", row.route);
        runCheckTheUserAskedFor();
        EXPECT_EQ(record->failures, std::vector<Failure>{row.failure});
    }
    // A scheduled check keeps its failure to the log.
    record->failures.clear();
    server.setRoute("updates.test", "/brimlow/linux/feed.xml", rows[0].route);
    CapturedLog log;
    runScheduledCheck();
    EXPECT_TRUE(record->failures.empty());
    EXPECT_EQ(log.lines("update", Log::Level::error).size(), 1u);
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(SelfUpdate, NothingNewerIsSaidOnlyWhenTheUserAsked) {
    server.serve("updates.test", "/brimlow/linux/feed.xml",
                 feedDocument({{"1.0.0", 57, artifactURL, artifact.size(), key.sign(artifact), "", ""}}));
    makeUpdater();
    runScheduledCheck();
    EXPECT_EQ(record->upToDate, 0);
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->upToDate, 1);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(SelfUpdate, PrivateChannelSendsTheCredentialsOnlyToTheUpdateServer) {
    credentialStore.stored = credentials;
    server.serve("updates.test", "/brimlow/mac/testing/feed.xml", feedFor(artifactURL, key),
                 {{"auth", basicValue}});
    server.serve("updates.test", artifactPath, artifact, {{"auth", basicValue}});
    CapturedLog log;
    makeUpdater();
    runCheckTheUserAskedFor();
    EXPECT_EQ(installedVersion(), "2.0.0");
    EXPECT_TRUE(newVersionStarted());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.authorization, basicValue.toStdString());
    }
    for (const auto& entry : log.entries) {
        EXPECT_EQ(entry.message.find("s3cret"), std::string::npos);
        EXPECT_EQ(entry.message.find(basicValue.toStdString()), std::string::npos);
        EXPECT_EQ(entry.message.find("dGVzdGVy"), std::string::npos);
    }
}

TEST_F(SelfUpdate, PrivateDownloadRedirectedToAnotherHostGoesWithoutCredentials) {
    credentialStore.stored = credentials;
    server.serve("updates.test", "/brimlow/mac/testing/feed.xml", feedFor(artifactURL, key),
                 {{"auth", basicValue}});
    server.setRoute(
        "updates.test", artifactPath,
        {{"auth", basicValue}, {"redirect", "https://mirror.test/releases/brimlow-2.0.0.tar.gz"}});
    server.serve("mirror.test", "/releases/brimlow-2.0.0.tar.gz", artifact);
    makeUpdater();
    runCheckTheUserAskedFor();
    EXPECT_EQ(installedVersion(), "2.0.0");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].authorization, basicValue.toStdString());
    EXPECT_EQ(requests[2].host, "mirror.test");
    EXPECT_EQ(requests[2].authorization, std::nullopt);
}

TEST_F(SelfUpdate, PrivateReleaseThatIsNotAPlainAllowedDownloadIsRefused) {
    credentialStore.stored = credentials;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {artifactURL + "?x=1", ""},
        {"https://mirror.test" + artifactPath, ""},
        {artifactURL, "<brimlow:releaseNotesLink>https://updates.test/n</brimlow:releaseNotesLink>"},
        {artifactURL, "<link>https://updates.test/info</link>"},
        {artifactURL, "<brimlow:deltas><enclosure url=\"" + artifactURL + "\"/></brimlow:deltas>"},
    };
    makeUpdater();
    for (const auto& [url, extra] : rows) {
        SCOPED_TRACE(url + extra);
        record->failures.clear();
        server.serve("updates.test", "/brimlow/mac/testing/feed.xml", feedFor(url, key, extra),
                     {{"auth", basicValue}});
        const std::size_t before = server.requests().size();
        runCheckTheUserAskedFor();
        EXPECT_EQ(record->failures, std::vector<Failure>{Failure::refused});
        // Only the feed was fetched.
        EXPECT_EQ(server.requests().size(), before + 1);
    }
    EXPECT_TRUE(record->offers.empty());
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(SelfUpdate, AFolderTheUserCannotChangeIsNotUpdated) {
    servePublicRelease(artifact);
    // Root may write almost anywhere; a folder reached through a link, here to a process folder, is
    // one place it may not replace.
    fs::path folder = root.path() / "locked" / "Brimlow";
    makeBrimlowFolder(folder, "1.0.0", 57, root.path() / "started");
    installed = folder;
    makeUpdater();
    if (::geteuid() != 0) {
        fs::permissions(folder.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    } else {
        fs::remove_all(folder);
        fs::create_directory_symlink("/proc/1", folder);
    }
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::notWritable});
    EXPECT_TRUE(record->offers.empty());
    EXPECT_EQ(server.requests().size(), 1u);
    const UpdateError error(Failure::notWritable, QString::fromStdString(folder.string()));
    EXPECT_TRUE(error.text().startsWith(QString::fromStdString(folder.string()) + " 폴더에 쓸 수 없어서"));
}

TEST_F(SelfUpdate, AFolderThatIsNotABrimlowReleaseIsNeverReplaced) {
    servePublicRelease(artifact);
    // Brimlow started from a folder it shares with other programs, such as /usr/bin, whose marker went
    // after the start.
    makeUpdater();
    fs::remove(installed / "brimlow.release");
    writeTextFile(installed / "other-tool", "not ours");
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::notReleaseFolder});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(readTextFile(installed / "other-tool"), "not ours");
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(SelfUpdate, BrimlowInstalledWithoutAMarkerDoesNotUpdateItself) {
    servePublicRelease(artifact);
    fs::remove(installed / "brimlow.release");
    AppUpdater::Environment environment = environmentOfInstalled();
    const AppUpdater unavailable(std::move(environment));
    EXPECT_FALSE(unavailable.isAvailable());
    EXPECT_EQ(unavailable.controller(), nullptr);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(SelfUpdate, AReleaseThatIsNotTheOfferedNewerOneIsRefused) {
    const std::string ours(PrivateUpdates::artifactArchitecture());
    struct Row {
        const char* what;
        std::string version;
        std::uint64_t build;
        std::string architecture;
    };
    // Each release is correctly signed, and the feed names this machine's architecture in the artifact's
    // name; only its marker says what it really is.
    const std::vector<Row> rows = {
        {"an old release offered as a new build", "0.5.0", 12, ours},
        {"the running build offered as a new one", "1.0.0", 57, ours},
        {"another build than offered", "2.0.0", 59, ours},
        {"another version than offered", "2.0.1", 60, ours},
        {"another architecture's release", "2.0.0", 60, ours == "aarch64" ? "x86_64" : "aarch64"},
        {"a release that names no architecture", "2.0.0", 60, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        makeUpdater();
        record->failures.clear();
        writeTextFile(root.path() / "release" / "brimlow.release",
                      releaseMarker(row.version, row.build, row.architecture));
        const QByteArray old = packFolder(root.path() / "release");
        server.serve("updates.test", "/brimlow/linux/feed.xml",
                     feedDocument({{"2.0.0", 60, artifactURL, old.size(), key.sign(old), "", ""}}));
        server.serve("updates.test", artifactPath, old);
        runCheckTheUserAskedFor();
        EXPECT_EQ(record->failures, std::vector<Failure>{Failure::releaseMismatch});
        EXPECT_EQ(installedVersion(), "1.0.0");
        EXPECT_FALSE(software().hasStagedUpdate());
        EXPECT_TRUE(leftovers().empty());
        // The same release is not downloaded again at the next check: only the feed is asked.
        const std::size_t requests = server.requests().size();
        runCheckTheUserAskedFor();
        EXPECT_EQ(server.requests().size(), requests + 1);
    }
    EXPECT_TRUE(relaunched.empty());
}

TEST_F(SelfUpdate, TheReplacedFolderWaitsUntilTheNextVersionHasRunAFewSeconds) {
    servePublicRelease(artifact);
    makeUpdater();
    runScheduledCheck();
    ASSERT_EQ(installedVersion(), "2.0.0");
    const fs::path previous = root.path() / ".Brimlow.previous";
    EXPECT_EQ(readTextFile(previous / "VERSION"), "1.0.0");
    // Starting the new version's updater is not enough to show that it runs.
    AppUpdater::Environment environment = environmentOfInstalled();
    const AppUpdater next(std::move(environment));
    ASSERT_TRUE(finishesSettingUp(next));
    ASSERT_TRUE(next.isAvailable());
    EXPECT_TRUE(fs::exists(previous));
    // Its event loop running for a few seconds once it has launched is; a launch slower than that has
    // not shown it yet.
    QObject context;
    bool launched = false;
    UpdateStartup::launchThenConfirm(QString::fromStdString(installed.string()), 60, std::nullopt, &context,
                                     [&] {
                                         std::this_thread::sleep_for(UpdateTrial::confirmAfter + 1s);
                                         launched = true;
                                     });
    ASSERT_TRUE(runEventLoopUntil([&] { return launched; }, 10000));
    drainEventLoop();
    EXPECT_TRUE(fs::exists(previous));
    EXPECT_TRUE(runEventLoopUntil([&] { return !fs::exists(previous); }, 10000));
    EXPECT_FALSE(fs::exists(root.path() / ".Brimlow.trial"));
    EXPECT_EQ(installedVersion(), "2.0.0");
}

TEST_F(SelfUpdate, AReleaseSwappedInWithoutATrialDropsTheOneItReplacedOnceItHasRun) {
    // What an updater that kept no trial leaves: the replaced release beside the one that runs.
    const fs::path previous = root.path() / ".Brimlow.previous";
    fs::copy(installed, previous, fs::copy_options::recursive);
    // Beside a folder that is not a release, a folder of that name is somebody else's and stays.
    const fs::path shared = root.path() / "bin";
    const fs::path sharedPrevious = root.path() / ".bin.previous";
    fs::create_directories(shared);
    fs::copy(installed, sharedPrevious, fs::copy_options::recursive);

    QObject context;
    UpdateStartup::confirmWhenRunning(QString::fromStdString(installed.string()), 57, nullptr, &context);
    UpdateStartup::confirmWhenRunning(QString::fromStdString(shared.string()), 57, nullptr, &context);
    drainEventLoop();
    EXPECT_TRUE(fs::exists(previous)) << "kept until the release has run a few seconds";
    EXPECT_TRUE(runEventLoopUntil([&] { return !fs::exists(previous); }, 10000));
    EXPECT_TRUE(fs::exists(sharedPrevious));
    EXPECT_EQ(installedVersion(), "1.0.0");
}

// Release 2.0.0 (build 60) on trial in place of 1.0.0 (build 57), as an update leaves it before the new
// release starts.
class UpdateConfirmation : public ::testing::Test {
protected:
    UpdateConfirmation() {
        makeBrimlowFolder(installed, "1.0.0", 57, root.path() / "started");
        makeBrimlowFolder(staged, "2.0.0", 60, root.path() / "started");
        folder.install(staged.string(), 60);
    }

    TemporaryFolder root;
    const fs::path installed = root.path() / "brimlow";
    const fs::path staged = root.path() / ".brimlow-update-abc123";
    const InstallFolder folder{installed.string()};
};

// Another process may hold the update lock for longer than the watcher's bound: the new version tries
// again, its event loop running meanwhile, for as long as it is taken, and ends its trial once it is free.
TEST_F(UpdateConfirmation, ATrialIsEndedOnceAnotherProcessLetsGoOfTheUpdateLock) {
    ASSERT_EQ(folder.trialBuild(), 60u);

    std::optional<FileDescriptor> held = folder.lock();
    ASSERT_TRUE(held);
    // Past the first try and the whole of the trial's bound.
    const auto holding = UpdateTrial::confirmAfter + UpdateTrial::Options{}.bound + 5s;
    std::thread holder([held = std::move(held), holding]() mutable {
        std::this_thread::sleep_for(holding);
        held.reset();
    });
    QObject context;
    UpdateStartup::confirmWhenRunning(QString::fromStdString(installed.string()), 60, nullptr, &context);
    EXPECT_TRUE(runEventLoopUntil([&] { return !folder.isOnTrial(); }, 80000));
    holder.join();
    EXPECT_FALSE(fs::exists(folder.previous()));
    EXPECT_EQ(readTextFile(installed / "VERSION"), "2.0.0");
}

// The watcher of an installed release could not be started while another process held the update lock:
// the release that runs is the one that was there, so the trial of the one that never ran is not ended for
// it, nor its way back removed; once the lock is free, the previous release is back at the path, and
// nothing is refused.
TEST_F(UpdateConfirmation, ATrialWhoseWatcherNeverStartedEndsOnlyByPuttingThePreviousReleaseBack) {
    // The watcher starts from the replaced release's executable, which cannot be run.
    fs::permissions(fs::path(folder.previous()) / "brimlow", fs::perms::owner_read | fs::perms::owner_write);
    std::optional<LockHeldElsewhere> held(std::in_place, folder, 60s);
    ASSERT_TRUE(held->took());
    QObject context;
    EXPECT_FALSE(UpdateInstaller(QString::fromStdString(installed.string())).startTrial(60, &context));
    UpdateStartup::confirmWhenRunning(QString::fromStdString(installed.string()), 57, nullptr, &context);
    // Past the time a release on trial takes to end it.
    runEventLoopUntil(
        [] { return false; },
        std::chrono::duration_cast<std::chrono::milliseconds>(UpdateTrial::confirmAfter + 1s).count());
    EXPECT_EQ(folder.trialBuild(), 60u);
    EXPECT_EQ(readTextFile(fs::path(folder.previous()) / "VERSION"), "1.0.0");

    held.reset();
    EXPECT_TRUE(runEventLoopUntil([&] { return !folder.isOnTrial(); }, 10000));
    EXPECT_EQ(readTextFile(installed / "VERSION"), "1.0.0");
    EXPECT_FALSE(fs::exists(folder.previous()));
    EXPECT_TRUE(folder.refusedBuilds().empty());
}

TEST_F(SelfUpdate, WithoutAWatcherTheNewVersionIsNotStartedAndThePreviousOneStays) {
    servePublicRelease(artifact);
    makeUpdater(true);
    // The release that runs cannot start the watcher from its replaced folder.
    fs::permissions(installed / "brimlow", fs::perms::owner_read | fs::perms::owner_write);
    runScheduledCheck();
    ASSERT_TRUE(runEventLoopUntil([&] { return !record->failures.empty(); }, 10000));
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::installFailed});
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_EQ(readTextFile(installed / "lib" / "module.so"), "module of 1.0.0");
    EXPECT_FALSE(fs::exists(root.path() / ".Brimlow.previous"));
    EXPECT_FALSE(fs::exists(root.path() / ".Brimlow.trial"));
    EXPECT_FALSE(fs::exists(root.path() / "started"));
    EXPECT_TRUE(leftovers().empty());
    // The same release is not downloaded again at the next check.
    clock.advance(SoftwareUpdater::defaultCheckInterval);
    ASSERT_TRUE(runEventLoopUntil([&] { return checks == 2; }, 60000));
    EXPECT_EQ(server.requests().size(), 3u);
}

// Another session's update is still on trial, which no install may disturb: the download waits for the
// next start as when the app quits first, which is no failure to show.
TEST_F(SelfUpdate, AnUpdateHeldUpByAnotherSessionsTrialWaitsForTheNextStart) {
    servePublicRelease(artifact);
    writeTextFile(root.path() / ".Brimlow.trial", "58\n");
    makeUpdater();
    runScheduledCheck();
    EXPECT_TRUE(record->failures.empty());
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_EQ(readTextFile(root.path() / ".Brimlow.pending" / "VERSION"), "2.0.0");
    EXPECT_EQ(readTextFile(root.path() / ".Brimlow.trial"), "58\n");
    EXPECT_TRUE(leftovers().empty());
}

// The release kept for the next start while the update lock was taken: it waits beside the folder under
// a kept name, which a start that gets the lock makes the pending one.
fs::path keptRelease(const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename().string().starts_with(InstallFolder::keptPrefix)) {
            return entry.path();
        }
    }
    return {};
}

// The install the user chose, held up by another session's update that is still on trial, or that holds
// the update lock right now: the window says the update comes with the next start, which it does, and
// nothing waits for the lock, neither the install nor the quit. Nothing downloaded is lost.
TEST_F(SelfUpdate, AnInstallTheUserChoseThatAnotherSessionHoldsUpWaitsForTheNextStartAndSaysSo) {
    const fs::path trial = root.path() / ".Brimlow.trial";
    const fs::path pending = root.path() / ".Brimlow.pending";
    for (const bool lockTaken : {false, true}) {
        SCOPED_TRACE(lockTaken ? "the other session holds the update lock" : "the lock is free");
        fs::remove_all(pending);
        writeTextFile(trial, "58\n");
        record = std::make_shared<ScriptedUserDriver::Record>();
        // Downloaded while the user was busy; then they ask, and choose to install it now.
        downloadWhileTheUserIsBusy();
        // Taken for less than the 20 s that a step once waited for the lock: one that waits would get it.
        std::optional<LockHeldElsewhere> held;
        if (lockTaken) {
            record->whenOffered = [&] {
                held.emplace(InstallFolder(installed.string()), 15s);
                EXPECT_TRUE(held->took());
            };
        }
        runCheckTheUserAskedFor();
        EXPECT_EQ(record->installsAtNextStart, std::vector<QString>{"2.0.0 (60)"});
        EXPECT_TRUE(record->failures.empty());
        EXPECT_TRUE(relaunched.empty());
        EXPECT_FALSE(software().hasStagedUpdate());
        if (lockTaken) {
            // Back, and through the quit, without waiting for the lock, which the other process holds
            // still: the release is kept aside on disk.
            EXPECT_EQ(readTextFile(keptRelease(root.path()) / "VERSION"), "2.0.0");
            quitApplication();
            EXPECT_FALSE(InstallFolder(installed.string()).lock());
            EXPECT_EQ(readTextFile(keptRelease(root.path()) / "VERSION"), "2.0.0");
            held.reset();
            // The next start, with the running release still on trial, makes it the pending one.
            EXPECT_FALSE(UpdateStartup::prepare(QString::fromStdString(installed.string()), 57,
                                                QCoreApplication::instance()));
            EXPECT_EQ(keptRelease(root.path()), fs::path());
        } else {
            EXPECT_EQ(readTextFile(pending / "VERSION"), "2.0.0");
            quitApplication();
        }
        EXPECT_EQ(readTextFile(pending / "VERSION"), "2.0.0");
        EXPECT_EQ(installedVersion(), "1.0.0");
        EXPECT_EQ(readTextFile(trial), "58\n");
        EXPECT_TRUE(leftovers().empty());
    }
}

// A release kept for the next start, as the pending one or kept aside because the update lock was taken
// at the quit, survives every start that finds the lock taken, which goes on without waiting for it; the
// first start that gets the lock installs it.
TEST_F(SelfUpdate, AKeptReleaseWaitsThroughStartsThatFindTheLockTaken) {
    for (const bool lockTakenAtQuit : {false, true}) {
        SCOPED_TRACE(lockTakenAtQuit ? "the lock was taken at the quit" : "the lock was free at the quit");
        fs::remove_all(installed);
        fs::remove_all(root.path() / ".Brimlow.previous");
        fs::remove(root.path() / ".Brimlow.trial");
        makeBrimlowFolder(installed, "1.0.0", 57, root.path() / "started");
        downloadWhileTheUserIsBusy();
        std::optional<LockHeldElsewhere> held;
        if (lockTakenAtQuit) {
            held.emplace(InstallFolder(installed.string()), 60s);
            ASSERT_TRUE(held->took());
        }
        quitApplication();
        updater.reset();
        // Where the release waits for the next start.
        const auto waiting = [&] {
            return lockTakenAtQuit ? keptRelease(root.path()) : root.path() / ".Brimlow.pending";
        };
        EXPECT_EQ(readTextFile(waiting() / "VERSION"), "2.0.0");

        // A start while another process holds the lock.
        if (!held) {
            held.emplace(InstallFolder(installed.string()), 60s);
            ASSERT_TRUE(held->took());
        }
        EXPECT_FALSE(UpdateStartup::prepare(QString::fromStdString(installed.string()), 57,
                                            QCoreApplication::instance()));
        EXPECT_EQ(installedVersion(), "1.0.0");
        EXPECT_EQ(readTextFile(waiting() / "VERSION"), "2.0.0");

        // The next start, with the lock free.
        held.reset();
        writeTextFile(installed / "brimlow", "#!/bin/sh\n", fs::perms::owner_all);
        EXPECT_TRUE(UpdateStartup::prepare(QString::fromStdString(installed.string()), 57,
                                           QCoreApplication::instance()));
        EXPECT_EQ(installedVersion(), "2.0.0");
        EXPECT_EQ(readTextFile(root.path() / ".Brimlow.trial"), "60\n");
        EXPECT_FALSE(fs::exists(root.path() / ".Brimlow.pending"));
        EXPECT_EQ(keptRelease(root.path()), fs::path());
    }
}

// A check the user asks for while another process holds the update lock goes on without it: the event
// loop is never held up for the lock, and once the lock is free the check carries on to the install.
TEST_F(SelfUpdate, ACheckTheUserAskedForWhileTheLockIsTakenNeverStallsTheEventLoop) {
    downloadWhileTheUserIsBusy();
    std::optional<LockHeldElsewhere> held;
    held.emplace(InstallFolder(installed.string()), 6s);
    ASSERT_TRUE(held->took());
    const LoopWatch watch;
    runCheckTheUserAskedFor();
    // The watch's next tick measures a stall that ended with the check.
    drainEventLoop();
    // The lock was held for seconds after the check began; waiting for it would stall the loop as long.
    EXPECT_LT(watch.longestGap, 2000);
    EXPECT_TRUE(record->failures.empty());
    EXPECT_EQ(record->offers.size(), 1u);
    EXPECT_EQ(installedVersion(), "2.0.0");
    EXPECT_FALSE(relaunched.empty());
}

// A rollback that cannot be finished (its build cannot be written down) keeps every install out, and is
// told as what it is, never as another session's update: to the user who chose the install, and in the
// log of a start with a release waiting. Nothing downloaded is thrown away for it.
TEST_F(SelfUpdate, ARollbackThatCannotBeFinishedIsToldAsSuch) {
    writeTextFile(root.path() / ".Brimlow.rollback", "58\n");
    fs::create_directories(root.path() / ".Brimlow.refused-builds");
    servePublicRelease(artifact);
    makeUpdater();
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::rollbackUnfinished});
    EXPECT_TRUE(record->installsAtNextStart.empty());
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_TRUE(software().hasStagedUpdate());
    quitApplication();
    updater.reset();
    EXPECT_EQ(readTextFile(root.path() / ".Brimlow.pending" / "VERSION"), "2.0.0");

    CapturedLog log;
    EXPECT_FALSE(
        UpdateStartup::prepare(QString::fromStdString(installed.string()), 57, QCoreApplication::instance()));
    const std::string told = QString(UpdateTexts::pendingNotInstalled)
                                 .arg(UpdateError(Failure::rollbackUnfinished).text())
                                 .toStdString();
    const std::vector<std::string> lines = log.lines("update", Log::Level::error);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(told);
    })) << ::testing::PrintToString(lines);
    EXPECT_EQ(readTextFile(root.path() / ".Brimlow.pending" / "VERSION"), "2.0.0");
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(SelfUpdate, ABuildThatCouldNotStartHereIsNeitherFetchedNorOffered) {
    servePublicRelease(artifact);
    ASSERT_TRUE(InstallFolder(installed.string()).refuseBuild(60));
    makeUpdater();
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->upToDate, 1);
    EXPECT_TRUE(record->offers.empty());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(installedVersion(), "1.0.0");
}

TEST_F(SelfUpdate, AMountPointIsRefusedBeforeDownloading) {
    if (ranInOwnMountNamespace()) {
        return;
    }
    servePublicRelease(artifact);
    const ScopedMount mount(installed);
    makeBrimlowFolder(installed, "1.0.0", 57, root.path() / "started");
    makeUpdater();
    runCheckTheUserAskedFor();
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::notReplaceable});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(installedVersion(), "1.0.0");
    const UpdateError error(Failure::notReplaceable, QString::fromStdString(installed.string()));
    EXPECT_TRUE(
        error.text().startsWith(QString::fromStdString(installed.string()) + " 폴더는 마운트 지점이거나"));
}

TEST_F(SelfUpdate, AReplacedFolderThatCannotBeKeptIsPutBackAndNotDownloadedAgain) {
    if (ranInOwnMountNamespace()) {
        return;
    }
    servePublicRelease(artifact);
    // The previous folder's name is held by something that cannot be removed: a folder with a mount in it.
    const fs::path held = root.path() / ".Brimlow.previous" / "held";
    fs::create_directories(held);
    const ScopedMount mount(held);
    makeUpdater();
    runScheduledCheck();
    ASSERT_TRUE(runEventLoopUntil([&] { return !record->failures.empty(); }, 10000));
    EXPECT_EQ(record->failures, std::vector<Failure>{Failure::installFailed});
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(installedVersion(), "1.0.0");
    EXPECT_EQ(readTextFile(installed / "lib" / "module.so"), "module of 1.0.0");
    EXPECT_TRUE(leftovers().empty());
    clock.advance(SoftwareUpdater::defaultCheckInterval);
    ASSERT_TRUE(runEventLoopUntil([&] { return checks == 2; }, 60000));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(SelfUpdate, AnUpdaterDestroyedDuringACheckLeavesNothingRunning) {
    server.setRoute("updates.test", "/brimlow/linux/feed.xml", {{"hang", true}});
    makeUpdater();
    updater->controller()->checkForUpdates();
    ASSERT_TRUE(runEventLoopUntil([&] { return !server.requests().empty(); }, 10000));
    updater.reset();
    // The silence limit (3 s) passes: nothing of the check is left to fire.
    QTimer::singleShot(4000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(record->failures.empty());
}

} // namespace
} // namespace brimlow::testing
