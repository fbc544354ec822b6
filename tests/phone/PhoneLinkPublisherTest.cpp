/*
 * Drives PhoneLinkPublisher through its Android publishing life against an in-memory cloud
 * database, an in-memory secret item store and a manual clock. AndroidWorld builds one computer
 * and wraps the real cloud operations to count calls and inject one failure. It waits for the
 * first key read so each test starts settled. Tests cover initial state, history trimming,
 * linking, failure retries, key rotation, pausing, disconnecting, two computers sharing one
 * keychain and record, and the shown and logged failure texts.
 */
#include "phone/PhoneLinkPublisher.h"

#include "FailingRandomSource.h"
#include "PublisherTestSupport.h"
#include "keys/KeyTestSupport.h"
#include "phone/ComputerIdentifier.h"
#include "phone/MemoryCloudDatabase.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/RecordName.h"
#include "phone/keys/PhoneKeychain.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "platform/secrets/MemorySecretItemStore.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimlow {
namespace {

using testing::accountLimits;
using testing::CapturedLog;
using testing::finish;
using testing::keyFrom;
using testing::runEventLoopUntil;
using testing::track;
using testing::usageSample;
using Kind = PhoneLinkPublisher::State::Kind;
using Action = PhoneLinkPublisher::LinkAction;
using Operation = MemorySecretItemStore::Operation;

// Every world's clock and every test's limits begin here, so the first send of a fresh link is
// recorded as sent(start).
constexpr double start = 1'800'000'000; // a multiple of 300: a bucket of the sample history begins here

// One computer publishing to the Android record: its own settings and clock, a link-key store over
// secret items (shared between computers, as the synchronised keychain is) and a cloud database.
struct AndroidWorld {
    // Passing a shared database and item store makes two worlds act as two computers on one cloud
    // record and one synchronised keychain; otherwise each world gets its own.
    explicit AndroidWorld(bool canPublish = true, std::shared_ptr<MemoryCloudDatabase> shared = nullptr,
                          MemorySecretItemStore* sharedItems = nullptr)
        : database(shared ? std::move(shared) : std::make_shared<MemoryCloudDatabase>()),
          items(sharedItems ? *sharedItems : ownItems), keychain(items) {
        testing::qtApplication();
        makePublisher(canPublish);
    }

    // Rebuilds the publisher. Tests that change defaults, such as phoneLinkPaused, call it again
    // to get the initial state those settings produce.
    void makePublisher(bool canPublish) {
        // The real operations over this world's database. The wrappers below count each call and
        // then delegate to them.
        const auto real = PhoneLinkPublisher::cloudOperations(database);
        PhoneLinkPublisher::Operations operations;
        operations.save = [this, real](std::vector<SubscriptionLimits> limits, std::string macID,
                                       SymmetricKey key, std::optional<CloudRecord> record, double now,
                                       PhoneLinkPublisher::IsCurrent isCurrent) -> QCoro::Task<CloudRecord> {
            ++saveCalls;
            // std::exchange clears nextSaveError as it is taken, so an injected error fails one
            // save and the next one goes through.
            if (auto error = std::exchange(nextSaveError, nullptr)) {
                // This lambda is not a coroutine, since it returns real.save's task, so the error
                // is thrown from the call itself rather than from an awaited task.
                std::rethrow_exception(error);
            }
            return real.save(std::move(limits), std::move(macID), key, std::move(record), now,
                             std::move(isCurrent));
        };
        operations.deleteRecord = [this, real](SymmetricKey key) {
            ++deleteCalls;
            return real.deleteRecord(key);
        };
        operations.removeMac = [this, real](std::string macID, SymmetricKey key) {
            ++removeMacCalls;
            return real.removeMac(std::move(macID), key);
        };
        // The identifier comes from this world's own standard store, so each world writes under
        // its own computer entry in a shared record.
        publisher = std::make_unique<PhoneLinkPublisher>(
            keychain, &defaults, canPublish, [this] { return computerIdentifier(standard); }, operations,
            clock);
        // The publisher reads its key off the main thread; the tests start once it has.
        finish(publisher->keyReading());
    }

    // The same identifier the publisher uses, because computerIdentifier keeps the first one it
    // made in standard.
    std::string macID() { return computerIdentifier(standard); }

    // The record's name is derived from the key and the Android kind, so a rotated key points to a
    // different record.
    std::optional<CloudRecord> recordOf(const SymmetricKey& key) {
        return database->serverRecord(
            QString::fromStdString(LimitsCloud::recordName(key, LimitsCloud::PhoneKind::android)));
    }

    // Opens the record with the key and returns its per-computer entries. When there is no record
    // it returns an empty map.
    std::map<std::string, LimitsCloud::Snapshot::Mac> entries(const SymmetricKey& key) {
        const auto record = recordOf(key);
        return record ? testing::openRecord(*record, key).macs
                      : std::map<std::string, LimitsCloud::Snapshot::Mac>{};
    }

    // Fails the test when update starts no send, which would otherwise pass quietly with nothing
    // to wait for.
    void updateAndFinish(const std::vector<SubscriptionLimits>& limits) {
        auto task = publisher->update(limits, clock.now());
        ASSERT_FALSE(task.isEmpty()) << "a send was expected to start";
        finish(task);
    }

    // Links with a fresh key and lets the first send end.
    void link(const std::vector<SubscriptionLimits>& limits) {
        publisher->update(limits, clock.now());
        finish(publisher->prepareLink());
        ASSERT_FALSE(publisher->sending().isEmpty());
        finish(publisher->sending());
        // Kind sent confirms the first send recorded its outcome before tests move the clock or
        // inject failures.
        ASSERT_EQ(publisher->state().kind(), Kind::sent);
    }

    MemorySettingsStore defaults;
    MemorySettingsStore standard;
    std::shared_ptr<MemoryCloudDatabase> database;
    MemorySecretItemStore ownItems;
    MemorySecretItemStore& items;
    PhoneKeychain keychain;
    ManualClock clock{start};
    std::exception_ptr nextSaveError;
    int saveCalls = 0;
    int deleteCalls = 0;
    int removeMacCalls = 0;
    std::unique_ptr<PhoneLinkPublisher> publisher;
};

// One account at the given usage, stamped at start. Different used values give different limits,
// which the tests use to force a new send.
std::vector<SubscriptionLimits> someLimits(double used = 20) {
    return {accountLimits("default", used, start)};
}

std::string failureText(std::exception_ptr error, Action action) {
    return PhoneLinkPublisher::linkFailureText(error, action);
}

// Each case builds a world over its own item store, so a stored key, a failing read or a pause can
// be arranged before the publisher exists.
TEST(PhoneLinkPublisherTest, TheInitialStateFollowsThePublishingAbilityTheKeyAndThePause) {
    struct Case {
        const char* name;
        bool canPublish;
        bool storedKey;
        bool paused;
        bool storeFails;
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"unavailable", false, true, false, false, Kind::unavailable,
         "개발용 빌드라 안드로이드로 보내지 않아요."},
        {"no key", true, false, false, false, Kind::notLinked, "연결하지 않았어요."},
        {"no key, paused", true, false, true, false, Kind::notLinked, "연결하지 않았어요."},
        {"key, paused", true, true, true, false, Kind::paused,
         "모두 해제로 멈췄어요. QR 보기를 누르면 다시 보내요."},
        {"key", true, true, false, false, Kind::waiting, "보낼 한도를 기다리고 있어요."},
        {"unreadable store", true, true, false, true, Kind::notLinked, "연결하지 않았어요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySecretItemStore items;
        if (c.storedKey) {
            PhoneKeychain(items).replace(keyFrom(1));
        }
        // The failure hits the publisher's first read, so the key is never loaded even though it
        // is stored.
        if (c.storeFails) {
            items.failNext(Operation::copy, SecretStatus::interactionNotAllowed);
        }
        CapturedLog log;
        AndroidWorld world(c.canPublish, nullptr, &items);
        // The pause is read at construction, so after setting it the publisher is rebuilt; the
        // first one was made unpaused.
        if (c.paused) {
            world.defaults.setBool("phoneLinkPaused", true);
            world.makePublisher(c.canPublish);
        }
        const auto& publisher = *world.publisher;
        EXPECT_EQ(publisher.state().kind(), c.kind);
        EXPECT_EQ(publisher.state().text(), c.message);
        EXPECT_EQ(publisher.isPaused(), c.paused);
        // A build that cannot publish does not read the key until the link sheet asks for it.
        EXPECT_EQ(publisher.isLinked(), c.canPublish && c.storedKey && !c.storeFails);
        EXPECT_FALSE(publisher.isChanging());
        // Nothing is logged even for the failing store, and no case reaches the cloud before a
        // link or a send.
        EXPECT_TRUE(log.entries.empty()) << "a failed read at start is not logged";
        EXPECT_TRUE(world.database->calls().empty());
    }
}

TEST(PhoneLinkPublisherTest, TrimmingKeepsTheLastSixHoursFifteenMinutesOfTheHistory) {
    auto limits = accountLimits("default", 30, start);
    limits.planTier = "max";
    // Samples 22,501 and 22,500 seconds before start sit on either side of the 6h15m window edge.
    // start + 30 comes after the reading's own time.
    limits.recentUsageHistory =
        std::vector<RecentUsageSample>{usageSample(start - 22'501), usageSample(start - 22'500),
                                       usageSample(start - 300), usageSample(start + 30)};
    auto trimmed = PhoneLinkPublisher::trimForPhone(limits);
    ASSERT_TRUE(trimmed.recentUsageHistory);
    std::vector<double> times;
    for (const auto& sample : *trimmed.recentUsageHistory) {
        times.push_back(sample.updatedAt);
    }
    // Exactly 22,500 seconds before stays; one second more, or a sample after the reading, goes.
    EXPECT_EQ(times, (std::vector<double>{start - 22'500, start - 300}));
    // Restores the history so all remaining fields can be compared in a single equality.
    trimmed.recentUsageHistory = limits.recentUsageHistory;
    EXPECT_EQ(trimmed, limits) << "every other field is unchanged";

    limits.recentUsageHistory =
        std::vector<RecentUsageSample>{usageSample(start - 30'000), usageSample(start + 40)};
    // Both samples fall outside: one is too old and the other comes after the reading.
    EXPECT_FALSE(PhoneLinkPublisher::trimForPhone(limits).recentUsageHistory) << "absent, not an empty list";
    limits.recentUsageHistory.reset();
    EXPECT_FALSE(PhoneLinkPublisher::trimForPhone(limits).recentUsageHistory);

    // A sample every five minutes for over eight hours: the merged history holds one sample per
    // five-minute bucket, so the window keeps 76 of them, the newest ones.
    std::vector<RecentUsageSample> dense;
    // From start - 30,000 to start in 300-second steps gives 101 samples. The window from start -
    // 22,500 keeps 22,500 / 300 + 1 = 76 of them.
    for (double t = start - 30'000; t <= start; t += 300) {
        dense.push_back(usageSample(t));
    }
    limits.recentUsageHistory = dense;
    const auto kept = *PhoneLinkPublisher::trimForPhone(limits).recentUsageHistory;
    ASSERT_EQ(kept.size(), 76u);
    EXPECT_EQ(kept.front().updatedAt, start - 22'500);
    EXPECT_EQ(kept.back().updatedAt, start);
}

TEST(PhoneLinkPublisherTest, ShowingTheLinkMakesAKeyAndPublishesTheLatestLimitsAtOnce) {
    CapturedLog log;
    AndroidWorld world;
    auto& publisher = *world.publisher;
    // Without a key, update only stores the limits, which latest() still returns.
    EXPECT_TRUE(publisher.update(someLimits(), start).isEmpty()) << "no key, no send";
    EXPECT_EQ(publisher.latest(), someLimits());

    // prepareLink makes the key, stores it in the keychain and starts a send of the stored limits
    // at once.
    finish(publisher.prepareLink());
    const auto key = world.keychain.load();
    ASSERT_TRUE(key);
    EXPECT_EQ(publisher.key(), key);
    EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::waiting());
    ASSERT_FALSE(publisher.sending().isEmpty());
    finish(publisher.sending());
    // The sent state carries the clock time of the send, which is start here because the clock has
    // not moved.
    EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::sent(start));
    EXPECT_EQ(publisher.state().text().rfind("안드로이드로 보냄: ", 0), 0u);
    EXPECT_EQ(world.entries(*key).at(world.macID()).limits, someLimits());
    EXPECT_EQ(log.lines("phone", Log::Level::info), std::vector<std::string>{"안드로이드로 보냄: 계정 1개"});

    // Showing it again keeps the key and, with unchanged limits, sends nothing.
    world.clock.advance(600);
    // Ten minutes later the same limits still count as sent, so neither prepareLink nor update
    // starts another save.
    finish(publisher.prepareLink());
    EXPECT_EQ(publisher.key(), key);
    EXPECT_TRUE(publisher.sending().isEmpty());
    EXPECT_TRUE(publisher.update(someLimits(), world.clock.now()).isEmpty());
    EXPECT_EQ(world.saveCalls, 1);
}

TEST(PhoneLinkPublisherTest, ASendIsInFlightUntilItHasRecordedItsOutcome) {
    // For both outcomes, a stateChanged observer calls update with newer limits while the outcome
    // is being recorded. The publisher must still count that send as running and start nothing.
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails ? "failing save" : "successful save");
        AndroidWorld world;
        auto& publisher = *world.publisher;
        world.link(someLimits(10));
        world.clock.advance(120);
        if (saveFails) {
            world.database->failNextSaveCall(CloudError(CloudError::Code::networkFailure));
        }
        // An observer of the outcome asks to publish newer limits at once: no second send starts.
        std::optional<bool> startedAnother;
        QObject::connect(&publisher, &PhoneLinkPublisher::stateChanged, [&] {
            // Later time and different limits, so only a send still in flight explains update
            // returning an empty task.
            startedAnother = !publisher.update(someLimits(90), world.clock.now() + 600).isEmpty();
        });
        world.updateAndFinish(someLimits(40));
        ASSERT_TRUE(startedAnother);
        EXPECT_FALSE(*startedAnother);
        EXPECT_TRUE(publisher.sending().isEmpty());
        // Two saves: the link's first send and the one for someLimits(40). There is none for 90.
        EXPECT_EQ(world.saveCalls, 2);
    }
}

TEST(PhoneLinkPublisherTest, ShowingTheLinkAdoptsAKeyAnotherComputerStoredFirst) {
    AndroidWorld world;
    // An item already stored by another computer is adopted at show time rather than replaced by a
    // new key.
    PhoneKeychain(world.items).save(keyFrom(7));
    finish(world.publisher->prepareLink());
    EXPECT_EQ(world.publisher->key(), keyFrom(7));
}

TEST(PhoneLinkPublisherTest, ShowingTheLinkFailsWithTheKeyStoresStatusAndChangesNothing) {
    // A failure either reading or adding the item ends in the same show text carrying the store's
    // status, and leaves no key behind.
    for (const auto operation : {Operation::copy, Operation::add}) {
        AndroidWorld world;
        world.items.failNext(operation, static_cast<SecretStatus>(-34018));
        const std::exception_ptr error = finish(world.publisher->prepareLink())->error;
        ASSERT_TRUE(error);
        EXPECT_EQ(failureText(error, Action::show), "연결 키를 만들지 못했어요 (오류 -34018). 시스템 "
                                                    "설정에서 암호 동기화가 켜져 있는지 확인해 주세요.");
        EXPECT_FALSE(world.publisher->isLinked());
        EXPECT_EQ(world.publisher->state(), PhoneLinkPublisher::State::notLinked());
        EXPECT_FALSE(world.keychain.load());
    }
}

// Each case injects one failure into the second send and checks its state, retry delay and log
// line. It also checks that the last good send's schedule fields survive.
TEST(PhoneLinkPublisherTest, EachKindOfSendFailureGivesItsStateAndRetryTime) {
    struct Case {
        const char* name;
        std::function<void(AndroidWorld&)> arrange;
        PhoneLinkPublisher::State state;
        double retryDelay;
        std::string logText;
    };
    // Builds an arrange step that fails the next save with the given code and an optional wait
    // asked for by the server.
    const auto cloudFailure = [](CloudError::Code code, std::optional<double> retryAfter) {
        return [=](AndroidWorld& world) { world.database->failNextSaveCall(CloudError(code, retryAfter)); };
    };
    const std::string unreadable = LimitsCloud::Error(LimitsCloud::Failure::unreadable).what();
    const std::string noAccount = LimitsCloud::Error(LimitsCloud::Failure::noAccount).what();
    // Per these cases, a requested wait of 120 is kept, while 30 or no wait gives 60. A missing
    // cloud account waits 300.
    const Case cases[] = {
        {"busy, long wait", cloudFailure(CloudError::Code::serviceUnavailable, 120),
         PhoneLinkPublisher::State::failed("지금은 보낼 수 없어요. 잠시 뒤 다시 보내요."), 120,
         "CloudKit 오류 6"},
        {"busy, short wait", cloudFailure(CloudError::Code::serviceUnavailable, 30),
         PhoneLinkPublisher::State::failed("지금은 보낼 수 없어요. 잠시 뒤 다시 보내요."), 60,
         "CloudKit 오류 6"},
        {"rate limited, no wait", cloudFailure(CloudError::Code::requestRateLimited, std::nullopt),
         PhoneLinkPublisher::State::failed("지금은 보낼 수 없어요. 잠시 뒤 다시 보내요."), 60,
         "CloudKit 오류 7"},
        {"offline", cloudFailure(CloudError::Code::networkFailure, std::nullopt),
         PhoneLinkPublisher::State::failed("인터넷에 연결되지 않았어요. 연결되면 다시 보내요."), 60,
         "CloudKit 오류 4"},
        {"not authenticated", cloudFailure(CloudError::Code::notAuthenticated, std::nullopt),
         PhoneLinkPublisher::State::noAccount(), 60, "CloudKit 오류 9"},
        {"other code", cloudFailure(CloudError::Code::partialFailure, std::nullopt),
         PhoneLinkPublisher::State::failed("안드로이드로 보내지 못했어요 (오류 2)."), 60, "CloudKit 오류 2"},
        {"setup code", cloudFailure(CloudError::Code::missingEntitlement, std::nullopt),
         PhoneLinkPublisher::State::failed("안드로이드로 보내지 못했어요 (오류 8)."), 60, "CloudKit 오류 8"},
        {"no cloud account",
         [](AndroidWorld& world) { world.database->setAccountStatus(CloudAccountStatus::noAccount); },
         PhoneLinkPublisher::State::noAccount(), 300, noAccount},
        {"anything else",
         [](AndroidWorld& world) {
             // An error from outside the cloud layer, thrown by the wrapped save itself.
             world.nextSaveError =
                 std::make_exception_ptr(LimitsCloud::Error(LimitsCloud::Failure::unreadable));
         },
         PhoneLinkPublisher::State::failed("안드로이드로 보내지 못했어요."), 60, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        AndroidWorld world;
        auto& publisher = *world.publisher;
        world.link(someLimits(10));
        // Taken after the first good send. A failure must leave sentDigest and lastSent as they
        // were and only set retryAt.
        const auto sentSchedule = publisher.schedule();
        ASSERT_TRUE(publisher.record());

        world.clock.advance(90);
        const double sendTime = world.clock.now();
        // Arranged only now, so the link's first send succeeded normally.
        c.arrange(world);
        world.updateAndFinish(someLimits(50));
        EXPECT_EQ(publisher.state(), c.state);
        EXPECT_EQ(publisher.state().text(), c.state.text());
        EXPECT_EQ(publisher.schedule().retryAt, sendTime + c.retryDelay);
        EXPECT_EQ(publisher.schedule().sentDigest, sentSchedule.sentDigest);
        EXPECT_EQ(publisher.schedule().lastSent, sentSchedule.lastSent);
        EXPECT_FALSE(publisher.record()) << "every reported failure drops the cached record";
        EXPECT_EQ(log.lines("phone", Log::Level::error),
                  std::vector<std::string>{"안드로이드로 못 보냄: " + c.logText});

        // Restores the account so the retry succeeds in the no-account case; the other failures
        // were one-shot.
        world.database->setAccountStatus(CloudAccountStatus::available);
        // For "busy, long wait" the send is at start + 90: nothing goes at start + 209, and a send
        // starts at start + 210 exactly.
        world.clock.set(sendTime + c.retryDelay - 1);
        EXPECT_TRUE(publisher.update(someLimits(50), world.clock.now()).isEmpty());
        world.clock.set(sendTime + c.retryDelay);
        world.updateAndFinish(someLimits(50));
        EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::sent(sendTime + c.retryDelay));
    }
}

TEST(PhoneLinkPublisherTest, ASendWhoseKeyChangedMeanwhileRecordsNothing) {
    // For both outcomes, another computer replaces the key and the publisher reloads it while the
    // save is in flight. The result under the old key must not be recorded.
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails ? "failing save" : "successful save");
        CapturedLog log;
        AndroidWorld world;
        auto& publisher = *world.publisher;
        world.link(someLimits(10));
        world.clock.advance(120);

        // Another computer rotates the key while the save is on its way; a refresh here picks it up.
        world.database->beforeNextSave([&] {
            PhoneKeychain(world.items).replace(keyFrom(9));
            finish(publisher.reloadKey());
        });
        if (saveFails) {
            world.database->failNextSaveCall(CloudError(CloudError::Code::serviceUnavailable));
        }
        world.updateAndFinish(someLimits(40));
        EXPECT_EQ(publisher.key(), keyFrom(9));
        EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::waiting());
        // The schedule is empty: nothing from the old key's sends carries over to the new key.
        EXPECT_EQ(publisher.schedule(), PublishSchedule{});
        EXPECT_FALSE(publisher.record());
        EXPECT_EQ(log.lines("phone", Log::Level::info).size(), 1u) << "only the first send was recorded";
        EXPECT_TRUE(log.lines("phone", Log::Level::error).empty());

        // The next request writes into the record of the new key at once.
        world.updateAndFinish(someLimits(40));
        // The entry sits in the new key's record, written without waiting for any retry time.
        EXPECT_EQ(world.entries(keyFrom(9)).at(world.macID()).limits, someLimits(40));
    }
}

TEST(PhoneLinkPublisherTest, RemovingEverythingDuringASendDropsItAndTakesOutOnlyThisEntry) {
    // Two worlds share one database and keychain. Both write entries, then this world calls
    // removeEverything from inside its own send.
    CapturedLog log;
    auto database = std::make_shared<MemoryCloudDatabase>();
    MemorySecretItemStore keychain;
    AndroidWorld other(true, database, &keychain);
    AndroidWorld world(true, database, &keychain);
    auto& publisher = *world.publisher;
    world.link(someLimits(10));
    // The other computer picks up the key the link created and adds its own entry to the same
    // record.
    finish(other.publisher->reloadKey());
    other.updateAndFinish(someLimits(80));
    const auto key = *publisher.key();
    world.clock.advance(120);

    std::shared_ptr<testing::Completion> removing;
    // The removal starts just before the save reaches the database. It is tracked so the test can
    // wait for it on the event loop.
    world.database->beforeNextSave([&] { removing = track(publisher.removeEverything()); });
    auto sending = publisher.update(someLimits(40), world.clock.now());
    ASSERT_FALSE(sending.isEmpty());
    // The send itself is never awaited; the removal is what has to complete.
    ASSERT_TRUE(runEventLoopUntil([&] { return removing && removing->done; }));
    EXPECT_FALSE(removing->error) << removing->errorText();

    EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::paused());
    EXPECT_TRUE(publisher.isPaused());
    EXPECT_EQ(world.defaults.boolValue("phoneLinkPaused"), true);
    EXPECT_EQ(publisher.key(), key) << "the key stays";
    EXPECT_EQ(world.keychain.load(), key);
    EXPECT_EQ(publisher.schedule(), PublishSchedule{});
    EXPECT_FALSE(publisher.record());
    const auto entries = world.entries(key);
    // Only this computer's entry leaves the shared record, and the record itself stays.
    EXPECT_FALSE(entries.contains(world.macID()));
    EXPECT_TRUE(entries.contains(other.macID())) << "the other computer's entry stays";
    EXPECT_EQ(log.lines("phone", Log::Level::info).back(),
              "모두 해제: 안드로이드 기록에서 이 맥의 몫을 뺐다");
    EXPECT_TRUE(publisher.update(someLimits(60), world.clock.now() + 600).isEmpty()) << "paused";

    // Showing the link again lifts the pause and publishes with the same key.
    finish(publisher.prepareLink());
    EXPECT_FALSE(publisher.isPaused());
    // The pause setting is removed entirely, not merely set to false.
    EXPECT_FALSE(world.defaults.value("phoneLinkPaused"));
    EXPECT_EQ(publisher.key(), key);
    EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::waiting());
    ASSERT_FALSE(publisher.sending().isEmpty());
    finish(publisher.sending());
    // The send carries the limits last given to update while paused, 60 rather than 40.
    EXPECT_EQ(world.entries(key).at(world.macID()).limits, someLimits(60));
}

TEST(PhoneLinkPublisherTest, RemovingEverythingWhileNotLinkedOnlyPauses) {
    AndroidWorld world;
    // Not linked, so there is no record to touch; only the pause is stored.
    auto result = finish(world.publisher->removeEverything());
    EXPECT_FALSE(result->error);
    EXPECT_TRUE(world.publisher->isPaused());
    EXPECT_EQ(world.defaults.boolValue("phoneLinkPaused"), true);
    EXPECT_EQ(world.publisher->state(), PhoneLinkPublisher::State::notLinked());
    EXPECT_TRUE(world.database->calls().empty());
}

TEST(PhoneLinkPublisherTest, AFailedRemovalOfThisEntryIsThrownAndThePauseStays) {
    AndroidWorld world;
    world.link(someLimits());
    // The removal fetches the record first, so a failed fetch fails it. The pause is set anyway
    // and the entry stays.
    world.database->failNextFetch(CloudError(CloudError::Code::networkFailure));
    auto result = finish(world.publisher->removeEverything());
    EXPECT_EQ(result->errorText(), "The request failed on the network");
    EXPECT_TRUE(world.publisher->isPaused());
    EXPECT_EQ(world.publisher->state(), PhoneLinkPublisher::State::paused());
    EXPECT_TRUE(world.entries(*world.publisher->key()).contains(world.macID()));
}

TEST(PhoneLinkPublisherTest, RotatingWaitsForTheSendThenReplacesTheKeyAndDeletesTheOldRecord) {
    CapturedLog log;
    AndroidWorld world;
    auto& publisher = *world.publisher;
    world.link(someLimits(10));
    const auto old = *publisher.key();
    world.clock.advance(120);
    // With this latency the send is still running when rotateKey is called, so the rotation has to
    // wait for it.
    world.database->setLatency(std::chrono::milliseconds(10));

    bool sendRunningAtKeyChange = true;
    // Records whether a send was still running at the moment the key changed; it must not be.
    QObject::connect(&publisher, &PhoneLinkPublisher::keyChanged,
                     [&] { sendRunningAtKeyChange = !publisher.sending().isEmpty(); });
    auto sending = publisher.update(someLimits(40), world.clock.now());
    ASSERT_FALSE(sending.isEmpty());
    auto rotating = track(publisher.rotateKey());
    EXPECT_TRUE(publisher.isChanging());
    EXPECT_EQ(world.keychain.load(), old) << "nothing is replaced while the send runs";
    finish(publisher.prepareLink()); // showing the sheet meanwhile changes nothing
    // Waits on the event loop until the rotation ends, which happens only after the send has
    // finished.
    testing::waitUntilDone(rotating);
    EXPECT_FALSE(rotating->error) << rotating->errorText();

    EXPECT_FALSE(sendRunningAtKeyChange);
    EXPECT_FALSE(publisher.isChanging());
    const auto fresh = world.keychain.load();
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, old);
    EXPECT_EQ(publisher.key(), fresh);
    EXPECT_FALSE(world.recordOf(old)) << "the old record is deleted";
    // The latest limits go out under the new key right after.
    ASSERT_FALSE(publisher.sending().isEmpty());
    finish(publisher.sending());
    EXPECT_EQ(world.entries(*fresh).at(world.macID()).limits, someLimits(40));
    EXPECT_TRUE(log.lines("phone", Log::Level::error).empty());
}

TEST(PhoneLinkPublisherTest, ARotationEndsWithTheNewKeyEvenWhenTheOldRecordStays) {
    CapturedLog log;
    AndroidWorld world;
    world.link(someLimits());
    const auto old = *world.publisher->key();
    // The old record's deletion fails after the new key is stored. The rotation still succeeds and
    // only logs the failure.
    world.database->failNextDelete(CloudError(CloudError::Code::networkFailure));
    auto rotating = finish(world.publisher->rotateKey());
    EXPECT_FALSE(rotating->error);
    EXPECT_NE(world.publisher->key(), old);
    EXPECT_EQ(world.publisher->key(), world.keychain.load());
    EXPECT_FALSE(world.publisher->isChanging());
    EXPECT_TRUE(world.recordOf(old));
    EXPECT_EQ(log.lines("phone", Log::Level::error),
              std::vector<std::string>{"옛 기록을 지우지 못했다: CloudKit 오류 4"});
}

TEST(PhoneLinkPublisherTest, ARotationWhoseNewKeyCannotBeStoredKeepsTheOldOne) {
    AndroidWorld world;
    world.link(someLimits());
    const auto old = *world.publisher->key();
    // The new key replaces the stored item through an update. Failing that update keeps the old
    // key in both the publisher and the keychain, and the old record is never deleted.
    world.items.failNext(Operation::update, static_cast<SecretStatus>(-34018));
    auto rotating = finish(world.publisher->rotateKey());
    ASSERT_TRUE(rotating->error);
    EXPECT_EQ(failureText(rotating->error, Action::rotate),
              "새 연결 키를 저장하지 못했어요 (오류 -34018). 시스템 설정에서 암호 동기화가 켜져 있는지 "
              "확인해 주세요.");
    EXPECT_EQ(world.publisher->key(), old);
    EXPECT_EQ(world.keychain.load(), old);
    EXPECT_FALSE(world.publisher->isChanging());
    // A failed rotation leaves the publishing state as it was, still sent.
    EXPECT_EQ(world.publisher->state().kind(), Kind::sent);
    EXPECT_EQ(world.deleteCalls, 0);
}

TEST(PhoneLinkPublisherTest, ARotationWhoseNewKeyCannotBeDrawnEndsTheChangeAndKeepsTheOldKey) {
    AndroidWorld world;
    world.link(someLimits());
    const auto old = *world.publisher->key();
    // One failed draw from the kernel's random source makes key generation fail. isChanging must
    // be cleared so a later rotation can start.
    testing::failNextRandomDraws(1);
    auto rotating = finish(world.publisher->rotateKey());
    ASSERT_TRUE(rotating->error);
    EXPECT_FALSE(world.publisher->isChanging());
    EXPECT_EQ(world.publisher->key(), old);
    EXPECT_EQ(world.keychain.load(), old);
    EXPECT_EQ(world.deleteCalls, 0);

    // The link actions work again: the next rotation goes through.
    rotating = finish(world.publisher->rotateKey());
    EXPECT_FALSE(rotating->error) << rotating->errorText();
    EXPECT_NE(world.publisher->key(), old);
    EXPECT_FALSE(world.publisher->isChanging());
}

// Disconnect deletes the cloud record before the key. A cloud failure keeps both, while a failure
// deleting the key keeps the key after the record is already gone.
TEST(PhoneLinkPublisherTest, DisconnectingFailuresLeaveWhatTheyCouldNotTouch) {
    struct Case {
        const char* name;
        std::function<void(AndroidWorld&)> arrange;
        std::string text;
        bool recordDeleted;
    };
    const Case cases[] = {
        {"offline",
         [](AndroidWorld& world) {
             world.database->failNextDelete(CloudError(CloudError::Code::networkUnavailable));
         },
         "연결을 끊지 못했어요. 인터넷 연결을 확인하고 다시 눌러 주세요.", false},
        {"signed out",
         [](AndroidWorld& world) { world.database->setAccountStatus(CloudAccountStatus::noAccount); },
         "시스템 설정에서 Apple 계정에 로그인해 주세요.", false},
        {"key cannot be deleted",
         [](AndroidWorld& world) {
             world.items.failNext(Operation::remove, SecretStatus::interactionNotAllowed);
         },
         "연결 키를 지우지 못했어요 (오류 -25308).", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AndroidWorld world;
        world.link(someLimits());
        const auto key = *world.publisher->key();
        c.arrange(world);
        auto result = finish(world.publisher->disconnect());
        ASSERT_TRUE(result->error);
        EXPECT_EQ(failureText(result->error, Action::disconnect), c.text);
        EXPECT_EQ(world.publisher->key(), key);
        EXPECT_EQ(world.keychain.load(), key);
        EXPECT_EQ(!world.recordOf(key), c.recordDeleted);
        EXPECT_FALSE(world.publisher->isChanging());
        // Every failed disconnect leaves the publishing state at sent.
        EXPECT_EQ(world.publisher->state().kind(), Kind::sent);
    }
}

TEST(PhoneLinkPublisherTest, DisconnectingWhilePausedEndsUnpausedAndNotLinked) {
    CapturedLog log;
    AndroidWorld world;
    world.link(someLimits());
    const auto key = *world.publisher->key();
    finish(world.publisher->removeEverything());
    ASSERT_TRUE(world.publisher->isPaused());

    // After removeEverything, disconnecting clears the pause as well as the key and the record.
    auto result = finish(world.publisher->disconnect());
    EXPECT_FALSE(result->error) << result->errorText();
    EXPECT_FALSE(world.publisher->isPaused());
    EXPECT_FALSE(world.defaults.value("phoneLinkPaused"));
    EXPECT_FALSE(world.publisher->isLinked());
    EXPECT_FALSE(world.keychain.load());
    EXPECT_FALSE(world.recordOf(key));
    EXPECT_EQ(world.publisher->state(), PhoneLinkPublisher::State::notLinked());
    EXPECT_EQ(log.lines("phone", Log::Level::info).back(), "안드로이드 연결을 끊었다");
}

// Both worlds share one database and keychain, so each action on the first reaches the second only
// when the second reloads its key.
TEST(PhoneLinkPublisherTest, TwoComputersShareOneRecordAndFollowEachOthersKeyChanges) {
    auto database = std::make_shared<MemoryCloudDatabase>();
    MemorySecretItemStore keychain;
    AndroidWorld first(true, database, &keychain);
    AndroidWorld second(true, database, &keychain);
    first.link(someLimits(10));
    const auto key = *first.publisher->key();

    // The second computer picks the key up at its next refresh and writes its own entry.
    finish(second.publisher->reloadKey());
    EXPECT_EQ(second.publisher->key(), key);
    EXPECT_EQ(second.publisher->state(), PhoneLinkPublisher::State::waiting());
    second.updateAndFinish(someLimits(70));
    auto entries = first.entries(key);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(first.macID()).limits, someLimits(10));
    EXPECT_EQ(entries.at(second.macID()).limits, someLimits(70));

    // A rotation on the first moves the second to the new record at its next refresh.
    finish(first.publisher->rotateKey());
    // The rotation's follow-up send writes the first world's entry into the new record.
    finish(first.publisher->sending());
    finish(second.publisher->reloadKey());
    const auto rotated = *first.publisher->key();
    EXPECT_EQ(second.publisher->key(), rotated);
    second.clock.advance(60);
    second.updateAndFinish(someLimits(70));
    // Both computers' entries now sit in the rotated key's record.
    EXPECT_EQ(first.entries(rotated).size(), 2u);

    // A disconnection on the first unlinks the second at its next refresh, which then stops sending.
    finish(first.publisher->disconnect());
    EXPECT_FALSE(first.recordOf(rotated));
    finish(second.publisher->reloadKey());
    EXPECT_FALSE(second.publisher->isLinked());
    EXPECT_EQ(second.publisher->state(), PhoneLinkPublisher::State::notLinked());
    // Once unlinked, the second computer starts no send, even for new limits ten minutes later.
    EXPECT_TRUE(second.publisher->update(someLimits(90), second.clock.now() + 600).isEmpty());
}

TEST(PhoneLinkPublisherTest, AReloadFailureIsLoggedAndChangesNothing) {
    CapturedLog log;
    AndroidWorld world;
    world.link(someLimits());
    const auto state = world.publisher->state();
    // A failed copy during reload keeps the loaded key and state, and only logs the store's
    // status.
    world.items.failNext(Operation::copy, SecretStatus::interactionNotAllowed);
    finish(world.publisher->reloadKey());
    EXPECT_TRUE(world.publisher->isLinked());
    EXPECT_EQ(world.publisher->state(), state);
    EXPECT_EQ(log.lines("phone", Log::Level::error),
              std::vector<std::string>{"폰 연결 키를 읽지 못했다: 키체인 오류 -25308"});
}

TEST(PhoneLinkPublisherTest, WithoutPublishingTheActionsMoveTheKeyButNeverTouchTheCloud) {
    // A build that cannot publish still creates, rotates and deletes the key and can pause. No
    // save, delete or removeMac runs, and the database sees no call.
    AndroidWorld world(false);
    auto& publisher = *world.publisher;
    publisher.update(someLimits(), start);
    finish(publisher.prepareLink());
    EXPECT_TRUE(publisher.isLinked());
    EXPECT_TRUE(publisher.sending().isEmpty());
    finish(publisher.rotateKey());
    EXPECT_EQ(publisher.key(), world.keychain.load());
    finish(publisher.removeEverything());
    EXPECT_TRUE(publisher.isPaused());
    finish(publisher.disconnect());
    EXPECT_FALSE(publisher.isLinked());
    EXPECT_FALSE(publisher.isPaused());
    EXPECT_EQ(publisher.state(), PhoneLinkPublisher::State::unavailable());
    EXPECT_EQ(publisher.state().text(), "개발용 빌드라 안드로이드로 보내지 않아요.");
    EXPECT_TRUE(world.database->calls().empty());
    EXPECT_EQ(world.saveCalls + world.deleteCalls + world.removeMacCalls, 0);
}

// Texts depend on error type and action. A keychain error puts its status in each action's
// message, and both no-account errors give one text for every action. A network error and an
// unknown error share one text for show and rotate and another for disconnect.
TEST(PhoneLinkPublisherTest, LinkFailureTextsByErrorAndAction) {
    struct Case {
        std::exception_ptr error;
        const char* show;
        const char* rotate;
        const char* disconnect;
    };
    const char* signIn = "시스템 설정에서 Apple 계정에 로그인해 주세요.";
    const Case cases[] = {
        {std::make_exception_ptr(PhoneKeychain::Error(-25293)),
         "연결 키를 만들지 못했어요 (오류 -25293). 시스템 설정에서 암호 동기화가 켜져 있는지 확인해 주세요.",
         "새 연결 키를 저장하지 못했어요 (오류 -25293). 시스템 설정에서 암호 동기화가 켜져 있는지 확인해 "
         "주세요.",
         "연결 키를 지우지 못했어요 (오류 -25293)."},
        {std::make_exception_ptr(LimitsCloud::Error(LimitsCloud::Failure::noAccount)), signIn, signIn,
         signIn},
        {std::make_exception_ptr(CloudError(CloudError::Code::notAuthenticated)), signIn, signIn, signIn},
        {std::make_exception_ptr(CloudError(CloudError::Code::networkFailure)),
         "연결 키를 저장하지 못했어요. 다시 해 주세요.", "연결 키를 저장하지 못했어요. 다시 해 주세요.",
         "연결을 끊지 못했어요. 인터넷 연결을 확인하고 다시 눌러 주세요."},
        {std::make_exception_ptr(std::runtime_error("x")), "연결 키를 저장하지 못했어요. 다시 해 주세요.",
         "연결 키를 저장하지 못했어요. 다시 해 주세요.",
         "연결을 끊지 못했어요. 인터넷 연결을 확인하고 다시 눌러 주세요."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureText(c.error, Action::show), c.show);
        EXPECT_EQ(failureText(c.error, Action::rotate), c.rotate);
        EXPECT_EQ(failureText(c.error, Action::disconnect), c.disconnect);
    }
    // For logs, keychain errors and cloud codes become a prefixed number, and any other exception
    // gives its what() text unchanged.
    EXPECT_EQ(PhoneLinkPublisher::errorLogText(std::make_exception_ptr(PhoneKeychain::Error(-25293))),
              "키체인 오류 -25293");
    EXPECT_EQ(
        PhoneLinkPublisher::errorLogText(std::make_exception_ptr(CloudError(CloudError::Code::zoneBusy))),
        "CloudKit 오류 23");
    EXPECT_EQ(PhoneLinkPublisher::errorLogText(std::make_exception_ptr(std::runtime_error("plain"))),
              "plain");
}

} // namespace
} // namespace brimlow
