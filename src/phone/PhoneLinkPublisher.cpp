/*
 * Keeps this computer's entry in the shared Android record up to date and manages the link key
 * that names and seals that record. update trims each account's history, stores the result as
 * latest_, and starts a send only when publishing is allowed, not paused, not mid key change, not
 * already sending, keyed, and due by the schedule. runSend and send save through the injected
 * operations, then either keep the saved record and a fresh schedule or hand the error to
 * recordFailure, which sets a retry time and the shown state. The key comes from the store through
 * callStore; every change of the held key goes through applyKey, which drops the cached record and
 * the schedule. Rotation and disconnection first pass through beginKeyChange, whose isChanging_
 * flag makes new sends and background key reads stand aside, while keyWrites_ lets a read that
 * began before one of this publisher's own writes be discarded.
 */
#include "phone/PhoneLinkPublisher.h"

#include "limits/RecentUsageHistory.h"
#include "phone/PublicationStopped.h"
#include "phone/SendFailure.h"
#include "phone/ShortTime.h"
#include "phone/SnapshotRecordStore.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/RecordName.h"
#include "phone/keys/PhoneKeyStore.h"
#include "phone/keys/PhoneKeychain.h"
#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/qt/ReadyTask.h"
#include "platform/qt/SecretsThread.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace brimlow {

namespace {

// What the phone gets of each account's recent-usage history.
constexpr double phoneHistoryAge = 22'500;
// Only the newest 78 samples survive the trim, after the 22'500-second window (6 hours 15 minutes,
// matching the header) has cut older ones.
constexpr std::size_t phoneHistoryLimit = 78;

// Rethrows to classify by type: a limits-cloud noAccount failure or a cloud notAuthenticated error
// counts as a missing account, and any other exception does not; linkFailureText uses it to pick
// the sign-in text.
bool isMissingAccount(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LimitsCloud::Error& failure) {
        return failure.failure() == LimitsCloud::Failure::noAccount;
    } catch (const CloudError& failure) {
        return failure.code() == CloudError::Code::notAuthenticated;
    } catch (...) {
        return false;
    }
}

} // namespace

// All three operations name the record from the key with the Android phone kind, so save, delete
// and removal reach the same record; each lambda holds the database pointer, which keeps it alive
// as long as the operations.
PhoneLinkPublisher::Operations PhoneLinkPublisher::cloudOperations(std::shared_ptr<CloudDatabase> database) {
    const auto& kind = LimitsCloud::PhoneKind::android;
    // The record type is built once from the kind's bytes as UTF-8 and copied into the save
    // lambda.
    const QString recordType =
        QString::fromUtf8(kind.recordType.data(), static_cast<qsizetype>(kind.recordType.size()));
    const auto nameOf = [&kind](const SymmetricKey& key) {
        return QString::fromStdString(LimitsCloud::recordName(key, kind));
    };
    Operations operations;
    operations.save = [database, recordType,
                       nameOf](std::vector<SubscriptionLimits> limits, std::string macID, SymmetricKey key,
                               std::optional<CloudRecord> record, double now, IsCurrent isCurrent) {
        return LimitsCloud::upsertMac(database, recordType, nameOf(key), key, std::move(macID),
                                      std::move(limits), std::move(record), now, std::move(isCurrent));
    };
    operations.deleteRecord = [database, nameOf](SymmetricKey key) {
        return LimitsCloud::deleteRecord(database, nameOf(key));
    };
    operations.removeMac = [database, nameOf](std::string macID, SymmetricKey key) {
        return LimitsCloud::removeMac(database, nameOf(key), std::move(macID), key);
    };
    return operations;
}

PhoneLinkPublisher::PhoneLinkPublisher(PhoneKeyStore& store, SettingsStore* defaults, bool canPublish,
                                       std::function<std::string()> macID, Operations operations,
                                       Clock& clock, QObject* parent)
    : QObject(parent), state_(State::notLinked()), store_(store), defaults_(defaults),
      canPublish_(canPublish), macID_(std::move(macID)), operations_(std::move(operations)), clock_(clock) {
    (void)isPaused_.set(defaults_ && settingKeys::phoneLinkPaused.read(*defaults_));
    // The key is read off the main thread; until it has been read (or when it cannot be), there is none.
    (void)state_.set(canPublish_ ? State::notLinked() : State::unavailable());
    // When the publisher cannot publish, followStoredKey returns at once and the state stays
    // unavailable; otherwise this starts the first read, whose failure firstRead_ keeps out of the
    // log.
    followStoredKey();
}

// observable fields

void PhoneLinkPublisher::setState(State state) {
    state_.set(std::move(state), *this, &PhoneLinkPublisher::stateChanged);
}

void PhoneLinkPublisher::setKey(std::optional<SymmetricKey> key) {
    key_.set(std::move(key), *this, &PhoneLinkPublisher::keyChanged);
}

void PhoneLinkPublisher::setChanging(bool changing) {
    isChanging_.set(changing, *this, &PhoneLinkPublisher::isChangingChanged);
}

void PhoneLinkPublisher::setPausedField(bool paused) {
    isPaused_.set(paused, *this, &PhoneLinkPublisher::isPausedChanged);
}

// publishing

SubscriptionLimits PhoneLinkPublisher::trimForPhone(SubscriptionLimits limits) {
    // Samples older than the cutoff or newer than the reading itself are dropped; with updatedAt
    // 100000 the cutoff is 77500, so a sample at 77499 goes and one at 77500 stays.
    const double cutoff = limits.updatedAt - phoneHistoryAge;
    // A missing history is treated as empty and passed through mergeSampleHistories as a
    // one-element list.
    const auto merged = mergeSampleHistories(
        {limits.recentUsageHistory.value_or(std::vector<RecentUsageSample>{})}, limits.updatedAt);
    std::vector<RecentUsageSample> kept;
    std::copy_if(merged.begin(), merged.end(), std::back_inserter(kept),
                 [&](const RecentUsageSample& sample) {
                     return sample.updatedAt >= cutoff && sample.updatedAt <= limits.updatedAt;
                 });
    // Erasing from the front keeps the last 78 in merged order; 100 kept samples lose their first
    // 22.
    if (kept.size() > phoneHistoryLimit) {
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(phoneHistoryLimit));
    }
    // An empty result clears the history instead of sending an empty list.
    if (kept.empty()) {
        limits.recentUsageHistory.reset();
    } else {
        limits.recentUsageHistory = std::move(kept);
    }
    return limits;
}

// latest_ is stored even when nothing is sent, so that a key read, link preparation or rotation
// can publish it later.
SharedTask<> PhoneLinkPublisher::update(const std::vector<SubscriptionLimits>& limits, double now) {
    std::vector<SubscriptionLimits> trimmed;
    trimmed.reserve(limits.size());
    for (const auto& record : limits) {
        trimmed.push_back(trimForPhone(record));
    }
    latest_ = trimmed;
    // While a send is in flight its handle is non-empty, so at most one send runs at a time; a
    // refused update is not queued.
    if (!canPublish_ || isPaused_.get() || isChanging_.get() || !sending_.isEmpty() || !key_.get()) {
        return {};
    }
    std::string digest = PublishSchedule::digest(trimmed);
    // The schedule decides from the digest of the trimmed limits and the time, which also covers
    // the retry time that recordFailure sets.
    if (!schedule_.shouldSend(digest, now)) {
        return {};
    }
    // The task holds the publisher through a QPointer, so a publisher destroyed before the task
    // body runs yields a ready task instead of a call on freed memory; the key is copied so later
    // key changes do not alter this send.
    auto task =
        SharedTask<>::start([self = QPointer<PhoneLinkPublisher>(this), trimmed = std::move(trimmed),
                             key = *key_.get(), digest = std::move(digest), now]() -> QCoro::Task<void> {
            return self ? self->runSend(trimmed, key, digest, now) : readyTask();
        });
    sending_ = task;
    return task;
}

// Handed to the save operation so that it can ask mid-way whether its result is still wanted; it
// answers false once the publisher is destroyed, paused or changing its key.
PhoneLinkPublisher::IsCurrent PhoneLinkPublisher::currentCheck() {
    return [self = QPointer<PhoneLinkPublisher>(this)] { return readyTask(self && self->isCurrent()); };
}

QCoro::Task<void> PhoneLinkPublisher::runSend(std::vector<SubscriptionLimits> limits, SymmetricKey key,
                                              std::string digest, double now) {
    QPointer<PhoneLinkPublisher> self(this);
    co_await send(std::move(limits), std::move(key), std::move(digest), now);
    // The send is in flight until it has recorded its outcome.
    if (self) {
        sending_ = {};
    }
}

// A send that finds the publisher paused or changing never calls save, so saved stays empty and it
// returns without recording anything. The error is caught into failure rather than left to
// propagate, so the liveness check below runs first.
QCoro::Task<void> PhoneLinkPublisher::send(std::vector<SubscriptionLimits> limits, SymmetricKey key,
                                           std::string digest, double now) {
    QPointer<PhoneLinkPublisher> self(this);
    const auto count = limits.size();
    std::optional<CloudRecord> saved;
    std::exception_ptr failure;
    if (isCurrent()) {
        try {
            // record_ is the record the last successful save gave back, or none after a key change
            // or failure.
            auto saving = operations_.save(std::move(limits), macID_(), key, record_, now, currentCheck());
            saved = co_await std::move(saving);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The publisher was destroyed during the save: no member may be touched.
    if (!self) {
        co_return;
    }
    if (failure) {
        recordFailure(failure, key, now);
        co_return;
    }
    // A send that was abandoned, or whose key was removed or replaced meanwhile, records nothing.
    if (!saved || !isCurrent() || key_.get() != key) {
        co_return;
    }
    // Keeping the saved record and clearing retryAt means the next update compares against this
    // digest and has no pending retry.
    record_ = std::move(saved);
    schedule_ = PublishSchedule{digest, now, std::nullopt};
    setState(State::sent(now));
    Log::phone().info("안드로이드로 보냄: 계정 " + std::to_string(count) + "개");
}

// A stopped publication is not a failure to show: no state, retry time or cached record changes.
void PhoneLinkPublisher::recordFailure(std::exception_ptr error, const SymmetricKey& key, double sendTime) {
    try {
        std::rethrow_exception(error);
    } catch (const LimitsCloud::PublicationStopped&) {
        return;
    } catch (...) {
    }
    // Same staleness rule as send: a failure under a key that has since changed, or while paused
    // or changing, is ignored.
    if (!isCurrent() || key_.get() != key) {
        return;
    }
    // The cached record is dropped so the next save starts without it.
    record_.reset();
    double delay = SendFailure::otherDelay;
    State state = State::failed("안드로이드로 보내지 못했어요.");
    // Starts from the generic text and delay; only a limits-cloud noAccount failure or a cloud
    // error refines them, and a cloud notAuthenticated error shows as noAccount.
    try {
        std::rethrow_exception(error);
    } catch (const LimitsCloud::Error& failure) {
        if (failure.failure() == LimitsCloud::Failure::noAccount) {
            delay = SendFailure::noAccountDelay;
            state = State::noAccount();
        }
    } catch (const CloudError& failure) {
        delay = SendFailure::cloudDelay(failure);
        state = failure.code() == CloudError::Code::notAuthenticated
                    ? State::noAccount()
                    : State::failed(sendFailureText(failure));
    } catch (...) {
    }
    // The retry time counts from when the send started; with a delay of 300, a send at 1000 may
    // retry from 1300.
    schedule_.retryAt = sendTime + delay;
    setState(std::move(state));
    Log::phone().error("안드로이드로 못 보냄: " + errorLogText(error));
}

std::string PhoneLinkPublisher::sendFailureText(const CloudError& error) {
    if (auto text = SendFailure::passingCloudErrorText(error)) {
        return *text;
    }
    return "안드로이드로 보내지 못했어요 (오류 " + std::to_string(error.rawCode()) + ").";
}

// The first matching handler wins, so cloud and keychain errors are logged with their codes before
// the generic what() text is used.
std::string PhoneLinkPublisher::errorLogText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& failure) {
        return "CloudKit 오류 " + std::to_string(failure.rawCode());
    } catch (const PhoneKeychain::Error& failure) {
        return "키체인 오류 " + std::to_string(failure.status());
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

// the key and the pause

void PhoneLinkPublisher::applyKey(std::optional<SymmetricKey> key) {
    // An equal key is a no-op, so rereading the same key keeps the cached record and schedule.
    if (key == key_.get()) {
        return;
    }
    const bool linked = key.has_value();
    setKey(std::move(key));
    // A new or removed key names a different record, so the cached record and the schedule are
    // reset and the next update sends at once.
    record_.reset();
    schedule_ = PublishSchedule{};
    if (canPublish_) {
        // Without publishing the state stays unavailable whatever the key.
        setState(!linked ? State::notLinked() : isPaused_.get() ? State::paused() : State::waiting());
    }
}

void PhoneLinkPublisher::setPaused(bool paused) {
    if (paused == isPaused_.get()) {
        return;
    }
    // The field changes before it is saved; a failed save is only logged and the in-memory pause
    // stays.
    setPausedField(paused);
    if (!defaults_) {
        return;
    }
    try {
        if (paused) {
            defaults_->setBool(settingKeys::phoneLinkPaused.key, true);
        } else {
            // Unpausing removes the setting rather than writing false.
            defaults_->removeValue(settingKeys::phoneLinkPaused.key);
        }
    } catch (const std::exception& error) {
        Log::phone().error(std::string("설정을 저장하지 못했다: ") + error.what());
    }
}

template <typename Work> QCoro::Task<std::invoke_result_t<Work>> PhoneLinkPublisher::callStore(Work work) {
    // A store in memory answers at once; a keyring is called on the secrets thread.
    if (store_.waitsForOtherProcess()) {
        co_return co_await onSecretsThread(std::move(work));
    }
    co_return work();
}

QCoro::Task<void> PhoneLinkPublisher::reloadKey() {
    co_await readStoredKey(false);
}

QCoro::Task<bool> PhoneLinkPublisher::readStoredKey(bool yieldToKeyChange) {
    QPointer<PhoneLinkPublisher> self(this);
    // Snapshot of this publisher's own write count, compared after the read to spot a write that
    // happened meanwhile.
    const unsigned writes = keyWrites_;
    // The read at start fails quietly, as a store that is still starting would; the next one tells.
    const bool quiet = std::exchange(firstRead_, false);
    std::optional<SymmetricKey> loaded;
    std::string failure;
    try {
        loaded = co_await callStore([store = &store_] { return store->load(); });
    } catch (...) {
        // Failures become text instead of propagating, so reloadKey and the background read do not
        // throw.
        failure = errorLogText(std::current_exception());
    }
    if (!self) {
        co_return false;
    }
    if (!failure.empty()) {
        if (!quiet) {
            logReadFailure(failure);
        }
        co_return false;
    }
    // A successful read resets the de-duplication, so the next failure is logged again.
    loggedReadFailure_.clear();
    // A key that this publisher wrote meanwhile is newer than what the read found; a rotation or a
    // disconnection under way reads the key itself.
    if (keyWrites_ != writes || (yieldToKeyChange && isChanging_.get()) || loaded == key_.get()) {
        co_return false;
    }
    // Only a read that found a different key and was not overtaken gets here, and it reports true.
    applyKey(std::move(loaded));
    co_return true;
}

void PhoneLinkPublisher::followStoredKey() {
    if (!canPublish_ || !keyReading_.isEmpty()) {
        return;
    }
    // The inner coroutine takes the QPointer as a parameter so that it lives in the coroutine
    // frame; a capture would live in the temporary lambda, which is gone after the first
    // suspension.
    keyReading_ = SharedTask<>::start([self = QPointer<PhoneLinkPublisher>(this)]() -> QCoro::Task<void> {
        return [](QPointer<PhoneLinkPublisher> publisher) -> QCoro::Task<void> {
            if (!publisher) {
                co_return;
            }
            const bool changed = co_await publisher->readStoredKey(true);
            if (!publisher) {
                co_return;
            }
            // The handle is cleared before publishing so that a later followStoredKey can start a
            // new read.
            publisher->keyReading_ = {};
            // What the last publish could not send without this key goes now; the task is not awaited.
            if (changed && publisher->latest_) {
                publisher->update(*publisher->latest_, publisher->clock_.now());
            }
        }(self);
    });
}

void PhoneLinkPublisher::logReadFailure(const std::string& text) {
    // A keyring that stays unreachable fails every read the same way: one line says it.
    if (text == loggedReadFailure_) {
        return;
    }
    loggedReadFailure_ = text;
    Log::phone().error("폰 연결 키를 읽지 못했다: " + text);
}

void PhoneLinkPublisher::applyWrittenKey(std::optional<SymmetricKey> key) {
    // Bumping the count makes any read already in flight discard its result, since it may predate
    // this write.
    ++keyWrites_;
    loggedReadFailure_.clear();
    applyKey(std::move(key));
}

QCoro::Task<void> PhoneLinkPublisher::waitForSend() {
    QPointer<PhoneLinkPublisher> self(this);
    // Loops because the handle is re-checked after each wait; a copy is awaited since the send
    // clears sending_ itself when it ends.
    while (!sending_.isEmpty()) {
        const auto running = sending_;
        co_await running;
        if (!self) {
            co_return;
        }
        // The send clears its own handle as it ends; never wait twice for the same one.
        if (sending_ == running) {
            sending_ = {};
        }
    }
}

// link actions

QCoro::Task<void> PhoneLinkPublisher::prepareLink() {
    // While a rotation or disconnection runs the request does nothing.
    if (isChanging_.get()) {
        co_return;
    }
    QPointer<PhoneLinkPublisher> self(this);
    // Load and save run inside one store call, so an existing key is reused and a random key is
    // stored only when none is found.
    SymmetricKey key = co_await callStore([store = &store_] {
        // A key that another computer stored first wins over the new one.
        std::optional<SymmetricKey> stored = store->load();
        return stored ? *stored : store->save(SymmetricKey::random());
    });
    // A key change that began during the store call takes precedence; this result is dropped.
    if (!self || isChanging_.get()) {
        co_return;
    }
    applyWrittenKey(std::move(key));
    // Lifting the pause also resets the record and schedule, as a paused publisher's cache may be
    // stale, and shows waiting.
    if (isPaused_.get()) {
        setPaused(false);
        record_.reset();
        schedule_ = PublishSchedule{};
        if (canPublish_) {
            setState(State::waiting());
        }
    }
    if (latest_) {
        update(*latest_, clock_.now());
    }
}

QCoro::Task<bool> PhoneLinkPublisher::beginKeyChange() {
    if (isChanging_.get()) {
        co_return false;
    }
    QPointer<PhoneLinkPublisher> self(this);
    // Marked before the reload so that update refuses new sends and background reads yield from
    // this point on.
    setChanging(true);
    // Covers the early returns; if the publisher is gone it does nothing.
    auto endChange = qScopeGuard([self] {
        if (self) {
            self->setChanging(false);
        }
    });
    co_await reloadKey();
    if (!self) {
        co_return false;
    }
    co_await waitForSend();
    // Dismissed so the change stays marked for the caller, which ends it itself.
    endChange.dismiss();
    co_return bool(self);
}

QCoro::Task<void> PhoneLinkPublisher::rotateKey() {
    QPointer<PhoneLinkPublisher> self(this);
    const bool begun = co_await beginKeyChange();
    if (!begun) {
        co_return;
    }
    // The change ends on every way out of the rotation, a failure included (a key that cannot be
    // drawn or stored), so that it never blocks the link actions for the rest of the process.
    auto endChange = qScopeGuard([self] {
        if (self) {
            self->setChanging(false);
        }
    });
    // The held key before the rotation; its record is deleted after the new key is stored.
    const std::optional<SymmetricKey> old = key_.get();
    const SymmetricKey fresh = SymmetricKey::random();
    // If storing fails the exception propagates, the guard ends the change and the old key stays
    // held.
    co_await callStore([store = &store_, fresh] { store->replace(fresh); });
    if (!self) {
        co_return;
    }
    // The new key is in the store before anything is deleted.
    applyWrittenKey(fresh);
    if (canPublish_ && old) {
        try {
            co_await operations_.deleteRecord(*old);
        } catch (...) {
            // A failed deletion is only logged; the new key stays in effect.
            Log::phone().error("옛 기록을 지우지 못했다: " + errorLogText(std::current_exception()));
        }
        if (!self) {
            co_return;
        }
    }
    endChange.dismiss();
    setChanging(false);
    // Publishes the latest limits at once under the new key's record.
    if (latest_) {
        update(*latest_, clock_.now());
    }
}

QCoro::Task<void> PhoneLinkPublisher::disconnect() {
    QPointer<PhoneLinkPublisher> self(this);
    const bool begun = co_await beginKeyChange();
    if (!begun) {
        co_return;
    }
    // The change ends on every way out, a failure included.
    auto endChange = qScopeGuard([self] {
        if (self) {
            self->setChanging(false);
        }
    });
    // The record goes first; if its deletion fails the error is rethrown after the liveness check
    // and the key is kept, so the action can be tried again.
    if (canPublish_ && key_.get()) {
        std::exception_ptr failure;
        try {
            co_await operations_.deleteRecord(*key_.get());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    co_await callStore([store = &store_] { store->deleteKey(); });
    if (!self) {
        co_return;
    }
    // Unpausing before clearing the key leaves the state notLinked once applyKey runs.
    setPaused(false);
    applyWrittenKey(std::nullopt);
    endChange.dismiss();
    setChanging(false);
    Log::phone().info("안드로이드 연결을 끊었다");
}

QCoro::Task<void> PhoneLinkPublisher::removeEverything() {
    QPointer<PhoneLinkPublisher> self(this);
    // Pausing first makes update refuse new sends and marks any in-flight send as not current, so
    // it records nothing.
    setPaused(true);
    co_await waitForSend();
    if (!self) {
        co_return;
    }
    co_await reloadKey();
    if (!self) {
        co_return;
    }
    record_.reset();
    schedule_ = PublishSchedule{};
    if (!canPublish_) {
        co_return;
    }
    // The state is set before the removal, so a failed removal still leaves paused showing; its
    // error propagates to the caller.
    setState(key_.get() ? State::paused() : State::notLinked());
    if (const auto key = key_.get()) {
        co_await operations_.removeMac(macID_(), *key);
        Log::phone().info("모두 해제: 안드로이드 기록에서 이 맥의 몫을 뺐다");
    }
}

std::string PhoneLinkPublisher::linkFailureText(std::exception_ptr error, LinkAction action) {
    try {
        std::rethrow_exception(error);
    } catch (const PhoneKeychain::Error& failure) {
        const std::string status = std::to_string(failure.status());
        switch (action) {
        case LinkAction::show:
            return "연결 키를 만들지 못했어요 (오류 " + status + SendFailure::checkPasswordSyncText;
        case LinkAction::rotate:
            return "새 연결 키를 저장하지 못했어요 (오류 " + status + SendFailure::checkPasswordSyncText;
        case LinkAction::disconnect:
            return "연결 키를 지우지 못했어요 (오류 " + status + ").";
        }
    } catch (...) {
    }
    if (isMissingAccount(error)) {
        return SendFailure::signInText;
    }
    // Any other error gets a generic text, worded for disconnection or for storing the key.
    return action == LinkAction::disconnect ? "연결을 끊지 못했어요. 인터넷 연결을 확인하고 다시 눌러 주세요."
                                            : "연결 키를 저장하지 못했어요. 다시 해 주세요.";
}

} // namespace brimlow
