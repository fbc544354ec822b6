/*
 * Tests CloudPublisher, which sends one computer's subscription limits into a shared cloud record,
 * using an in-memory database, an in-memory secret store and a manual clock. IPhoneWorld builds
 * the publisher from the default key loader, save and removal. It wraps the save and the removal
 * so tests can count calls and inject one failure, and it logs sending and state signals in order.
 * Each test drives publish, enable and disable, finishes the returned tasks on the event loop,
 * then checks the state, the schedule, the cached record and the per-computer entries decoded from
 * the record. The cases cover startup from settings, skipped and spaced sends, per-error retry
 * delays, disabling mid-save, shared removals and two computers writing one record.
 */
#include "phone/CloudPublisher.h"

#include "PublisherTestSupport.h"
#include "phone/MemoryCloudDatabase.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/RecordName.h"
#include "phone/keys/SharedKey.h"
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
using testing::runEventLoopUntil;
using testing::track;
using Kind = CloudPublisher::State::Kind;

// Base time for every clock here; the expectations are written as offsets from it, so only
// differences matter.
constexpr double start = 1'800'000'000;

// One computer with its settings, secret items and clock, publishing into a database that the test
// controls. The save and the removal are the application's own, wrapped so that the test can count
// them and make a save fail with an error of its choosing.
struct IPhoneWorld {
    // Passing a database and a secret store shared with another world makes the two worlds act as
    // two computers on one record. The application object is created before the publisher because
    // its tasks start running as soon as they are made.
    explicit IPhoneWorld(std::optional<bool> canPublish = true,
                         std::shared_ptr<MemoryCloudDatabase> shared = nullptr,
                         MemorySecretItemStore* sharedItems = nullptr)
        : database(shared ? std::move(shared) : std::make_shared<MemoryCloudDatabase>()),
          items(sharedItems ? *sharedItems : ownItems) {
        testing::qtApplication();
        makePublisher(canPublish);
    }

    // Builds the publisher around the real default save and removal so the database sees genuine
    // traffic, while the wrappers add counting, event logging and one-shot failure injection.
    void makePublisher(std::optional<bool> canPublish) {
        auto realSave = CloudPublisher::defaultSave(database, standard);
        auto save = [this, realSave](std::vector<SubscriptionLimits> limits, SymmetricKey key,
                                     std::optional<CloudRecord> record, double now,
                                     CloudPublisher::IsCurrent isCurrent) -> QCoro::Task<CloudRecord> {
            ++saveCalls;
            // std::exchange reads and clears the pending error at once, so an injected failure
            // hits exactly one save and later saves go through.
            if (auto error = std::exchange(nextSaveError, nullptr)) {
                std::rethrow_exception(error);
            }
            return realSave(std::move(limits), key, std::move(record), now, std::move(isCurrent));
        };
        auto realRemove = CloudPublisher::defaultRemove(items, database, standard);
        auto remove = [this, realRemove] {
            ++removeCalls;
            // Logging removal into the same list as the sending signals lets tests check that
            // removal starts only after a send has ended.
            events.push_back("remove");
            return realRemove();
        };
        publisher = std::make_unique<CloudPublisher>(
            &defaults, canPublish, CloudPublisher::defaultLoadKey(items), save, remove, clock);
        QObject::connect(publisher.get(), &CloudPublisher::sendingChanged,
                         [this] { events.push_back(publisher->sending() ? "send started" : "send ended"); });
        QObject::connect(publisher.get(), &CloudPublisher::stateChanged,
                         [this] { states.push_back(publisher->state()); });
    }

    // The entry key for this computer comes from the standard store, so worlds with separate
    // stores get different keys, which the two-computer test asserts.
    std::string macID() { return CloudPublisher::computerIdentifier(standard); }

    std::optional<CloudRecord> serverRecord() {
        const auto key = SharedKey::load(items);
        // Without a stored shared key no record name can be derived, so there is nothing to look
        // up.
        if (!key) {
            return std::nullopt;
        }
        return database->serverRecord(
            QString::fromStdString(LimitsCloud::recordName(*key, LimitsCloud::PhoneKind::iPhone)));
    }

    // The entries of the iPhone record by computer.
    std::map<std::string, LimitsCloud::Snapshot::Mac> entries() {
        const auto record = serverRecord();
        // A missing record yields an empty map, so contains checks simply answer false.
        return record ? testing::openRecord(*record, *SharedKey::load(items)).macs
                      : std::map<std::string, LimitsCloud::Snapshot::Mac>{};
    }

    // Publishes and lets the send run to its end.
    void publishAndFinish(const std::vector<SubscriptionLimits>& limits) {
        auto task = publisher->publish(limits, clock.now());
        // publish returns an empty task when it decides not to send, so this helper is only for
        // steps that must send.
        ASSERT_FALSE(task.isEmpty()) << "a send was expected to start";
        finish(task);
    }

    MemorySettingsStore defaults;
    MemorySettingsStore standard;
    std::shared_ptr<MemoryCloudDatabase> database;
    MemorySecretItemStore ownItems;
    MemorySecretItemStore& items;
    ManualClock clock{start};
    // Set by a case to make the next save throw; the save wrapper consumes it.
    std::exception_ptr nextSaveError;
    int saveCalls = 0;
    int removeCalls = 0;
    std::vector<std::string> events;
    std::vector<CloudPublisher::State> states;
    std::unique_ptr<CloudPublisher> publisher;
};

// A single default account whose used value varies, so calls with different values give different
// content to send.
std::vector<SubscriptionLimits> someLimits(double used = 20) {
    return {accountLimits("default", used, start)};
}

// Construction reads cloudEnabled, and only a stored JSON false turns sending off. The string
// "false" and a missing settings store both count as on. When publishing is impossible, whether
// false or unknown, the state is unavailable whatever the setting holds. Empty save and remove
// callables are enough because nothing is sent.
TEST(CloudPublisherTest, TheInitialStateComesFromTheSettingAndWhetherPublishingIsPossible) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool withDefaults;
        std::optional<bool> canPublish;
        bool enabled;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, true, true, true, Kind::waiting, "보낼 한도를 기다리고 있어요."},
        {"stored true", true, true, true, true, Kind::waiting, "보낼 한도를 기다리고 있어요."},
        {"stored false", false, true, true, false, Kind::off, "iPhone으로 보내지 않아요."},
        {"stored as text", "false", true, true, true, Kind::waiting, "보낼 한도를 기다리고 있어요."},
        {"no settings", std::nullopt, false, true, true, Kind::waiting, "보낼 한도를 기다리고 있어요."},
        {"unavailable, on", true, true, false, true, Kind::unavailable,
         "개발용 빌드라 iPhone으로 보내지 않아요."},
        {"unavailable, off", false, true, false, false, Kind::unavailable,
         "개발용 빌드라 iPhone으로 보내지 않아요."},
        // Without a configured cloud backend this build cannot publish.
        {"entitlement test", std::nullopt, true, std::nullopt, true, Kind::unavailable,
         "개발용 빌드라 iPhone으로 보내지 않아요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore defaults;
        if (c.stored) {
            defaults.setValue("cloudEnabled", *c.stored);
        }
        MemorySecretItemStore items;
        CloudPublisher publisher(c.withDefaults ? &defaults : nullptr, c.canPublish,
                                 CloudPublisher::defaultLoadKey(items), CloudPublisher::Save{},
                                 CloudPublisher::Remove{});
        EXPECT_EQ(publisher.isEnabled(), c.enabled);
        EXPECT_EQ(publisher.state().kind(), c.kind);
        EXPECT_EQ(publisher.state().text(), c.text);
        EXPECT_EQ(defaults.value("cloudEnabled"), c.stored) << "construction writes nothing back";
        EXPECT_EQ(publisher.schedule(), PublishSchedule{});
        EXPECT_FALSE(publisher.record());
        EXPECT_FALSE(publisher.sending());
        EXPECT_FALSE(publisher.isRemoving());
        EXPECT_FALSE(publisher.latest());
        // A fresh publisher has sent nothing, so the schedule, record, latest limits and revision
        // all start empty.
        EXPECT_EQ(publisher.revision(), 0);
    }
}

TEST(CloudPublisherTest, TheFirstPublishSendsAtOnceAndUnchangedLimitsAreNotSentAgain) {
    CapturedLog log;
    IPhoneWorld world;
    auto& publisher = *world.publisher;

    // Even an empty limits list is sent on the first publish, and the schedule records its digest
    // and send time with no retry.
    world.publishAndFinish({});
    EXPECT_EQ(publisher.state(), CloudPublisher::State::sent(start));
    EXPECT_EQ(publisher.state().text().rfind("iPhone으로 보냄: ", 0), 0u) << publisher.state().text();
    EXPECT_EQ(publisher.schedule(), (PublishSchedule{PublishSchedule::digest({}), start, std::nullopt}));
    EXPECT_TRUE(publisher.record());
    EXPECT_EQ(log.lines("cloud", Log::Level::info), std::vector<std::string>{"보냄: 계정 0개"});
    ASSERT_TRUE(world.entries().contains(world.macID()));

    world.clock.advance(600);
    // Six hundred seconds later the same content is still skipped, so elapsed time alone never
    // triggers a resend.
    EXPECT_TRUE(publisher.publish({}, world.clock.now()).isEmpty()) << "same content";
    EXPECT_EQ(world.saveCalls, 1);

    // Changed limits go out, and the cached record saves the fetch.
    world.publishAndFinish(someLimits());
    EXPECT_EQ(world.entries().at(world.macID()).limits, someLimits());
    EXPECT_EQ(publisher.latest(), someLimits());
    // Only one fetch happens across both sends: the record returned by the first save is cached
    // and handed to the second instead of being fetched again.
    EXPECT_EQ(std::count_if(world.database->calls().begin(), world.database->calls().end(),
                            [](const auto& call) {
                                return call.operation == MemoryCloudDatabase::Call::Operation::fetch;
                            }),
              1);
}

TEST(CloudPublisherTest, ARequestDuringASendOnlyUpdatesTheLatestLimits) {
    IPhoneWorld world;
    auto& publisher = *world.publisher;
    // The latency keeps the first save in flight long enough for a second request to arrive during
    // it.
    world.database->setLatency(std::chrono::milliseconds(20));

    auto first = publisher.publish(someLimits(10), start);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(publisher.sending());
    // The overlapping request starts nothing, but its limits replace latest; the send already
    // running still carries the value 10.
    EXPECT_TRUE(publisher.publish(someLimits(30), start + 1).isEmpty());
    EXPECT_EQ(publisher.latest(), someLimits(30));
    finish(first);
    EXPECT_FALSE(publisher.sending());
    EXPECT_EQ(world.saveCalls, 1);
    EXPECT_EQ(world.entries().at(world.macID()).limits, someLimits(10));

    // The newer limits wait for the next request at least 60 seconds after the send.
    EXPECT_TRUE(publisher.publish(someLimits(30), start + 59).isEmpty());
    // start + 59 is refused and start + 60 is accepted, so a gap of exactly 60 seconds is allowed.
    world.clock.set(start + 60);
    world.publishAndFinish(someLimits(30));
    EXPECT_EQ(world.entries().at(world.macID()).limits, someLimits(30));
}

// Each case injects one failure into the second send, then checks the resulting state, the retry
// delay measured from that send, whether the cached record is dropped, and the single error log
// line. For the cloud errors here the delay is the larger of 60 and the server's wait: 30 gives
// 60, 120 gives 120 and none gives 60. A missing account waits 300 and a key failure waits 600.
TEST(CloudPublisherTest, EachKindOfFailureGivesItsStateRetryTimeAndLogLine) {
    struct Case {
        const char* name;
        std::function<void(IPhoneWorld&)> arrange;
        CloudPublisher::State state;
        double retryDelay;
        bool recordCleared;
        std::string logLine;
    };
    // Makes the database fail its next save call with the given code and optional server wait.
    const auto cloudFailure = [](CloudError::Code code, std::optional<double> retryAfter) {
        return [=](IPhoneWorld& world) { world.database->failNextSaveCall(CloudError(code, retryAfter)); };
    };
    const Case cases[] = {
        {"no cloud account",
         [](IPhoneWorld& world) { world.database->setAccountStatus(CloudAccountStatus::noAccount); },
         CloudPublisher::State::noAccount(), 300, false, "iCloud 로그인 안 됨"},
        {"not authenticated", cloudFailure(CloudError::Code::notAuthenticated, 120),
         CloudPublisher::State::noAccount(), 120, true, "CloudKit 오류 9: Not authenticated"},
        {"rate limited, short wait", cloudFailure(CloudError::Code::requestRateLimited, 30),
         CloudPublisher::State::failed("지금은 보낼 수 없어요. 잠시 뒤 다시 보내요."), 60, true,
         "CloudKit 오류 7: Request rate limited"},
        {"service unavailable, long wait", cloudFailure(CloudError::Code::serviceUnavailable, 120),
         CloudPublisher::State::failed("지금은 보낼 수 없어요. 잠시 뒤 다시 보내요."), 120, true,
         "CloudKit 오류 6: Service unavailable"},
        {"zone busy, no wait given", cloudFailure(CloudError::Code::zoneBusy, std::nullopt),
         CloudPublisher::State::failed("지금은 보낼 수 없어요. 잠시 뒤 다시 보내요."), 60, true,
         "CloudKit 오류 23: The zone is busy"},
        {"missing entitlement", cloudFailure(CloudError::Code::missingEntitlement, std::nullopt),
         CloudPublisher::State::failed("보내기 설정에 문제가 있어요 (오류 8)."), 60, true,
         "CloudKit 오류 8: Missing entitlement"},
        {"bad container", cloudFailure(CloudError::Code::badContainer, std::nullopt),
         CloudPublisher::State::failed("보내기 설정에 문제가 있어요 (오류 5)."), 60, true,
         "CloudKit 오류 5: Bad container"},
        {"permission", cloudFailure(CloudError::Code::permissionFailure, std::nullopt),
         CloudPublisher::State::failed("보내기 설정에 문제가 있어요 (오류 10)."), 60, true,
         "CloudKit 오류 10: Permission failure"},
        {"offline", cloudFailure(CloudError::Code::networkUnavailable, std::nullopt),
         CloudPublisher::State::failed("인터넷에 연결되지 않았어요. 연결되면 다시 보내요."), 60, true,
         "CloudKit 오류 3: The network is unavailable"},
        {"network failure", cloudFailure(CloudError::Code::networkFailure, std::nullopt),
         CloudPublisher::State::failed("인터넷에 연결되지 않았어요. 연결되면 다시 보내요."), 60, true,
         "CloudKit 오류 4: The request failed on the network"},
        {"other cloud code", cloudFailure(CloudError::Code::partialFailure, std::nullopt),
         CloudPublisher::State::failed("Failed to modify some records"), 60, true,
         "CloudKit 오류 2: Failed to modify some records"},
        {"secret store",
         [](IPhoneWorld& world) {
             // The key cannot be read, so loading it fails before anything is sent.
             world.items.failNext(MemorySecretItemStore::Operation::copy, static_cast<SecretStatus>(-34018));
         },
         CloudPublisher::State::failed(
             "연결 키를 저장하지 못했어요 (오류 -34018). 시스템 설정에서 암호 동기화가 켜져 "
             "있는지 확인해 주세요."),
         600, false, "키체인 오류 -34018"},
        {"unreadable",
         [](IPhoneWorld& world) {
             // Thrown by the wrapper before the real save runs, so the database never sees this
             // send; the state text is the error's own message.
             world.nextSaveError =
                 std::make_exception_ptr(LimitsCloud::Error(LimitsCloud::Failure::unreadable));
         },
         CloudPublisher::State::failed(LimitsCloud::Error(LimitsCloud::Failure::unreadable).what()), 60,
         false, std::string("못 보냄: ") + LimitsCloud::Error(LimitsCloud::Failure::unreadable).what()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        IPhoneWorld world;
        auto& publisher = *world.publisher;
        // A successful first send creates the schedule and cached record that the failure is
        // compared against.
        world.publishAndFinish(someLimits(10));
        const auto sentSchedule = publisher.schedule();
        ASSERT_TRUE(publisher.record());

        // Ninety seconds clears the 60-second spacing, so the failing send really starts.
        world.clock.advance(90);
        const double sendTime = world.clock.now();
        c.arrange(world);
        world.publishAndFinish(someLimits(40));

        EXPECT_EQ(publisher.state(), c.state);
        EXPECT_EQ(publisher.state().text(), c.state.text());
        EXPECT_EQ(publisher.schedule().retryAt, sendTime + c.retryDelay);
        EXPECT_EQ(publisher.schedule().sentDigest, sentSchedule.sentDigest)
            << "a failure keeps the last send";
        EXPECT_EQ(publisher.schedule().lastSent, sentSchedule.lastSent);
        EXPECT_EQ(!publisher.record(), c.recordCleared);
        EXPECT_EQ(log.lines("cloud", Log::Level::error), std::vector<std::string>{c.logLine});

        // Nothing is retried before the retry time; at it, the changed limits go out again.
        world.database->setAccountStatus(CloudAccountStatus::available);
        // One second before the retry time nothing is sent; at the retry time the same changed
        // limits go out and the state becomes sent at that time.
        world.clock.set(sendTime + c.retryDelay - 1);
        EXPECT_TRUE(publisher.publish(someLimits(40), world.clock.now()).isEmpty());
        world.clock.set(sendTime + c.retryDelay);
        world.publishAndFinish(someLimits(40));
        EXPECT_EQ(publisher.state(), CloudPublisher::State::sent(sendTime + c.retryDelay));
    }
}

TEST(CloudPublisherTest, DisablingDuringASaveDropsItsResultAndRemovesOnlyAfterTheSendEnded) {
    CapturedLog log;
    IPhoneWorld world;
    auto& publisher = *world.publisher;
    world.publishAndFinish(someLimits(10));
    world.clock.advance(120);
    world.events.clear();
    world.states.clear();

    std::shared_ptr<testing::Completion> disabling;
    // Runs inside the save while it is pending, so disable takes effect mid-save: the state flips
    // to off at once and removal is marked running.
    world.database->beforeNextSave([&] {
        world.events.push_back("disable");
        disabling = track(publisher.disable());
        EXPECT_EQ(publisher.state(), CloudPublisher::State::off());
        EXPECT_TRUE(publisher.isRemoving());
    });
    auto sending = publisher.publish(someLimits(50), world.clock.now());
    ASSERT_FALSE(sending.isEmpty());
    // The wait is on the disable rather than the send, because removal finishes only after the
    // send has ended.
    ASSERT_TRUE(runEventLoopUntil([&] { return disabling && disabling->done; }));

    EXPECT_FALSE(disabling->error) << disabling->errorText();
    // This order shows the removal is held back until the dropped save has ended, so it can delete
    // the entry that save wrote.
    EXPECT_EQ(world.events, (std::vector<std::string>{"send started", "disable", "send ended", "remove"}));
    EXPECT_EQ(world.states, std::vector<CloudPublisher::State>{CloudPublisher::State::off()})
        << "the dropped save shows nothing";
    EXPECT_EQ(publisher.schedule(), PublishSchedule{});
    EXPECT_FALSE(publisher.record());
    EXPECT_FALSE(publisher.isRemoving());
    EXPECT_FALSE(publisher.isEnabled());
    EXPECT_EQ(world.defaults.boolValue("cloudEnabled"), false);
    // Only the disable raised the revision; the dropped save added nothing.
    EXPECT_EQ(publisher.revision(), 1);
    EXPECT_FALSE(world.entries().contains(world.macID())) << "the entry the dropped save wrote is removed";
    EXPECT_EQ(log.lines("cloud", Log::Level::info),
              (std::vector<std::string>{"보냄: 계정 1개", "보낸 값을 지웠다"}));
    EXPECT_TRUE(log.lines("cloud", Log::Level::error).empty());

    // Disabled, it sends nothing; enabled again, the next request sends at once.
    EXPECT_TRUE(publisher.publish(someLimits(60), world.clock.now()).isEmpty());
    publisher.enable();
    EXPECT_EQ(publisher.state(), CloudPublisher::State::waiting());
    EXPECT_EQ(world.defaults.boolValue("cloudEnabled"), true);
    world.publishAndFinish(someLimits(60));
    EXPECT_EQ(world.entries().at(world.macID()).limits, someLimits(60));
}

TEST(CloudPublisherTest, TwoDisablesShareOneRemovalAndItsOutcome) {
    IPhoneWorld world;
    auto& publisher = *world.publisher;
    world.publishAndFinish(someLimits());

    // A failing account-status call makes the shared removal fail, so both disables must report
    // the same error.
    world.database->failNextAccountStatus(CloudError(CloudError::Code::networkFailure));
    auto first = track(publisher.disable());
    auto second = track(publisher.disable());
    testing::waitUntilDone(first);
    testing::waitUntilDone(second);
    // The second disable joins the running removal instead of starting another one, so remove runs
    // once.
    EXPECT_EQ(world.removeCalls, 1);
    EXPECT_EQ(first->errorText(), "The request failed on the network");
    EXPECT_EQ(second->errorText(), "The request failed on the network");
    EXPECT_FALSE(publisher.isRemoving());
    EXPECT_EQ(publisher.state(), CloudPublisher::State::off());
    EXPECT_EQ(publisher.revision(), 1) << "the joining disable raised nothing";
    EXPECT_TRUE(world.entries().contains(world.macID()));

    // Once the failed removal has ended, disabling again runs a new one.
    auto again = finish(publisher.disable());
    EXPECT_FALSE(again->error) << again->errorText();
    EXPECT_EQ(world.removeCalls, 2);
    EXPECT_FALSE(world.entries().contains(world.macID()));
}

TEST(CloudPublisherTest, EnablingWhileARemovalRunsIsIgnored) {
    IPhoneWorld world;
    auto& publisher = *world.publisher;
    world.publishAndFinish(someLimits());
    // The latency keeps the removal running while enable is attempted.
    world.database->setLatency(std::chrono::milliseconds(10));

    auto disabling = track(publisher.disable());
    ASSERT_TRUE(publisher.isRemoving());
    // enable during removal changes neither the flag nor the setting nor the state, and the flag
    // stays false after the removal ends.
    publisher.enable();
    EXPECT_FALSE(publisher.isEnabled());
    EXPECT_EQ(world.defaults.boolValue("cloudEnabled"), false);
    EXPECT_EQ(publisher.state(), CloudPublisher::State::off());
    testing::waitUntilDone(disabling);
    EXPECT_FALSE(publisher.isEnabled());
}

TEST(CloudPublisherTest, AnUnavailablePublisherNeverTouchesTheCloudOrTheKey) {
    IPhoneWorld world(false);
    auto& publisher = *world.publisher;
    // publish still records the latest limits but returns no task. enable and disable leave the
    // unavailable state in place, with no save, no removal, no database call and no key read.
    EXPECT_TRUE(publisher.publish(someLimits(), start).isEmpty());
    EXPECT_EQ(publisher.latest(), someLimits());
    publisher.enable();
    EXPECT_EQ(publisher.state(), CloudPublisher::State::unavailable());
    auto disabling = finish(publisher.disable());
    EXPECT_FALSE(disabling->error);
    EXPECT_EQ(publisher.state(), CloudPublisher::State::unavailable());
    EXPECT_EQ(publisher.state().text(), "개발용 빌드라 iPhone으로 보내지 않아요.");
    EXPECT_EQ(world.removeCalls, 0);
    EXPECT_EQ(world.saveCalls, 0);
    EXPECT_TRUE(world.database->calls().empty());
    EXPECT_EQ(world.items.calls(MemorySecretItemStore::Operation::copy), 0);
}

TEST(CloudPublisherTest, EnablingWhilePublishingIsOnResetsTheSchedule) {
    IPhoneWorld world;
    auto& publisher = *world.publisher;
    world.publishAndFinish(someLimits());
    // Enabling an already enabled publisher resets the schedule to empty, so the unchanged limits
    // are sent again and a second save runs.
    publisher.enable();
    EXPECT_EQ(publisher.state(), CloudPublisher::State::waiting());
    EXPECT_EQ(publisher.schedule(), PublishSchedule{});
    world.publishAndFinish(someLimits()); // the same limits go out again at once
    EXPECT_EQ(world.saveCalls, 2);
}

TEST(CloudPublisherTest, EqualValuesAreStoredSilentlyButTheSettingAndTheLatestLimitsAlwaysAre) {
    IPhoneWorld world;
    auto& publisher = *world.publisher;
    std::map<std::string, int> heard;
    const auto count = [&](const char* name) { return [&heard, name] { ++heard[name]; }; };
    QObject::connect(&publisher, &CloudPublisher::isEnabledChanged, count("isEnabled"));
    QObject::connect(&publisher, &CloudPublisher::scheduleChanged, count("schedule"));
    QObject::connect(&publisher, &CloudPublisher::latestChanged, count("latest"));

    // Enabling an enabled publisher changes nothing observable, yet writes the setting.
    ASSERT_FALSE(world.defaults.value("cloudEnabled"));
    // The setting is written even though the publisher was already on, yet no enabled, schedule or
    // state signal fires.
    publisher.enable();
    EXPECT_EQ(world.defaults.boolValue("cloudEnabled"), true);
    EXPECT_EQ(publisher.state(), CloudPublisher::State::waiting());
    EXPECT_EQ(heard["isEnabled"], 0);
    EXPECT_EQ(heard["schedule"], 0);
    EXPECT_EQ(world.states.size(), 0u);

    // The same limits twice: both requests are told, though only the first sends.
    auto sending = publisher.publish(someLimits(), start);
    EXPECT_TRUE(publisher.publish(someLimits(), start).isEmpty());
    // latestChanged fires for both requests, including the one that was skipped as a duplicate.
    EXPECT_EQ(heard["latest"], 2);
    finish(sending);
    // The schedule changes only once, when the single real send finishes.
    EXPECT_EQ(heard["schedule"], 1);
}

TEST(CloudPublisherTest, TheDefaultRemovalFailsWhenTheKeyCannotBeReadAndDoesNothingWithoutAKey) {
    IPhoneWorld world;
    auto& publisher = *world.publisher;

    // With no key stored, disable succeeds without touching the database.
    auto withoutKey = finish(publisher.disable());
    EXPECT_FALSE(withoutKey->error);
    EXPECT_TRUE(world.database->calls().empty());

    publisher.enable();
    world.publishAndFinish(someLimits());
    // The key exists but cannot be read this time, so the removal fails with a SharedKey error and
    // the entry stays in the record.
    world.items.failNext(MemorySecretItemStore::Operation::copy, SecretStatus::interactionNotAllowed);
    auto unreadable = finish(publisher.disable());
    ASSERT_TRUE(unreadable->error);
    EXPECT_THROW(std::rethrow_exception(unreadable->error), SharedKey::Error);
    EXPECT_TRUE(world.entries().contains(world.macID()));
}

TEST(CloudPublisherTest, AReplacementSaveGetsTheCachedRecordAndTheSendTime) {
    testing::qtApplication();
    MemorySettingsStore defaults;
    MemorySecretItemStore items;
    ManualClock clock(start);
    struct SaveCall {
        std::vector<SubscriptionLimits> limits;
        std::optional<CloudRecord> record;
        double now;
    };
    std::vector<SaveCall> calls;
    CloudPublisher::Save save = [&](std::vector<SubscriptionLimits> limits, SymmetricKey,
                                    std::optional<CloudRecord> record,
                                    double now) -> QCoro::Task<CloudRecord> {
        calls.push_back({limits, record, now});
        CloudRecord saved;
        // Numbering each returned record by call count shows which save's record is handed to the
        // next save.
        saved.recordName = QString::number(calls.size());
        co_return saved;
    };
    CloudPublisher publisher(
        &defaults, true, CloudPublisher::defaultLoadKey(items), save, [] { return QCoro::Task<void>(); },
        clock);
    finish(publisher.publish(someLimits(10), start));
    clock.advance(75);
    finish(publisher.publish(someLimits(20), clock.now()));
    ASSERT_EQ(calls.size(), 2u);
    // The first save gets no record and the send time, and the second gets the record the first
    // one returned.
    EXPECT_FALSE(calls[0].record);
    EXPECT_EQ(calls[0].now, start);
    ASSERT_TRUE(calls[1].record);
    EXPECT_EQ(calls[1].record->recordName, "1") << "the record of the last save is handed back";
    EXPECT_EQ(calls[1].limits, someLimits(20));
    EXPECT_EQ(publisher.state(), CloudPublisher::State::sent(start + 75));
}

TEST(CloudPublisherTest, TwoComputersShareTheRecordAndEachRemovesOnlyItsOwnEntry) {
    auto database = std::make_shared<MemoryCloudDatabase>();
    // Sharing one secret store gives both computers the same key, so they derive the same record
    // name and write into one record.
    MemorySecretItemStore keychain; // carried between the computers, as the synchronised keychain is
    IPhoneWorld first(true, database, &keychain);
    IPhoneWorld second(true, database, &keychain);
    first.publishAndFinish(someLimits(10));
    second.publishAndFinish(someLimits(70));
    ASSERT_NE(first.macID(), second.macID());
    auto entries = first.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(first.macID()).limits, someLimits(10));
    EXPECT_EQ(entries.at(second.macID()).limits, someLimits(70));

    // The first computer's disable deletes only its own entry, and the second computer's entry
    // remains.
    finish(first.publisher->disable());
    entries = second.entries();
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries.contains(second.macID()));
}

} // namespace
} // namespace brimlow
