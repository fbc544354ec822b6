// The Android publisher over a real GNOME Keyring on a private session bus (with-secret-service.sh
// starts it), and over a bus where no Secret Service answers at all.

#include "PublisherTestSupport.h"
#include "keys/KeyTestSupport.h"
#include "phone/PhoneLinkPublisher.h"
#include "phone/keys/PhoneKeychain.h"
#include "platform/SettingsStore.h"
#include "platform/secrets/SecretServiceItemStore.h"
#include "support/CapturedLog.h"
#include "support/StoppedKeyring.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace brimlow {
namespace {

using testing::finish;
using testing::keyFrom;
using testing::LoopWatch;
using testing::StoppedKeyring;

// The call limit of the stopped keyring's reads, and the longest the main thread's event loop may stay
// away meanwhile: below that limit, far above a busy machine's scheduling delays.
constexpr std::chrono::milliseconds stoppedCallLimit{1500};
constexpr qint64 longestLoopGapMs = 1000;

// The keyring's store as the publisher meets it, counting the calls that reach it on the main thread
// and on any other.
class ThreadCountingStore final : public SecretItemStore {
public:
    explicit ThreadCountingStore(SecretItemStore& store) : store_(store) {}

    SecretItemRead copyItem(const SecretItemQuery& query) override {
        count();
        return store_.copyItem(query);
    }
    SecretStatus addItem(const SecretItemQuery& query, const std::string& label,
                         const std::string& data) override {
        count();
        return store_.addItem(query, label, data);
    }
    SecretStatus updateItem(const SecretItemQuery& query, const std::string& data) override {
        count();
        return store_.updateItem(query, data);
    }
    SecretStatus deleteItem(const SecretItemQuery& query) override {
        count();
        return store_.deleteItem(query);
    }
    bool waitsForOtherProcess() const noexcept override { return store_.waitsForOtherProcess(); }

    std::atomic<int> onMainThread = 0;
    std::atomic<int> elsewhere = 0;

private:
    void count() { ++(QThread::currentThread() == qApp->thread() ? onMainThread : elsewhere); }

    SecretItemStore& store_;
};

// The publisher over the keyring; the test sets the keyring up through a keychain of its own, whose calls
// are not counted.
struct KeyringWorld {
    explicit KeyringWorld(std::chrono::milliseconds callLimit)
        : store(callLimit), keychain(store), publisherStore(store), publisherKeychain(publisherStore) {
        testing::qtApplication();
    }

    std::unique_ptr<PhoneLinkPublisher> makePublisher() {
        return std::make_unique<PhoneLinkPublisher>(
            publisherKeychain, &defaults, true, [] { return std::string("mac"); },
            PhoneLinkPublisher::Operations{});
    }

    SecretServiceItemStore store;
    PhoneKeychain keychain;
    ThreadCountingStore publisherStore;
    PhoneKeychain publisherKeychain;
    MemorySettingsStore defaults;
};

TEST(PhoneLinkKeyring, TheKeyIsReadOffTheMainThreadAndFollowedAtEveryRefresh) {
    KeyringWorld world(SecretServiceItemStore::defaultCallLimit);
    world.keychain.replace(keyFrom(4));
    auto publisher = world.makePublisher();
    EXPECT_FALSE(publisher->keyReading().isEmpty()) << "the read runs after construction";
    EXPECT_EQ(publisher->key(), std::nullopt) << "the key comes once the read is back";
    finish(publisher->keyReading());
    EXPECT_EQ(publisher->key(), keyFrom(4));
    EXPECT_EQ(publisher->state(), PhoneLinkPublisher::State::waiting());

    // Another computer replaces the item, then removes it; each next refresh follows the keyring.
    world.keychain.replace(keyFrom(6));
    publisher->followStoredKey();
    ASSERT_FALSE(publisher->keyReading().isEmpty());
    finish(publisher->keyReading());
    EXPECT_EQ(publisher->key(), keyFrom(6));
    world.keychain.deleteKey();
    publisher->followStoredKey();
    finish(publisher->keyReading());
    EXPECT_FALSE(publisher->isLinked());
    EXPECT_EQ(publisher->state(), PhoneLinkPublisher::State::notLinked());
    EXPECT_EQ(world.publisherStore.onMainThread.load(), 0) << "a read on the main thread";
    EXPECT_GE(world.publisherStore.elsewhere.load(), 3) << "every read reaches the keyring";
}

TEST(PhoneLinkKeyring, AStoppedKeyringLeavesThePhoneUnlinkedAndTheMainThreadFree) {
    testing::CapturedLog log;
    KeyringWorld world(stoppedCallLimit);
    world.keychain.replace(keyFrom(5));
    std::unique_ptr<PhoneLinkPublisher> publisher;
    {
        StoppedKeyring stopped;
        LoopWatch watch;
        publisher = world.makePublisher();
        finish(publisher->keyReading());
        EXPECT_FALSE(publisher->isLinked());
        EXPECT_EQ(publisher->state(), PhoneLinkPublisher::State::notLinked());
        EXPECT_GT(watch.ticks, 0) << "the event loop ran while the keyring did not answer";

        // Each refresh reads again while reads fail; the failure is logged once.
        for (int refresh = 0; refresh < 2; ++refresh) {
            publisher->followStoredKey();
            ASSERT_FALSE(publisher->keyReading().isEmpty());
            finish(publisher->keyReading());
        }
        EXPECT_EQ(log.lines("phone", Log::Level::error),
                  std::vector<std::string>{"폰 연결 키를 읽지 못했다: 키체인 오류 -25291"});
        // A read on the main thread would hold it for the call limit, three times over.
        EXPECT_LT(watch.longestGap, longestLoopGapMs);
    }

    // Once the keyring answers again, the next refresh picks the key up.
    publisher->followStoredKey();
    finish(publisher->keyReading());
    EXPECT_EQ(publisher->key(), keyFrom(5));
    world.keychain.deleteKey();
}

TEST(PhoneLinkNoSecretService, WithoutAServiceThePhoneStaysUnlinkedAndNothingIsStarted) {
    testing::CapturedLog log;
    KeyringWorld world(SecretServiceItemStore::defaultCallLimit);
    auto publisher = world.makePublisher();
    finish(publisher->keyReading());
    EXPECT_FALSE(publisher->isLinked());
    EXPECT_EQ(publisher->state().text(), "연결하지 않았어요.");
    auto shown = finish(publisher->prepareLink());
    ASSERT_TRUE(shown->error);
    EXPECT_EQ(PhoneLinkPublisher::linkFailureText(shown->error, PhoneLinkPublisher::LinkAction::show),
              "연결 키를 만들지 못했어요 (오류 -25291). 시스템 설정에서 암호 동기화가 켜져 있는지 확인해 "
              "주세요.");
}

} // namespace
} // namespace brimlow
