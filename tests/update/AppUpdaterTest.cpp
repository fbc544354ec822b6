#include "update/AppUpdater.h"

#include "phone/AwaitTask.h"
#include "platform/SettingsKeys.h"
#include "platform/qt/ManualClock.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryInstallFolder.h"
#include "update/LockHeldElsewhere.h"
#include "update/PrivateUpdateFailure.h"
#include "update/UpdateTestSupport.h"
#include "update/UpdaterSetUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace brimlow::testing {
namespace {

using Case = PrivateUpdateFailure::Case;

const ReleaseKey key;
const PrivateUpdateCredentials credentials{"tester", "s3cret"};
const QByteArray basicValue = "Basic dGVzdGVyOnMzY3JldA==";
const QString allowedURL = "https://updates.test/brimlow/mac/Brimlow-1.5.0-60-linux-x86_64.tar.gz";
const QString privateFeed = "https://updates.test/brimlow/mac/testing/feed.xml";

class AppUpdaterTest : public ::testing::Test {
protected:
    // An updater that has finished setting up: whether it updates itself is known.
    std::unique_ptr<AppUpdater> make(UpdateBuildSettings settings = testBuildSettings(key)) {
        std::unique_ptr<AppUpdater> updater = makeSettingUp(std::move(settings));
        EXPECT_TRUE(finishesSettingUp(*updater)) << "still setting up";
        return updater;
    }

    // An updater just made, which may still be setting up.
    std::unique_ptr<AppUpdater> makeSettingUp(UpdateBuildSettings settings = testBuildSettings(key)) {
        AppUpdater::Environment environment;
        environment.updater.settings = std::move(settings);
        environment.updater.installedFolder = QString::fromStdString(folder.string());
        environment.updater.settingsStore = &settings_;
        environment.updater.clock = &clock;
        environment.credentials = &store;
        environment.makeUserDriver = [this] { return std::make_unique<ScriptedUserDriver>(record); };
        return std::make_unique<AppUpdater>(std::move(environment));
    }

    static UpdateItem plainItem(const QString& url = allowedURL) {
        UpdateItem item;
        item.version = "1.5.0";
        item.build = 60;
        item.downloadURL = url;
        item.length = 10;
        return item;
    }

    // An installed Brimlow folder: it holds a release marker.
    AppUpdaterTest() { writeTextFile(folder.path() / "brimlow.release", releaseMarker("1.0.0", 57)); }

    TemporaryInstallFolder folder;
    MemorySettingsStore settings_;
    ManualClock clock;
    MemoryCredentials store;
    std::shared_ptr<ScriptedUserDriver::Record> record = std::make_shared<ScriptedUserDriver::Record>();
};

TEST_F(AppUpdaterTest, FailedCredentialLoadMakesUpdatesUnavailable) {
    for (const PrivateUpdateFailure& failure :
         {PrivateUpdateFailure(Case::keychainGroup), PrivateUpdateFailure::keychain(-25308),
          PrivateUpdateFailure(Case::corrupt)}) {
        SCOPED_TRACE(failure.message());
        store.loadFailure = failure;
        const auto updater = make();
        EXPECT_FALSE(updater->isAvailable());
        EXPECT_EQ(updater->controller(), nullptr);
        EXPECT_TRUE(updater->automaticallyUpdates());
        EXPECT_EQ(updater->privateUpdates(), std::nullopt);
        // Nothing scheduled, nothing written.
        EXPECT_EQ(clock.sleeperCount(), 0u);
        EXPECT_EQ(settings_.value(settingKeys::updateAutomaticDownloads.key), std::nullopt);
    }
}

// Whether the folder's names swap is tested with the update lock, which this thread never waits for:
// while another process holds it, nothing is known and nothing is said either way, and once it is free
// the updater sets up.
TEST_F(AppUpdaterTest, SettingUpWaitsForTheUpdateLockOnTheEventLoop) {
    std::optional<LockHeldElsewhere> held;
    // For a few seconds: an updater that waited for the lock would have it, and be set up, once made.
    held.emplace(InstallFolder(folder.string()), std::chrono::seconds(5));
    ASSERT_TRUE(held->took());
    const auto updater = makeSettingUp();
    bool said = false;
    QObject::connect(updater.get(), &AppUpdater::availabilityChanged, [&said] { said = true; });
    EXPECT_TRUE(updater->isSettingUp());
    EXPECT_FALSE(updater->isAvailable());
    EXPECT_EQ(updater->folderRefusal(), std::nullopt);
    drainEventLoop();
    EXPECT_FALSE(said);
    EXPECT_TRUE(updater->isSettingUp());

    EXPECT_TRUE(runEventLoopUntil([&] { return updater->isAvailable(); }, 20000));
    EXPECT_TRUE(said);
    EXPECT_FALSE(updater->isSettingUp());
    EXPECT_EQ(updater->folderRefusal(), std::nullopt);
}

TEST_F(AppUpdaterTest, DefaultBuildDoesNotUpdateItself) {
    // No access group and no feeds: the build's own secret item is never reached.
    AppUpdater::Environment environment;
    environment.updater.settings = UpdateBuildSettings{};
    environment.updater.settingsStore = &settings_;
    environment.updater.clock = &clock;
    const AppUpdater updater(std::move(environment));
    EXPECT_FALSE(updater.isAvailable());
    EXPECT_EQ(updater.controller(), nullptr);
    EXPECT_TRUE(updater.automaticallyUpdates());
}

TEST_F(AppUpdaterTest, ABuildWithoutAFeedForTheChannelIsUnavailable) {
    UpdateBuildSettings noPrivateFeed = testBuildSettings(key);
    noPrivateFeed.privateFeedURL.clear();
    store.stored = credentials;
    EXPECT_FALSE(make(noPrivateFeed)->isAvailable());

    UpdateBuildSettings noPublicFeed = testBuildSettings(key);
    noPublicFeed.publicFeedURL.clear();
    store.stored.reset();
    EXPECT_FALSE(make(noPublicFeed)->isAvailable());
}

TEST_F(AppUpdaterTest, PublicChannel) {
    const auto updater = make();
    ASSERT_TRUE(updater->isAvailable());
    ASSERT_NE(updater->controller(), nullptr);
    SoftwareUpdater& software = updater->controller()->updater();
    EXPECT_TRUE(software.isStarted());
    EXPECT_EQ(updater->feedURL(), std::nullopt);
    EXPECT_TRUE(software.httpHeaders().isEmpty());
    EXPECT_EQ(software.updateCheckInterval(), SoftwareUpdater::defaultCheckInterval);
    EXPECT_TRUE(updater->shouldDownloadReleaseNotes());

    UpdateItem anything = plainItem("https://cdn.example.test/any.tar.gz?x=1");
    anything.releaseNotesURL = "https://example.test/notes";
    anything.isDeltaUpdate = true;
    std::optional<UpdateError> refusal;
    EXPECT_TRUE(updater->shouldProceedWithUpdate(anything, refusal));
    EXPECT_EQ(refusal, std::nullopt);
    UpdateRequest request{anything.downloadURL, {}};
    updater->willDownloadUpdate(anything, request);
    EXPECT_EQ(request.url, anything.downloadURL);
    EXPECT_TRUE(request.headers.isEmpty());
}

TEST_F(AppUpdaterTest, PrivateChannel) {
    store.stored = credentials;
    const auto updater = make();
    ASSERT_TRUE(updater->isAvailable());
    SoftwareUpdater& software = updater->controller()->updater();
    EXPECT_EQ(updater->privateUpdates(), credentials);
    EXPECT_EQ(updater->feedURL(), privateFeed);
    EXPECT_EQ(software.httpHeaders(),
              (QList<std::pair<QByteArray, QByteArray>>{{"Authorization", basicValue}}));
    EXPECT_EQ(software.updateCheckInterval(), 3600);
    EXPECT_FALSE(updater->shouldDownloadReleaseNotes());
}

TEST_F(AppUpdaterTest, PrivateItemsMustBeOnePlainAllowedDownload) {
    store.stored = credentials;
    const auto updater = make();
    struct Row {
        const char* what;
        std::function<void(UpdateItem&)> change;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"plain allowed download", [](UpdateItem&) {}, true},
        {"disk image",
         [](UpdateItem& item) { item.downloadURL = "https://updates.test/brimlow/mac/Brimlow-1.5-60.dmg"; },
         true},
        {"query", [](UpdateItem& item) { item.downloadURL += "?token=1"; }, false},
        {"explicit port",
         [](UpdateItem& item) { item.downloadURL.replace("updates.test", "updates.test:443"); }, false},
        {"other host", [](UpdateItem& item) { item.downloadURL.replace("updates.test", "mirror.test"); },
         false},
        {"information page", [](UpdateItem& item) { item.informationURL = "https://updates.test/"; }, false},
        {"release notes", [](UpdateItem& item) { item.releaseNotesURL = "https://updates.test/n"; }, false},
        {"full release notes", [](UpdateItem& item) { item.fullReleaseNotesURL = "https://updates.test/n"; },
         false},
        {"a delta itself", [](UpdateItem& item) { item.isDeltaUpdate = true; }, false},
        {"offers deltas", [](UpdateItem& item) { item.deltaUpdateCount = 1; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UpdateItem item = plainItem();
        row.change(item);
        std::optional<UpdateError> refusal;
        EXPECT_EQ(updater->shouldProceedWithUpdate(item, refusal), row.accepted);
        UpdateRequest request{item.downloadURL, {{"Authorization", "Basic stale"}}};
        updater->willDownloadUpdate(item, request);
        if (row.accepted) {
            EXPECT_EQ(refusal, std::nullopt);
            EXPECT_EQ(request.url, item.downloadURL);
            EXPECT_EQ(request.header("Authorization"), basicValue);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->failure(), UpdateError::Failure::refused);
            EXPECT_EQ(refusal->detail(), "Private update contains an unsupported URL or delta.");
            EXPECT_THROW(updater->validatePrivateItem(item), PrivateUpdateFailure);
            // The credentials never leave for the item's address; the request goes to the feed instead.
            EXPECT_EQ(request.url, privateFeed);
            EXPECT_EQ(request.header("Authorization"), std::nullopt);
        }
    }
}

TEST_F(AppUpdaterTest, DownloadRequestForAnotherAddressLosesTheCredentials) {
    store.stored = credentials;
    const auto updater = make();
    UpdateRequest request{"https://mirror.test/brimlow/mac/Brimlow-1.5.0-60-linux-x86_64.tar.gz", {}};
    updater->willDownloadUpdate(plainItem(), request);
    EXPECT_EQ(request.url, privateFeed);
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

TEST_F(AppUpdaterTest, AutomaticUpdatesFollowTheUpdaterAndWriteBothSwitches) {
    settings_.setBool(settingKeys::updateAutomaticDownloads.key, false);
    settings_.setBool(settingKeys::updateAutomaticChecks.key, false);
    const auto updater = make();
    EXPECT_FALSE(updater->automaticallyUpdates());
    EXPECT_EQ(settings_.boolValue(settingKeys::updateAutomaticChecks.key), true);

    std::vector<bool> changes;
    QObject::connect(updater.get(), &AppUpdater::automaticallyUpdatesChanged,
                     [&](bool value) { changes.push_back(value); });
    settings_.setBool(settingKeys::updateAutomaticChecks.key, false);
    updater->setAutomaticallyUpdates(false);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(settings_.boolValue(settingKeys::updateAutomaticChecks.key), true);
    EXPECT_EQ(settings_.boolValue(settingKeys::updateAutomaticDownloads.key), false);

    updater->setAutomaticallyUpdates(true);
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(updater->automaticallyUpdates());
    EXPECT_EQ(settings_.boolValue(settingKeys::updateAutomaticDownloads.key), true);
}

TEST_F(AppUpdaterTest, SwitchOnAnUnavailableUpdaterOnlyStoresTheValue) {
    store.loadFailure = PrivateUpdateFailure(Case::keychainGroup);
    const auto updater = make();
    updater->setAutomaticallyUpdates(false);
    EXPECT_FALSE(updater->automaticallyUpdates());
    EXPECT_EQ(settings_.value(settingKeys::updateAutomaticDownloads.key), std::nullopt);
}

// The waiting install: these need no updater behind them, so the updater is left unavailable.
class PendingInstall : public AppUpdaterTest {
protected:
    PendingInstall() {
        store.loadFailure = PrivateUpdateFailure(Case::keychainGroup);
        updater = make();
        updater->setIsBusy([this] { return busy; });
    }

    std::function<void()> counting(int& runs) {
        return [&runs] { ++runs; };
    }

    void advance(double seconds) {
        clock.advance(seconds);
        drainEventLoop();
    }

    bool busy = false;
    std::unique_ptr<AppUpdater> updater;
};

TEST_F(PendingInstall, RunsAtOnceWhenTheUserIsIdle) {
    int runs = 0;
    EXPECT_TRUE(updater->willInstallUpdateOnQuit(plainItem(), counting(runs)));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(updater->hasPendingInstall());
    EXPECT_FALSE(updater->isRetrying());
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(PendingInstall, WaitsForAnIdleTickEvery60Seconds) {
    busy = true;
    int runs = 0;
    EXPECT_TRUE(updater->willInstallUpdateOnQuit(plainItem(), counting(runs)));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(updater->hasPendingInstall());
    EXPECT_TRUE(updater->isRetrying());
    advance(59);
    advance(1);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(updater->isRetrying());
    busy = false;
    advance(30);
    EXPECT_EQ(runs, 0);
    advance(30);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(updater->hasPendingInstall());
    EXPECT_FALSE(updater->isRetrying());
    advance(600);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(PendingInstall, ANewOfferReplacesTheWaitingOneAndKeepsTheTimer) {
    busy = true;
    int first = 0;
    int second = 0;
    updater->willInstallUpdateOnQuit(plainItem(), counting(first));
    advance(40);
    updater->willInstallUpdateOnQuit(plainItem(), counting(second));
    EXPECT_EQ(clock.sleeperCount(), 1u);
    busy = false;
    // The running timer's tick, 60 seconds after the first offer.
    advance(20);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(PendingInstall, NothingWaitingMeansNothingHappens) {
    busy = true;
    updater->installPendingWhenIdle();
    EXPECT_FALSE(updater->isRetrying());
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(PendingInstall, TheTimerDoesNotKeepTheUpdater) {
    busy = true;
    int runs = 0;
    updater->willInstallUpdateOnQuit(plainItem(), counting(runs));
    updater.reset();
    advance(60);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(AppUpdaterVersion, ShortVersionAndBuildInParentheses) {
    UpdateBuildSettings settings;
    settings.version = "1.4.2";
    settings.buildNumber = "57";
    EXPECT_EQ(AppUpdater::versionText(settings), "1.4.2 (57)");
    settings.buildNumber.clear();
    EXPECT_EQ(AppUpdater::versionText(settings), "1.4.2 ()");
    settings.version.clear();
    EXPECT_EQ(AppUpdater::versionText(settings), " ()");
    const UpdateBuildSettings& current = UpdateBuildSettings::current();
    EXPECT_EQ(AppUpdater::versionText(),
              QString::fromStdString(current.version + " (" + current.buildNumber + ")"));
}

} // namespace
} // namespace brimlow::testing
