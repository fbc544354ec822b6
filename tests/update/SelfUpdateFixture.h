#pragma once

// The application object exists before any test body runs (see AwaitTask.h).
#include "phone/AwaitTask.h"
#include "platform/InstallFolder.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "support/QtEventLoop.h"
#include "update/AppUpdater.h"
#include "update/LocalUpdateServer.h"
#include "update/PrivateUpdates.h"
#include "update/UpdateTestSupport.h"
#include "update/UpdaterSetUp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brimlow::testing {

// Release 2.0.0 (build 60) for this machine, as the local update server offers it.
inline const std::string artifactPath =
    "/brimlow/mac/Brimlow-2.0.0-60-linux-" + std::string(PrivateUpdates::artifactArchitecture()) + ".tar.gz";
inline const std::string artifactURL = "https://updates.test" + artifactPath;

// A Brimlow folder (1.0.0, build 57) in a temporary place, the updater's settings, clock and windows, and a
// local update server that the test has offer release 2.0.0 (build 60).
class SelfUpdate : public ::testing::Test {
protected:
    SelfUpdate() {
        makeBrimlowFolder(installed, "1.0.0", 57, root.path() / "started");
        makeBrimlowFolder(root.path() / "release", "2.0.0", 60, root.path() / "started");
        artifact = packFolder(root.path() / "release");
    }

    // A feed offering the release at `url`, signed with `signer`.
    QByteArray feedFor(const std::string& url, const ReleaseKey& signer, const std::string& itemExtra = "") {
        return feedDocument({{"2.0.0", 60, url, artifact.size(), signer.sign(artifact), itemExtra, ""},
                             {"1.0.0", 57, url, artifact.size(), signer.sign(artifact), "", ""}});
    }

    void servePublicRelease(const QByteArray& served) {
        server.serve("updates.test", "/brimlow/linux/feed.xml", feedFor(artifactURL, key));
        server.serve("updates.test", artifactPath, served);
    }

    // The updater's environment for the installed folder, the test's settings, clock and credentials.
    AppUpdater::Environment environmentOfInstalled() {
        AppUpdater::Environment environment;
        environment.updater.settings = testBuildSettings(key);
        environment.updater.installedFolder = QString::fromStdString(installed.string());
        environment.updater.settingsStore = &settings;
        environment.updater.clock = &clock;
        environment.credentials = &credentialStore;
        return environment;
    }

    // `startedAsTheAppDoes`: whether the new version is started as the app starts it, instead of by the test.
    void makeUpdater(bool startedAsTheAppDoes = false) {
        AppUpdater::Environment environment = environmentOfInstalled();
        environment.updater.networkSilence = std::chrono::seconds(3);
        if (!startedAsTheAppDoes) {
            environment.updater.relaunch = [this](const QString& executable) {
                relaunched = executable.toStdString();
                QProcess::startDetached(executable, {});
            };
        }
        environment.makeUserDriver = [this] { return std::make_unique<ScriptedUserDriver>(record); };
        updater = std::make_unique<AppUpdater>(std::move(environment));
        ASSERT_TRUE(finishesSettingUp(*updater));
        ASSERT_TRUE(updater->isAvailable());
        QObject::connect(&software(), &SoftwareUpdater::checkFinished, [this] { ++checks; });
    }

    SoftwareUpdater& software() { return updater->controller()->updater(); }

    // Runs the scheduled check that comes due one minute after start, to its end.
    void runScheduledCheck() {
        const int before = checks;
        clock.advance(SoftwareUpdater::firstCheckDelay);
        ASSERT_TRUE(runEventLoopUntil([&] { return checks > before; }, 60000));
    }

    // Serves the release and runs the scheduled check while the user is busy: the release is downloaded
    // and waits for the app to install it.
    void downloadWhileTheUserIsBusy() {
        servePublicRelease(artifact);
        makeUpdater();
        updater->setIsBusy([] { return true; });
        runScheduledCheck();
        ASSERT_TRUE(software().hasStagedUpdate());
    }

    void runCheckTheUserAskedFor() {
        const int before = checks;
        updater->controller()->checkForUpdates();
        ASSERT_TRUE(runEventLoopUntil([&] { return checks > before; }, 60000));
    }

    // Quits the application as the user does: what the updater does on the way out runs.
    static void quitApplication() {
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    std::string installedVersion() const { return readTextFile(installed / "VERSION"); }

    // Folders and files the updater left beside the installed folder and in the temporary folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(InstallFolder::stagingPrefix) ||
                name.starts_with(InstallFolder::swapTestPrefix)) {
                found.push_back(name);
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }

    bool newVersionStarted() {
        return runEventLoopUntil([&] { return readTextFile(root.path() / "started") == "2.0.0\n"; }, 10000);
    }

    static std::filesystem::path madeFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        return path;
    }

    TemporaryFolder root;
    std::filesystem::path installed = root.path() / "Brimlow";
    LocalUpdateServer server;
    // The updater's temporary files go here, where the test can see that none are left.
    std::filesystem::path temporary = madeFolder(root.path() / "tmp");
    ScopedEnvironment temporaryFolder{"TMPDIR", temporary.string()};
    ReleaseKey key;
    QByteArray artifact;
    MemorySettingsStore settings;
    ManualClock clock;
    MemoryCredentials credentialStore;
    std::shared_ptr<ScriptedUserDriver::Record> record = std::make_shared<ScriptedUserDriver::Record>();
    std::unique_ptr<AppUpdater> updater;
    int checks = 0;
    std::string relaunched;
};

} // namespace brimlow::testing
