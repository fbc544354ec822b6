#include "model/HelperModel.h"

#include "desktop/LimitsChangedListener.h"
#include "desktop/LoginItemService.h"
#include "model/LimitsFolderWatcher.h"
#include "platform/qt/SharedTask.h"

// What keeps the model current without the user doing anything: the refresh, the three loops, the
// limits-folder watcher and the limits-changed signal.

namespace brimlow {

namespace {

constexpr double minuteTickPeriod = 60;
constexpr double codexPollPause = 300;
constexpr double refreshPeriod = 60;
constexpr double limitsReloadDelay = 0.3;

} // namespace

void HelperModel::refresh() {
    setCodexAccounts(CodexAccounts::discover(home_, codexSelection().manualDirectories, codexEnvironment_));
    setAccounts(ClaudeCodeSetup::discoverAccounts(claudeManualDirectories(), home_, commandEnvironment_));
    autoConnectClaude();
    readClaudeTiers();
    if (!androidPublisher_->isChanging()) {
        androidPublisher_->loadKeyIfNeeded();
    }
    reloadLimits();
    setCodexBinary(findCodex_());
    if (usesSystemServices_) {
        setLaunchAtLoginField(loginItem_.isEnabled());
    }
}

void HelperModel::startSystemServices() {
    // The loops' bodies begin on a later turn of the event loop, after construction has returned, so
    // the refresh here always comes first.
    everyPeriod(this, clock_, minuteTickPeriod, &HelperModel::updateMenuBarAndPublish);
    refresh();
    startListeningForLimitsChanged();
    startWatchingLimits();
    codexPollLoop(this, clock_);
    everyPeriod(this, clock_, refreshPeriod, &HelperModel::refresh);
}

void HelperModel::startListeningForLimitsChanged() {
    listener_ = LimitsChangedListener::listen();
    if (listener_) {
        connect(listener_.get(), &LimitsChangedListener::received, this, &HelperModel::limitsChangedReceived);
    }
}

void HelperModel::startWatchingLimits() {
    std::error_code ignored;
    std::filesystem::create_directories(limitsDirectory(), ignored);
    watcher_ = std::make_unique<LimitsFolderWatcher>(limitsDirectory());
    connect(watcher_.get(), &LimitsFolderWatcher::changed, this, &HelperModel::scheduleLimitsReload);
}

void HelperModel::limitsChangedReceived() {
    scheduleLimitsReload();
}

void HelperModel::scheduleLimitsReload() {
    if (reloadScheduled_) {
        return;
    }
    reloadScheduled_ = true;
    delayedReload(this, clock_);
}

QCoro::Task<void> HelperModel::delayedReload(QPointer<HelperModel> model, Clock& clock) {
    co_await clock.sleep(limitsReloadDelay);
    if (!model) {
        co_return;
    }
    // Cleared before the reload, so an event that arrives after it schedules the next one.
    model->reloadScheduled_ = false;
    model->reloadLimits();
}

QCoro::Task<void> HelperModel::everyPeriod(QPointer<HelperModel> model, Clock& clock, double period,
                                           void (HelperModel::*action)()) {
    co_await detail::NextTurn{};
    while (model) {
        co_await clock.sleep(period);
        if (!model) {
            co_return;
        }
        (model.data()->*action)();
    }
}

QCoro::Task<void> HelperModel::codexPollLoop(QPointer<HelperModel> model, Clock& clock) {
    co_await detail::NextTurn{};
    while (model) {
        co_await model->pollCodex();
        if (!model) {
            co_return;
        }
        co_await clock.sleep(codexPollPause);
    }
}

} // namespace brimlow
