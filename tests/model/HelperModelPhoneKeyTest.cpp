// The Android link key as the model's refresh follows it: read off the main thread at every refresh,
// never in a build that cannot publish, and the first send as soon as the first read has the key.
#include "model/AppTestSupport.h"
#include "phone/MemoryCloudDatabase.h"
#include "phone/PublisherTestSupport.h"
#include "phone/format/RecordName.h"
#include "phone/keys/KeyTestSupport.h"
#include "phone/keys/PhoneKeychain.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Operation = MemorySecretItemStore::Operation;

// A running model (loops, watcher) on a manual clock that the tests never move unless they say so, with
// one connected Claude Code account that has limits, and an Android publisher over the link key in
// the fixture's secret items and an in-memory cloud database. Codex checks are off, so that no Codex
// poll refreshes in between: the refreshes are the construction's and the tests' own.
class HelperModelPhoneKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.claudeFolder(".claude", true);
        fixture.writeLimits("claude", "default", 10, 20);
        fixture.defaults.setBool("codexEnabled", false);
    }

    std::unique_ptr<HelperModel> makeRunningModel(bool canPublish) {
        auto options = fixture.options();
        options.usesSystemServices = true;
        options.phone = std::make_unique<PhoneLinkPublisher>(
            keychain, &fixture.standard, canPublish, [] { return std::string("mac"); },
            PhoneLinkPublisher::cloudOperations(database), fixture.clock);
        return fixture.makeModel(std::move(options));
    }

    std::optional<CloudRecord> recordOf(const SymmetricKey& key) const {
        return database->serverRecord(
            QString::fromStdString(LimitsCloud::recordName(key, LimitsCloud::PhoneKind::android)));
    }

    // The weekly use this computer's entry in the key's record shows; nothing without an entry.
    std::optional<double> sentWeeklyUse(const SymmetricKey& key) const {
        const auto record = recordOf(key);
        if (!record) {
            return std::nullopt;
        }
        const auto macs = openRecord(*record, key).macs;
        const auto mac = macs.find("mac");
        if (mac == macs.end() || mac->second.limits.size() != 1 || !mac->second.limits[0].sevenDay) {
            return std::nullopt;
        }
        return mac->second.limits[0].sevenDay->usedPercentage;
    }

    std::size_t saveCalls() const {
        std::size_t saves = 0;
        for (const auto& call : database->calls()) {
            saves += call.operation == MemoryCloudDatabase::Call::Operation::save;
        }
        return saves;
    }

    ModelFixture fixture;
    ScopedEnvironment noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    PhoneKeychain keychain{fixture.secrets};
    std::shared_ptr<MemoryCloudDatabase> database = std::make_shared<MemoryCloudDatabase>();
};

TEST_F(HelperModelPhoneKeyTest, TheFirstSendGoesAsSoonAsTheKeyIsRead) {
    keychain.replace(keyFrom(1));
    const auto model = makeRunningModel(true);
    ASSERT_FALSE(model->androidPublisher().isLinked()) << "the key is read after construction";
    const double started = fixture.clock.now();

    // No minute tick comes: the clock stands still.
    ASSERT_TRUE(runEventLoopUntil([&] { return sentWeeklyUse(keyFrom(1)) == 20.0; }));
    EXPECT_EQ(fixture.clock.now(), started);
    EXPECT_EQ(model->androidPublisher().state().kind(), PhoneLinkPublisher::State::Kind::sent);
}

TEST_F(HelperModelPhoneKeyTest, EveryRefreshFollowsAKeyReplacedOrRemovedElsewhere) {
    keychain.replace(keyFrom(1));
    const auto model = makeRunningModel(true);
    auto& publisher = model->androidPublisher();
    ASSERT_TRUE(runEventLoopUntil([&] { return sentWeeklyUse(keyFrom(1)).has_value(); }));

    // Another computer rotates the key: the next refresh moves this one to the new record at once.
    keychain.replace(keyFrom(2));
    const int reads = fixture.secrets.calls(Operation::copy);
    model->refresh();
    ASSERT_TRUE(runEventLoopUntil([&] { return sentWeeklyUse(keyFrom(2)) == 20.0; }));
    EXPECT_EQ(publisher.key(), keyFrom(2));
    EXPECT_EQ(fixture.secrets.calls(Operation::copy), reads + 1);

    // A refresh that finds the same key changes nothing and sends nothing more.
    const std::size_t saves = saveCalls();
    model->refresh();
    ASSERT_TRUE(runEventLoopUntil([&] { return publisher.keyReading().isEmpty(); }));
    EXPECT_EQ(fixture.secrets.calls(Operation::copy), reads + 2);
    drainEventLoop();
    EXPECT_EQ(saveCalls(), saves);

    // Another computer disconnects: the next refresh unlinks this one, which then sends nothing, also
    // when the limits change and the minute tick publishes.
    keychain.deleteKey();
    model->refresh();
    ASSERT_TRUE(runEventLoopUntil([&] { return !publisher.isLinked(); }));
    EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::notLinked());
    fixture.writeLimits("claude", "default", 10, 60);
    model->reloadLimits();
    fixture.clock.advance(60);
    drainEventLoop();
    EXPECT_EQ(saveCalls(), saves);
    EXPECT_EQ(sentWeeklyUse(keyFrom(2)), 20.0);
}

TEST_F(HelperModelPhoneKeyTest, ABuildThatCannotPublishNeverReadsTheKey) {
    keychain.replace(keyFrom(1));
    const auto model = makeRunningModel(false);
    for (int minute = 0; minute < 3; ++minute) {
        model->refresh();
        fixture.clock.advance(60);
        drainEventLoop();
    }
    EXPECT_EQ(fixture.secrets.calls(Operation::copy), 0);
    EXPECT_FALSE(model->androidPublisher().isLinked());
    EXPECT_EQ(model->androidPublisher().state(), PhoneLinkPublisher::State::unavailable());
    EXPECT_TRUE(database->calls().empty());
}

} // namespace
} // namespace brimlow::testing
