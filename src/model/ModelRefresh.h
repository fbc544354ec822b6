#pragma once

#include "connectors/ClaudeTierReader.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

namespace brimlow {

class Clock;
class HelperModel;
class LimitsChangedListener;
class LimitsFolderWatcher;

// What keeps the model current without the user doing anything: the refresh with its plan-tier
// reading, the three periodic loops, the limits-folder watcher and the limits-changed signal.
class ModelRefresh {
public:
    explicit ModelRefresh(HelperModel& model);
    ~ModelRefresh();

    ModelRefresh(const ModelRefresh&) = delete;
    ModelRefresh& operator=(const ModelRefresh&) = delete;

    void refresh();
    // The first refresh, then the loops, the listener and the watcher.
    void startSystemServices();
    void scheduleLimitsReload();
    void readClaudeTiers();

    ClaudeTierReader& tierReader() noexcept { return tierReader_; }
    bool reloadScheduled() const noexcept { return reloadScheduled_; }
    bool isWatchingLimits() const noexcept;
    bool isListeningForLimitsChanged() const noexcept { return listener_ != nullptr; }

private:
    void startListeningForLimitsChanged();
    void startWatchingLimits();

    // Runs `action` every `period` seconds while the model lives.
    static QCoro::Task<void> everyPeriod(QPointer<HelperModel> model, Clock& clock, double period,
                                         void (HelperModel::*action)());
    static QCoro::Task<void> codexPollLoop(QPointer<HelperModel> model, Clock& clock);
    static QCoro::Task<void> delayedReload(QPointer<HelperModel> model, Clock& clock);

    HelperModel& model_;
    ClaudeTierReader tierReader_;
    std::unique_ptr<LimitsFolderWatcher> watcher_;
    std::unique_ptr<LimitsChangedListener> listener_;
    bool reloadScheduled_ = false;
};

} // namespace brimlow
