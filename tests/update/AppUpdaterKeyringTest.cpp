// The updater reading its private-update credentials from a real GNOME Keyring on a private session bus
// (with-secret-service.sh starts it): off the main thread, so that a keyring that answers slowly or not
// at all never holds up start-up.

#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "platform/qt/SecretsThread.h"
#include "platform/secrets/SecretServiceItemStore.h"
#include "support/QtEventLoop.h"
#include "support/StoppedKeyring.h"
#include "support/TemporaryInstallFolder.h"
#include "update/AppUpdater.h"
#include "update/PrivateUpdateSecretStore.h"
#include "update/UpdateTestSupport.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <memory>

namespace brimlow::testing {
namespace {

const ReleaseKey key;
const PrivateUpdateCredentials credentials{"tester", "s3cret"};
// The longest the main thread's event loop may stay away while the keyring does not answer: far below
// the store's call limit of several seconds, far above a busy machine's scheduling delays.
constexpr qint64 longestLoopGapMs = 1000;
// How long after the store's call limit a read of a stopped keyring may still take to end: far above a
// busy machine's scheduling delays.
constexpr int readEndSlackMs = 10000;

class AppUpdaterKeyring : public ::testing::Test {
protected:
    AppUpdaterKeyring() {
        qtApplication();
        writeTextFile(folder.path() / "brimlow.release", releaseMarker("1.0.0", 57));
    }
    // Not in the destructor: a keyring that fails to answer must fail the test, not end the process.
    void TearDown() override { EXPECT_NO_THROW(keychain().clear()); }

    // An updater of the test build, which names an access group, so it reads the keyring.
    std::unique_ptr<AppUpdater> make() {
        AppUpdater::Environment environment;
        environment.updater.settings = settings;
        environment.updater.installedFolder = QString::fromStdString(folder.string());
        environment.updater.settingsStore = &settings_;
        environment.updater.clock = &clock;
        environment.makeUserDriver = [this] { return std::make_unique<ScriptedUserDriver>(record); };
        return std::make_unique<AppUpdater>(std::move(environment));
    }

    PrivateUpdateSecretStore keychain() {
        return PrivateUpdateSecretStore(SecretServiceItemStore::shared(),
                                        settings.privateUpdatesKeychainGroup, settings.bundleIdentifier);
    }

    // Waits for the updater to say it became available.
    static bool becomesAvailable(AppUpdater& updater) {
        bool said = false;
        QObject::connect(&updater, &AppUpdater::availabilityChanged, [&said] { said = true; });
        return runEventLoopUntil([&] { return said; }, 10000) && updater.isAvailable();
    }

    UpdateBuildSettings settings = testBuildSettings(key);
    TemporaryInstallFolder folder;
    MemorySettingsStore settings_;
    ManualClock clock;
    std::shared_ptr<ScriptedUserDriver::Record> record = std::make_shared<ScriptedUserDriver::Record>();
};

TEST_F(AppUpdaterKeyring, CredentialsInTheKeyringTurnOnThePrivateChannelOnceRead) {
    keychain().save(credentials);
    const auto updater = make();
    // Made without waiting for the keyring: available only once the read has come back.
    EXPECT_FALSE(updater->isAvailable());
    ASSERT_TRUE(becomesAvailable(*updater));
    EXPECT_EQ(updater->privateUpdates(), credentials);
    EXPECT_EQ(updater->feedURL(), QString::fromStdString(settings.privateFeedURL));
    EXPECT_TRUE(updater->controller()->updater().isStarted());
}

TEST_F(AppUpdaterKeyring, NoCredentialsMeanThePublicChannel) {
    const auto updater = make();
    ASSERT_TRUE(becomesAvailable(*updater));
    EXPECT_EQ(updater->privateUpdates(), std::nullopt);
    EXPECT_EQ(updater->feedURL(), std::nullopt);
}

TEST_F(AppUpdaterKeyring, AnUpdaterGoneBeforeItsReadCameBackIsLeftAlone) {
    make().reset();
    // The reads run one after another, so the first one's answer has come back before this one's.
    const auto second = make();
    EXPECT_TRUE(becomesAvailable(*second));
}

TEST_F(AppUpdaterKeyring, AStoppedKeyringNeverHoldsUpTheMainThreadAndLeavesUpdatesUnavailable) {
    std::unique_ptr<AppUpdater> updater;
    {
        StoppedKeyring stopped;
        LoopWatch watch;
        updater = make();
        bool said = false;
        QObject::connect(updater.get(), &AppUpdater::availabilityChanged, [&said] { said = true; });
        // The read gives up after the store's call limit, while the keyring is still stopped: the secrets
        // thread runs one work after another, so one queued behind the read ends only after it. The
        // event loop runs all along.
        const QFuture<void> behindTheRead = QtConcurrent::run(&secretsThread(), [] {});
        EXPECT_TRUE(runEventLoopUntil([&] { return behindTheRead.isFinished(); },
                                      int(SecretServiceItemStore::defaultCallLimit.count()) + readEndSlackMs))
            << "the read did not end within the call limit";
        drainEventLoop(); // the read's failure reaches the updater
        EXPECT_GT(watch.ticks, 0);
        // A read on the main thread would hold it for the whole call limit.
        EXPECT_LT(watch.longestGap, longestLoopGapMs);
        // Setting up has ended, and the settings window hears that updates are unavailable.
        EXPECT_TRUE(said);
        EXPECT_FALSE(updater->isSettingUp());
        EXPECT_FALSE(updater->isAvailable());
    }
    // Unavailable for the life of the process, also once the keyring answers again.
    drainEventLoop();
    EXPECT_FALSE(updater->isAvailable());
}

} // namespace
} // namespace brimlow::testing
