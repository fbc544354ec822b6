#pragma once

#include "limits/SubscriptionLimits.h"
#include "phone/CloudDatabase.h"
#include "phone/PublishState.h"
#include "phone/format/PublishSchedule.h"
#include "phone/format/SymmetricKey.h"
#include "platform/qt/Clock.h"
#include "platform/qt/ObservableField.h"
#include "platform/qt/SharedTask.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brimlow {

class SecretItemStore;
class SettingsStore;

// Puts this computer's limits into the shared iPhone record: decides when to send (with the publish
// schedule), runs at most one send at a time, turns every outcome into a state with a status line and
// a retry time, and removes this computer's entry when the user turns iPhone publishing off.
// Lives on the main thread; all its work runs there as coroutines that never block it (the secret
// store is called on the secrets thread).
class CloudPublisher : public QObject {
    Q_OBJECT

public:
    // What the user is shown.
    using State = PublishState<PublishDestination::iPhone>;

    // The still-current check of one send; answers false once the publisher is gone.
    using IsCurrent = std::function<QCoro::Task<bool>()>;
    // Gives the iPhone key, making and storing one when there is none. Runs on the secrets thread.
    using LoadKey = std::function<SymmetricKey()>;
    // The default save: runs the still-current check itself at its own points.
    using CheckedSave = std::function<QCoro::Task<CloudRecord>(
        std::vector<SubscriptionLimits> limits, SymmetricKey key, std::optional<CloudRecord> record,
        double now, IsCurrent isCurrent)>;
    // A replacement save: the publisher runs the still-current check once right before calling it.
    using Save =
        std::function<QCoro::Task<CloudRecord>(std::vector<SubscriptionLimits> limits, SymmetricKey key,
                                               std::optional<CloudRecord> record, double now)>;
    using SaveOperation = std::variant<CheckedSave, Save>;
    // Removes this computer's entry from the iPhone record.
    using Remove = std::function<QCoro::Task<void>()>;

    // `defaults` holds "cloudEnabled" (not read or written when null); `canPublish` overrides the
    // entitlement test. The clock gives the send times.
    CloudPublisher(SettingsStore* defaults, std::optional<bool> canPublish, LoadKey loadKey,
                   SaveOperation save, Remove remove, Clock& clock = Clock::system(),
                   QObject* parent = nullptr);

    // The operations the application hands over. `standard` is the user's settings store, which
    // keeps this computer's identifier.
    static LoadKey defaultLoadKey(SecretItemStore& items);
    static CheckedSave defaultSave(std::shared_ptr<CloudDatabase> database, SettingsStore& standard);
    static Remove defaultRemove(SecretItemStore& items, std::shared_ptr<CloudDatabase> database,
                                SettingsStore& standard);

    // Whether this build can publish at all: only with a cloud backend configured.
    static bool hasCloudKitEntitlement();
    // This computer's entry name in both phone records, made and stored under "macID" on first use.
    static std::string computerIdentifier(SettingsStore& standard);
    // The status line for a failed cloud request (never called for code 9).
    static std::string cloudErrorMessage(const CloudError& error);

    // Records the limits as the latest and, when a send is due, starts one; gives its handle or an
    // empty one. Never fails: outcomes become the state.
    SharedTask<> publish(std::vector<SubscriptionLimits> limits, double now);
    // Turns publishing on (unless a removal runs) and resets the schedule; sends nothing itself.
    void enable();
    // Turns publishing off and removes this computer's entry; a second call joins a removal under
    // way. Fails with the removal's error.
    QCoro::Task<void> disable();

    const State& state() const noexcept { return state_.get(); }
    const PublishSchedule& schedule() const noexcept { return schedule_.get(); }
    const std::optional<CloudRecord>& record() const noexcept { return record_.get(); }
    bool sending() const noexcept { return sending_.get(); }
    bool isRemoving() const noexcept { return isRemoving_.get(); }
    const std::optional<std::vector<SubscriptionLimits>>& latest() const noexcept { return latest_; }
    long long revision() const noexcept { return revision_.get(); }
    bool isEnabled() const noexcept { return isEnabled_.get(); }

signals:
    void stateChanged();
    void scheduleChanged();
    void recordChanged();
    void sendingChanged();
    void isRemovingChanged();
    void latestChanged();
    void revisionChanged();
    void isEnabledChanged();

private:
    void setState(State state);
    void setSchedule(PublishSchedule schedule);
    void setRetryAt(double retryAt);
    void setRecord(std::optional<CloudRecord> record);
    void setSending(bool sending);
    void setIsRemoving(bool removing);
    void setRevision(long long revision);
    void setIsEnabled(bool enabled);

    bool isCurrent(long long revision) const noexcept;
    IsCurrent currentCheck(long long revision);

    QCoro::Task<void> runSendTask(std::vector<SubscriptionLimits> limits, long long revision,
                                  std::string digest);
    QCoro::Task<void> send(std::vector<SubscriptionLimits> limits, long long revision, std::string digest);
    QCoro::Task<CloudRecord> save(std::vector<SubscriptionLimits> limits, SymmetricKey key, double now,
                                  long long revision);
    void recordFailure(std::exception_ptr error, long long revision, double sendTime);
    QCoro::Task<void> runRemoval(bool available);

    ObservableField<State> state_;
    ObservableField<PublishSchedule> schedule_;
    ObservableField<std::optional<CloudRecord>> record_;
    ObservableField<bool> sending_{false};
    SharedTask<> sendingTask_;
    SharedTask<> removalTask_;
    ObservableField<bool> isRemoving_{false};
    std::optional<std::vector<SubscriptionLimits>> latest_;
    ObservableField<long long> revision_{0};
    SettingsStore* defaults_;
    LoadKey loadKey_;
    SaveOperation save_;
    Remove remove_;
    ObservableField<bool> isEnabled_{true};
    Clock& clock_;
};

} // namespace brimlow
