/*
 * Publishes this computer's subscription limits to a shared cloud record. publish keeps the newest
 * limits and, when the schedule says a send is due, starts a SharedTask that runs send: it loads
 * the key on the secrets thread, saves through the configured operation, then stores the record,
 * schedule and sent state. A revision number ties each send to the moment it started. disable
 * bumps that number, so a running send stops at its next isCurrent check without writing, and
 * runRemoval waits for it before clearing the record and deleting the entry. recordFailure turns
 * each failure into a retry time and a visible state.
 */
#include "phone/CloudPublisher.h"

#include "phone/CloudBackend.h"
#include "phone/ComputerIdentifier.h"
#include "phone/PublicationStopped.h"
#include "phone/SendFailure.h"
#include "phone/ShortTime.h"
#include "phone/SnapshotRecordStore.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/RecordName.h"
#include "phone/keys/SharedKey.h"
#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/qt/ReadyTask.h"
#include "platform/qt/SecretsThread.h"

#include <QPointer>

namespace brimlow {

namespace {

// Added to the send time to give the retry time after a shared-key failure.
constexpr double keychainDelay = 600;

} // namespace

// The enabled setting is read first because the initial state depends on it: unavailable when
// publishing cannot be used, otherwise waiting or off. Without a settings store the key's fallback
// value is used. The fields are set without emitting signals, since nothing is connected yet.
CloudPublisher::CloudPublisher(SettingsStore* defaults, std::optional<bool> canPublish, LoadKey loadKey,
                               SaveOperation save, Remove remove, Clock& clock, QObject* parent)
    : QObject(parent), state_(State::waiting()), defaults_(defaults), loadKey_(std::move(loadKey)),
      save_(std::move(save)), remove_(std::move(remove)), clock_(clock) {
    (void)isEnabled_.set(defaults_ ? settingKeys::cloudEnabled.read(*defaults_)
                                   : settingKeys::cloudEnabled.fallback);
    // An explicit canPublish wins; the backend configuration is consulted only when it is absent.
    const bool usable = canPublish.value_or(hasCloudKitEntitlement());
    (void)state_.set(!usable ? State::unavailable() : isEnabled_.get() ? State::waiting() : State::off());
}

// default operations

namespace {

// Removes this computer's entry from the iPhone record that the stored key names, without creating
// a key.
QCoro::Task<void> removeIPhoneEntry(std::shared_ptr<CloudDatabase> database, SecretItemStore* items,
                                    SettingsStore* standard) {
    // A key that cannot be read is an error, not "nothing to remove": this computer's entry would stay.
    const auto key = co_await onSecretsThread([items] { return SharedKey::loadChecked(*items); });
    // When loadChecked yields no key there is no record to name, so the removal ends quietly with
    // nothing deleted.
    if (!key) {
        co_return;
    }
    // The record name is derived from the key, and the entry inside that record from this
    // computer's identifier.
    const std::string macID = CloudPublisher::computerIdentifier(*standard);
    co_await LimitsCloud::removeMac(
        std::move(database),
        QString::fromStdString(LimitsCloud::recordName(*key, LimitsCloud::PhoneKind::iPhone)), macID, *key);
}

} // namespace

CloudPublisher::LoadKey CloudPublisher::defaultLoadKey(SecretItemStore& items) {
    // The lambda keeps a reference to items, so the store must outlive any publisher that holds
    // this operation.
    return [&items] { return SharedKey::loadOrCreate(items); };
}

CloudPublisher::CheckedSave CloudPublisher::defaultSave(std::shared_ptr<CloudDatabase> database,
                                                        SettingsStore& standard) {
    // Takes shared ownership of the database but only a reference to the settings store. The
    // identifier is read on each save, so it is created on the first save if it is missing.
    return [database = std::move(database), &standard](std::vector<SubscriptionLimits> limits,
                                                       SymmetricKey key, std::optional<CloudRecord> record,
                                                       double now, IsCurrent isCurrent) {
        const auto& kind = LimitsCloud::PhoneKind::iPhone;
        return LimitsCloud::upsertMac(
            database,
            QString::fromUtf8(kind.recordType.data(), static_cast<qsizetype>(kind.recordType.size())),
            QString::fromStdString(LimitsCloud::recordName(key, kind)), key, computerIdentifier(standard),
            std::move(limits), std::move(record), now, std::move(isCurrent));
    };
}

CloudPublisher::Remove CloudPublisher::defaultRemove(SecretItemStore& items,
                                                     std::shared_ptr<CloudDatabase> database,
                                                     SettingsStore& standard) {
    // Captures items and standard by reference, so both must outlive the returned operation.
    return [&items, database = std::move(database), &standard] {
        return removeIPhoneEntry(database, &items, &standard);
    };
}

bool CloudPublisher::hasCloudKitEntitlement() {
    return CloudBackend::isConfigured();
}

std::string CloudPublisher::computerIdentifier(SettingsStore& standard) {
    return brimlow::computerIdentifier(standard);
}

// observable fields

void CloudPublisher::setState(State state) {
    state_.set(std::move(state), *this, &CloudPublisher::stateChanged);
}

void CloudPublisher::setSchedule(PublishSchedule schedule) {
    schedule_.set(std::move(schedule), *this, &CloudPublisher::scheduleChanged);
}

// Changing one field of the schedule in place always notifies.
void CloudPublisher::setRetryAt(double retryAt) {
    // The changed copy goes through the silent setter, so the explicit emit below is the only
    // notification, even when retryAt is equal to the old value.
    PublishSchedule schedule = schedule_.get();
    schedule.retryAt = retryAt;
    (void)schedule_.set(std::move(schedule));
    emit scheduleChanged();
}

void CloudPublisher::setRecord(std::optional<CloudRecord> record) {
    record_.set(std::move(record), *this, &CloudPublisher::recordChanged);
}

void CloudPublisher::setSending(bool sending) {
    sending_.set(sending, *this, &CloudPublisher::sendingChanged);
}

void CloudPublisher::setIsRemoving(bool removing) {
    isRemoving_.set(removing, *this, &CloudPublisher::isRemovingChanged);
}

void CloudPublisher::setRevision(long long revision) {
    revision_.set(revision, *this, &CloudPublisher::revisionChanged);
}

// Every assignment writes the setting, even an unchanged value.
void CloudPublisher::setIsEnabled(bool enabled) {
    const bool changed = isEnabled_.set(enabled);
    if (defaults_) {
        try {
            // A failed settings write is only logged. The in-memory flag has already changed, so
            // publishing follows it for this session.
            defaults_->setBool(settingKeys::cloudEnabled.key, enabled);
        } catch (const std::exception& error) {
            Log::cloud().error(std::string("설정을 저장하지 못했다: ") + error.what());
        }
    }
    if (changed) {
        emit isEnabledChanged();
    }
}

// publishing

SharedTask<> CloudPublisher::publish(std::vector<SubscriptionLimits> limits, double now) {
    // latest_ is updated before any early return. A declined request still leaves the newest
    // limits for runSendTask's follow-up publish.
    latest_ = limits;
    emit latestChanged();
    // The request is declined while publishing is off, unavailable or already sending. In the last
    // case the follow-up in runSendTask fires only after a revision change, so these limits wait
    // for the next publish call.
    if (!isEnabled_.get() || state_.get().kind() == State::Kind::unavailable || sending_.get()) {
        return {};
    }
    // shouldSend compares this digest and the time against the stored schedule, which lets an
    // unchanged list be skipped.
    std::string digest = PublishSchedule::digest(limits);
    if (!schedule_.get().shouldSend(digest, now)) {
        return {};
    }
    // Every later isCurrent check in this send compares against the revision captured here.
    const long long revision = revision_.get();
    setSending(true);
    auto task = SharedTask<>::start([self = QPointer<CloudPublisher>(this), limits = std::move(limits),
                                     revision, digest = std::move(digest)]() -> QCoro::Task<void> {
        // The lambda holds a QPointer. If the publisher is destroyed before the task runs, it
        // yields a ready task instead of calling through a dangling pointer.
        return self ? self->runSendTask(limits, revision, digest) : readyTask();
    });
    sendingTask_ = task;
    return task;
}

QCoro::Task<void> CloudPublisher::runSendTask(std::vector<SubscriptionLimits> limits, long long revision,
                                              std::string digest) {
    QPointer<CloudPublisher> self(this);
    co_await send(std::move(limits), revision, std::move(digest));
    // The publisher may be destroyed while send is suspended; then sending and the task handle
    // must not be touched.
    if (!self) {
        co_return;
    }
    setSending(false);
    sendingTask_ = {};
    // A disable dropped this send meanwhile. A publisher that is off declines the request, so the
    // newest limits simply wait for the next request after publishing is on again.
    if (revision_.get() != revision && latest_) {
        publish(*latest_, clock_.now());
    }
}

// Both conditions matter. disable bumps the revision and clears isEnabled, but enable leaves the
// revision alone, so a send started before a disable and enable pair still fails on the revision.
bool CloudPublisher::isCurrent(long long revision) const noexcept {
    return revision_.get() == revision && isEnabled_.get();
}

CloudPublisher::IsCurrent CloudPublisher::currentCheck(long long revision) {
    // The closure can be called after the publisher is gone; then it answers false.
    return [self = QPointer<CloudPublisher>(this), revision] {
        return readyTask(self && self->isCurrent(revision));
    };
}

// Passes the last known record so the save can use its change tag. A CheckedSave gets the check to
// run itself. A plain Save is checked once here, and a stale send throws PublicationStopped, which
// recordFailure ignores.
QCoro::Task<CloudRecord> CloudPublisher::save(std::vector<SubscriptionLimits> limits, SymmetricKey key,
                                              double now, long long revision) {
    auto record = record_.get();
    if (const auto* checked = std::get_if<CheckedSave>(&save_)) {
        auto saving = (*checked)(std::move(limits), key, std::move(record), now, currentCheck(revision));
        co_return co_await std::move(saving);
    }
    if (!isCurrent(revision)) {
        throw LimitsCloud::PublicationStopped();
    }
    auto saving = std::get<Save>(save_)(std::move(limits), key, std::move(record), now);
    co_return co_await std::move(saving);
}

QCoro::Task<void> CloudPublisher::send(std::vector<SubscriptionLimits> limits, long long revision,
                                       std::string digest) {
    QPointer<CloudPublisher> self(this);
    // Taken before any await, so the schedule, the state and every retry time refer to when this
    // send began.
    const double sendTime = clock_.now();
    if (!isCurrent(revision)) {
        co_return;
    }
    std::optional<SymmetricKey> key;
    std::exception_ptr loadFailure;
    try {
        // Loading the key may block, so it runs on the secrets thread. Its exception is stored and
        // handled only after self is known to be alive.
        key = co_await onSecretsThread(loadKey_);
    } catch (...) {
        loadFailure = std::current_exception();
    }
    // Each await is followed by a self check and then a revision check, since the publisher can be
    // destroyed or disabled while suspended.
    if (!self) {
        co_return;
    }
    if (loadFailure) {
        recordFailure(loadFailure, revision, sendTime);
        co_return;
    }
    if (!isCurrent(revision)) {
        co_return;
    }
    // Counted now because limits is moved into save below.
    const auto count = limits.size();
    std::optional<CloudRecord> saved;
    std::exception_ptr failure;
    try {
        auto saving = save(std::move(limits), *key, sendTime, revision);
        saved = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        recordFailure(failure, revision, sendTime);
        co_return;
    }
    if (!isCurrent(revision)) {
        co_return;
    }
    // Only a send that is still current after the save commits its results. The new schedule
    // carries no retry time, which clears any earlier one.
    setRecord(std::move(saved));
    setSchedule(PublishSchedule{digest, sendTime, std::nullopt});
    setState(State::sent(sendTime));
    Log::cloud().info("보냄: 계정 " + std::to_string(count) + "개");
}

// Rethrows the error twice. The first pass drops PublicationStopped silently even for a current
// send. The second pass, for a current send only, picks the delay and state by the error's type;
// unmatched types fall through to the generic handling at the end.
void CloudPublisher::recordFailure(std::exception_ptr error, long long revision, double sendTime) {
    try {
        std::rethrow_exception(error);
    } catch (const LimitsCloud::PublicationStopped&) {
        return;
    } catch (...) {
    }
    // A stale send's failure must not overwrite the state set by the disable that made it stale.
    if (!isCurrent(revision)) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const LimitsCloud::Error& failure) {
        // Any other LimitsCloud::Error leaves this catch and gets the generic message and delay
        // below.
        if (failure.failure() == LimitsCloud::Failure::noAccount) {
            setRetryAt(sendTime + SendFailure::noAccountDelay);
            setState(State::noAccount());
            Log::cloud().error("iCloud 로그인 안 됨");
            return;
        }
    } catch (const CloudError& failure) {
        // Cleared first, so that the next save fetches the record afresh.
        setRecord(std::nullopt);
        setRetryAt(sendTime + SendFailure::cloudDelay(failure));
        // Code 9 is shown as no account rather than as a failure, which is why cloudErrorMessage
        // never receives it.
        setState(failure.code() == CloudError::Code::notAuthenticated
                     ? State::noAccount()
                     : State::failed(cloudErrorMessage(failure)));
        Log::cloud().error("CloudKit 오류 " + std::to_string(failure.rawCode()) + ": " + failure.what());
        return;
    } catch (const SharedKey::Error& failure) {
        const std::string status = std::to_string(failure.status());
        setRetryAt(sendTime + keychainDelay);
        setState(State::failed("연결 키를 저장하지 못했어요 (오류 " + status +
                               SendFailure::checkPasswordSyncText));
        Log::cloud().error("키체인 오류 " + status);
        return;
    } catch (...) {
    }
    const std::string description = exceptionText(error);
    setRetryAt(sendTime + SendFailure::otherDelay);
    setState(State::failed(description));
    Log::cloud().error("못 보냄: " + description);
}

std::string CloudPublisher::cloudErrorMessage(const CloudError& error) {
    // A text from SendFailure takes priority. Otherwise codes 5, 8 and 10 share one setup message
    // that carries the number, and every other code uses the CloudError description.
    if (auto text = SendFailure::passingCloudErrorText(error)) {
        return *text;
    }
    switch (error.code()) {
    case CloudError::Code::badContainer:
    case CloudError::Code::missingEntitlement:
    case CloudError::Code::permissionFailure:
        return "보내기 설정에 문제가 있어요 (오류 " + std::to_string(error.rawCode()) + ").";
    default:
        return error.what();
    }
}

// enabling and removal

void CloudPublisher::enable() {
    // Ignored while a removal runs, so the entry being deleted is not published again before the
    // removal finishes.
    if (isRemoving_.get()) {
        return;
    }
    setIsEnabled(true);
    // The empty schedule drops the previous digest and retry time.
    setSchedule(PublishSchedule{});
    if (state_.get().kind() != State::Kind::unavailable) {
        setState(State::waiting());
    }
}

QCoro::Task<void> CloudPublisher::disable() {
    // A second call awaits the same shared task, so it also receives the removal's exception.
    if (!removalTask_.isEmpty()) {
        const auto running = removalTask_;
        co_await running;
        co_return;
    }
    // Order matters here. isRemoving blocks enable, and the cleared flag plus the new revision
    // make any running send stale before the removal waits for it.
    setIsRemoving(true);
    setIsEnabled(false);
    setRevision(revision_.get() + 1);
    // When publishing was never usable, the state stays unavailable and runRemoval skips the
    // remote delete.
    const bool available = state_.get().kind() != State::Kind::unavailable;
    if (available) {
        setState(State::off());
    }
    const auto removal =
        SharedTask<>::start([self = QPointer<CloudPublisher>(this), available]() -> QCoro::Task<void> {
            return self ? self->runRemoval(available) : readyTask();
        });
    removalTask_ = removal;
    QPointer<CloudPublisher> self(this);
    std::exception_ptr failure;
    try {
        co_await removal;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleanup happens only if no later removal replaced this task. The error is rethrown after
    // cleanup, so isRemoving does not stay true after a failed delete.
    if (self && removalTask_ == removal) {
        removalTask_ = {};
        setIsRemoving(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> CloudPublisher::runRemoval(bool available) {
    QPointer<CloudPublisher> self(this);
    // A send that the new revision made stale ends at its next check without writing, so the entry
    // cannot be written again after it has been removed.
    if (const auto running = sendingTask_; !running.isEmpty()) {
        // Waits for the running send before clearing anything, so none of its results can land
        // after the record is cleared.
        co_await running;
    }
    if (!self) {
        co_return;
    }
    // Cleared before the remote delete, so they are already empty even if the delete fails.
    setRecord(std::nullopt);
    setSchedule(PublishSchedule{});
    if (!available) {
        co_return;
    }
    // A failure here reaches disable's callers; the log line below is written only on success.
    co_await remove_();
    Log::cloud().info("보낸 값을 지웠다");
}

} // namespace brimlow
