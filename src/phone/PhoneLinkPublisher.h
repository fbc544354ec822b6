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
#include <type_traits>
#include <vector>

namespace brimlow {

class PhoneKeyStore;
class SettingsStore;

// Sends this computer's limits to the Android app: sealed with the link key into the shared Android
// record, one entry per computer. Also carries the link itself: the key in memory following the
// secret store, the pause that removing everything leaves, and the show, rotate, disconnect and
// remove-everything actions. Lives on the main thread; its work runs there as coroutines, and the key
// store is called on the secrets thread, so that a slow keyring never holds the main thread up.
class PhoneLinkPublisher : public QObject {
    Q_OBJECT

public:
    // What the settings window shows.
    using State = PublishState<PublishDestination::android>;

    // The link action whose failure the link sheet reports.
    enum class LinkAction { show, rotate, disconnect };

    // The still-current check of one send; answers false once the publisher is gone.
    using IsCurrent = std::function<QCoro::Task<bool>()>;
    // Writes this computer's entry into the record named from the key; gives the saved record.
    using Save = std::function<QCoro::Task<CloudRecord>(
        std::vector<SubscriptionLimits> limits, std::string macID, SymmetricKey key,
        std::optional<CloudRecord> record, double now, IsCurrent isCurrent)>;
    // Deletes the record named from the key.
    using Delete = std::function<QCoro::Task<void>(SymmetricKey key)>;
    // Takes one computer's entry out of the record named from the key.
    using RemoveMac = std::function<QCoro::Task<void>(std::string macID, SymmetricKey key)>;

    struct Operations {
        Save save;
        Delete deleteRecord;
        RemoveMac removeMac;
    };

    // The record-store operations on the Android record, the ones the application uses.
    static Operations cloudOperations(std::shared_ptr<CloudDatabase> database);

    // `defaults` holds "phoneLinkPaused" (not read or written when null). `canPublish` is fixed for
    // the publisher's life. `macID` names this computer's entry.
    PhoneLinkPublisher(PhoneKeyStore& store, SettingsStore* defaults, bool canPublish,
                       std::function<std::string()> macID, Operations operations,
                       Clock& clock = Clock::system(), QObject* parent = nullptr);

    // One account's limits with the recent-usage history cut to what the phone shows: at most the
    // newest 78 samples of the last 6 hours 15 minutes before its reading.
    static SubscriptionLimits trimForPhone(SubscriptionLimits limits);
    // The `failed` text for a failed cloud request.
    static std::string sendFailureText(const CloudError& error);
    // The text of an error in the log.
    static std::string errorLogText(std::exception_ptr error);
    // The text the link sheet shows when an action failed with the error.
    static std::string linkFailureText(std::exception_ptr error, LinkAction action);

    // Records the trimmed limits as the latest and, when a send is due, starts one; gives its handle
    // or an empty one. Never fails.
    SharedTask<> update(const std::vector<SubscriptionLimits>& limits, double now);

    bool isLinked() const noexcept { return key_.get().has_value(); }
    // The one place where the key in memory changes.
    void applyKey(std::optional<SymmetricKey> key);
    void setPaused(bool paused);
    // Reads the key in the secret store (off the main thread) and follows it, so that a key another
    // computer created, replaced or removed takes effect here. A failure changes nothing; it is logged
    // (except for the publisher's first read) once until the failure changes or a read succeeds.
    QCoro::Task<void> reloadKey();
    // The refresh's reload: starts one in the background unless one runs already, which then serves
    // this refresh too. When the read changes the key, the latest limits are published at once, so
    // the first send after start and the first after a key change elsewhere need not wait for the next
    // periodic publish. A read that ends while the publisher changes its own key leaves the key alone.
    // Never reads when the publisher cannot publish: the link sheet then reads the key when it is shown.
    void followStoredKey();
    // Makes sure a key exists, lifts the pause and publishes. Throws the key store's error.
    QCoro::Task<void> prepareLink();
    // Replaces the key and deletes the old record. Throws the key store's error.
    QCoro::Task<void> rotateKey();
    // Deletes the record and the key. Throws the record deletion's or the key store's error.
    QCoro::Task<void> disconnect();
    // Pauses and takes this computer's entry out of the record; keeps the key. Throws the removal's error.
    QCoro::Task<void> removeEverything();

    const State& state() const noexcept { return state_.get(); }
    const std::optional<SymmetricKey>& key() const noexcept { return key_.get(); }
    bool isChanging() const noexcept { return isChanging_.get(); }
    bool isPaused() const noexcept { return isPaused_.get(); }
    bool canPublish() const noexcept { return canPublish_; }
    const PublishSchedule& schedule() const noexcept { return schedule_; }
    const std::optional<CloudRecord>& record() const noexcept { return record_; }
    const std::optional<std::vector<SubscriptionLimits>>& latest() const noexcept { return latest_; }
    const SharedTask<>& sending() const noexcept { return sending_; }
    // The read that followStoredKey started, while it runs.
    const SharedTask<>& keyReading() const noexcept { return keyReading_; }

signals:
    void stateChanged();
    void keyChanged();
    void isChangingChanged();
    void isPausedChanged();

private:
    void setState(State state);
    void setKey(std::optional<SymmetricKey> key);
    void setChanging(bool changing);
    void setPausedField(bool paused);

    bool isCurrent() const noexcept { return !isPaused_.get() && !isChanging_.get(); }
    IsCurrent currentCheck();

    // Runs the send and then clears `sending_`.
    QCoro::Task<void> runSend(std::vector<SubscriptionLimits> limits, SymmetricKey key, std::string digest,
                              double now);
    QCoro::Task<void> send(std::vector<SubscriptionLimits> limits, SymmetricKey key, std::string digest,
                           double now);
    void recordFailure(std::exception_ptr error, const SymmetricKey& key, double sendTime);
    QCoro::Task<void> waitForSend();
    // The opening of a rotation or a disconnection: marks the change, follows the stored key and waits
    // until no send is in flight. Gives false, having done nothing, while another change runs, and
    // false when the publisher is gone meanwhile.
    QCoro::Task<bool> beginKeyChange();
    // The key that this publisher itself has just stored (or found stored) becomes the held one.
    void applyWrittenKey(std::optional<SymmetricKey> key);
    // Reads and applies the stored key; gives whether the held key changed. With `yieldToKeyChange`, a
    // read that ends while a rotation or disconnection runs applies nothing: that change reads the key
    // itself.
    QCoro::Task<bool> readStoredKey(bool yieldToKeyChange);
    void logReadFailure(const std::string& text);
    // Runs a call of the key store where it cannot hold the main thread up.
    template <typename Work> QCoro::Task<std::invoke_result_t<Work>> callStore(Work work);

    ObservableField<State> state_;
    ObservableField<std::optional<SymmetricKey>> key_;
    ObservableField<bool> isChanging_{false};
    ObservableField<bool> isPaused_{false};
    PhoneKeyStore& store_;
    SettingsStore* defaults_;
    bool canPublish_;
    std::function<std::string()> macID_;
    Operations operations_;
    PublishSchedule schedule_;
    std::optional<CloudRecord> record_;
    std::optional<std::vector<SubscriptionLimits>> latest_;
    SharedTask<> sending_;
    SharedTask<> keyReading_;
    // Counts this publisher's own key writes, so that a read that began before one is not applied.
    unsigned keyWrites_ = 0;
    std::string loggedReadFailure_;
    bool firstRead_ = true;
    Clock& clock_;
};

} // namespace brimlow
