// A file system that cannot swap two names in one step (NFS, most FUSE file systems, ZFS before 2.2), as
// this whole process sees every file system (see SwapRefusedTestMain.cpp). The installed folder may then
// never be renamed away: the path would be empty until a second rename, and whatever points at it with
// it. So the updater refuses before it fetches anything and the settings window says why, a release kept
// for the next start is not installed, and neither an install nor a rollback renames the folder.
#include "platform/InstallFolder.h"
#include "platform/qt/ManualClock.h"
#include "settings/GeneralSection.h"
#include "settings/SettingsScene.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupSwitch.h"
#include "support/CapturedLog.h"
#include "update/AppUpdater.h"
#include "update/LocalUpdateServer.h"
#include "update/UpdateStartup.h"
#include "update/UpdateTestSupport.h"
#include "update/UpdaterSetUp.h"

#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <system_error>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

// The entries of a folder with their inodes: what any rename in it changes.
std::map<std::string, ino_t> entriesOf(const fs::path& folder) {
    std::map<std::string, ino_t> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0) {
            entries[entry.path().filename().string()] = info.st_ino;
        }
    }
    return entries;
}

bool contains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

class SwapRefused : public ::testing::Test {
protected:
    SwapRefused() { makeBrimlowFolder(installed, "1.0.0", 57, root.path() / "started"); }

    void SetUp() override {
        // What the tests stand on: here no two names swap, and the refusal leaves both in place.
        const fs::path one = root.path() / "one";
        const fs::path other = root.path() / "other";
        fs::create_directory(one);
        fs::create_directory(other);
        errno = 0;
        ASSERT_FALSE(InstallFolder::exchange(one.string(), other.string()));
        ASSERT_EQ(errno, EINVAL);
        fs::remove(one);
        fs::remove(other);
    }

    std::string versionAt(const fs::path& folder) const { return readTextFile(folder / "VERSION"); }

    QString installedPath() const { return QString::fromStdString(installed.string()); }

    TemporaryFolder root;
    fs::path installed = root.path() / "Brimlow";
    InstallFolder folder{installed.string()};
};

TEST_F(SwapRefused, AnInstallPutsTheReleaseBackAndLeavesTheFolderInPlace) {
    const fs::path staged = root.path() / ".brimlow-update-Ab12Cd";
    makeBrimlowFolder(staged, "2.0.0", 60, root.path() / "started");
    const std::map<std::string, ino_t> before = entriesOf(root.path());
    try {
        folder.install(staged.string(), 60);
        ADD_FAILURE() << "installed without swapping";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EINVAL);
    }
    EXPECT_EQ(entriesOf(root.path()), before);
    EXPECT_EQ(versionAt(installed), "1.0.0");
    EXPECT_EQ(versionAt(staged), "2.0.0");
    EXPECT_FALSE(folder.isOnTrial());
}

TEST_F(SwapRefused, ARollbackThatCannotSwapBackWaitsForALaterStart) {
    // The release on trial (build 60) failed; the one it replaced waits beside it.
    fs::remove_all(installed);
    makeBrimlowFolder(installed, "2.0.0", 60, root.path() / "started");
    makeBrimlowFolder(folder.previous(), "1.0.0", 57, root.path() / "started");
    writeTextFile(folder.rollbackMark(), "60\n");
    const std::map<std::string, ino_t> before = entriesOf(root.path());
    EXPECT_FALSE(folder.restorePrevious());
    EXPECT_EQ(entriesOf(root.path()), before);
    // A start carrying the rollback through keeps its mark for the next one.
    EXPECT_EQ(folder.finishRollback(), InstallFolder::Rollback::failed);
    EXPECT_EQ(readTextFile(folder.rollbackMark()), "60\n");
    EXPECT_EQ(versionAt(installed), "2.0.0");
    EXPECT_EQ(versionAt(folder.previous()), "1.0.0");
    EXPECT_EQ(entriesOf(root.path()).at("Brimlow"), before.at("Brimlow"));
}

TEST_F(SwapRefused, TheUpdaterFetchesNothingAndTheSettingsWindowSaysWhy) {
    // A newer release is on offer, as it would be to a copy that can update itself.
    makeBrimlowFolder(root.path() / "release", "2.0.0", 60, root.path() / "started");
    const ReleaseKey key;
    const QByteArray artifact = packFolder(root.path() / "release");
    const std::string artifactPath = "/brimlow/mac/Brimlow-2.0.0-60-linux-" +
                                     std::string(PrivateUpdates::artifactArchitecture()) + ".tar.gz";
    LocalUpdateServer server;
    server.serve("updates.test", "/brimlow/linux/feed.xml",
                 feedDocument({{"2.0.0", 60, "https://updates.test" + artifactPath, artifact.size(),
                                key.sign(artifact), "", ""}}));
    server.serve("updates.test", artifactPath, artifact);
    const std::map<std::string, ino_t> before = entriesOf(root.path());

    MemorySettingsStore settings;
    ManualClock clock;
    MemoryCredentials credentials;
    AppUpdater::Environment environment;
    environment.updater.settings = testBuildSettings(key);
    environment.updater.installedFolder = installedPath();
    environment.updater.settingsStore = &settings;
    environment.updater.clock = &clock;
    bool relaunched = false;
    environment.updater.relaunch = [&](const QString&) { relaunched = true; };
    environment.credentials = &credentials;
    CapturedLog log;
    AppUpdater updater(std::move(environment));
    ASSERT_TRUE(finishesSettingUp(updater));
    EXPECT_FALSE(updater.isAvailable());
    // The first scheduled check would be due now, and would have asked for the feed within seconds.
    clock.advance(SoftwareUpdater::firstCheckDelay);
    EXPECT_FALSE(runEventLoopUntil([&] { return !server.requests().empty(); }, 3000));
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(entriesOf(root.path()), before);
    EXPECT_EQ(versionAt(installed), "1.0.0");

    const std::string why = installed.string() +
                            " 폴더가 있는 파일 시스템은 두 이름을 한 번에 맞바꿀 수 없어서 Brimlow가 스스로 "
                            "업데이트할 수 없어요. 새 버전은 직접 설치해 주세요.";
    EXPECT_TRUE(contains(log.lines("update", Log::Level::error), why));
    SettingsScene scene{false};
    const std::unique_ptr<HelperModel> model = scene.makeModel();
    GeneralSection section(*model, SetupUpdater(&updater));
    EXPECT_FALSE(section.updatesSwitch()->control()->isEnabled());
    EXPECT_FALSE(section.checkButton()->isEnabled());
    EXPECT_TRUE(section.helpButton()->help().endsWith(QString::fromStdString(why)))
        << section.helpButton()->help().toStdString();
}

TEST_F(SwapRefused, AReleaseKeptForTheNextStartIsNotInstalled) {
    const fs::path pending = folder.pending();
    makeBrimlowFolder(pending, "2.0.0", 60, root.path() / "started");
    std::map<std::string, ino_t> before = entriesOf(root.path());
    CapturedLog log;
    EXPECT_FALSE(UpdateStartup::prepare(installedPath(), 57, QCoreApplication::instance()));
    // Only the kept release went, as any release that cannot be installed here goes.
    before.erase(pending.filename().string());
    EXPECT_EQ(entriesOf(root.path()), before);
    EXPECT_EQ(versionAt(installed), "1.0.0");
    EXPECT_FALSE(fs::exists(root.path() / "started"));
    EXPECT_TRUE(contains(log.lines("update", Log::Level::error), "두 이름을 한 번에 맞바꿀 수 없어서"));
}

} // namespace
} // namespace brimlow::testing
