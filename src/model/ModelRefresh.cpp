/*
 * Drives the model's background work. refresh rediscovers Codex and Claude accounts, reads plan
 * tiers, lets the Android publisher follow its stored key, reloads limits and looks up the codex
 * binary. startSystemServices runs a first refresh, then the minute tick, the Codex poll and the
 * periodic refresh as coroutines that reach the model through a QPointer and stop once it is
 * destroyed. It also starts the limits-changed listener and the folder watcher, whose events
 * scheduleLimitsReload collapses into one delayed reload.
 */
#include "model/ModelRefresh.h"

#include "desktop/LimitsChangedListener.h"
#include "desktop/LoginItemService.h"
#include "limits/PlanNames.h"
#include "model/HelperModel.h"
#include "model/LimitsFolderWatcher.h"
#include "platform/qt/SharedTask.h"

namespace brimlow {

namespace {

// Seconds, as handed to Clock::sleep.
constexpr double minuteTickPeriod = 60;
constexpr double codexPollPause = 300;
constexpr double refreshPeriod = 60;
constexpr double limitsReloadDelay = 0.3;

} // namespace

ModelRefresh::ModelRefresh(HelperModel& model) : model_(model) {}

ModelRefresh::~ModelRefresh() = default;

void ModelRefresh::refresh() {
    HelperModel& model = model_;
    model.setCodexAccounts(CodexAccounts::discover(model.home(), model.codexSelection().manualDirectories,
                                                   model.codexEnvironment()));
    model.setAccounts(ClaudeCodeSetup::discoverAccounts(model.claudeManualDirectories(), model.home(),
                                                        model.commandEnvironment()));
    // Auto-connecting and tier reading come after both account lists are set, since they read
    // them.
    model.autoConnectClaude();
    readClaudeTiers();
    // The stored key is not followed while the publisher is in the middle of a change.
    if (!model.androidPublisher().isChanging()) {
        model.androidPublisher().followStoredKey();
    }
    model.reloadLimits();
    // findCodex returns a callable, invoked here for the current lookup.
    model.setCodexBinary(model.findCodex()());
    // The login item is queried only when the model uses system services.
    if (model.usesSystemServices()) {
        model.setLaunchAtLoginField(model.loginItem_.isEnabled());
    }
}

void ModelRefresh::readClaudeTiers() {
    const auto active = model_.activeClaudeAccountIDs();
    std::map<std::string, std::string> tiers;
    for (const auto& account : model_.accounts()) {
        const std::string key = account.key();
        if (!active.contains(key)) {
            continue;
        }
        const auto tier = tierReader_.tier(ClaudeCodeSetup::claudeJSONURL(account.directory, model_.home()));
        // A tier is kept only when one was read and claudeTierName accepts it.
        if (tier && claudeTierName(tier)) {
            tiers.emplace(key, *tier);
        }
    }
    // setClaudeTiers is skipped when the map came out the same.
    if (tiers != model_.claudeTiers()) {
        model_.setClaudeTiers(std::move(tiers));
    }
}

void ModelRefresh::startSystemServices() {
    // The loops' bodies begin on a later turn of the event loop, after construction has returned, so
    // the refresh here always comes first.
    everyPeriod(&model_, model_.clock(), minuteTickPeriod, &HelperModel::updateMenuBarAndPublish);
    refresh();
    startListeningForLimitsChanged();
    startWatchingLimits();
    codexPollLoop(&model_, model_.clock());
    everyPeriod(&model_, model_.clock(), refreshPeriod, &HelperModel::refresh);
}

void ModelRefresh::startListeningForLimitsChanged() {
    listener_ = LimitsChangedListener::listen();
    if (listener_) {
        QObject::connect(listener_.get(), &LimitsChangedListener::received, &model_,
                         &HelperModel::limitsChangedReceived);
    }
}

void ModelRefresh::startWatchingLimits() {
    const auto directory = model_.limitsDirectory();
    std::error_code ignored;
    // Errors are ignored; the watcher copes with a missing folder by watching the nearest existing
    // one above it.
    std::filesystem::create_directories(directory, ignored);
    watcher_ = std::make_unique<LimitsFolderWatcher>(directory);
    QObject::connect(watcher_.get(), &LimitsFolderWatcher::changed, &model_,
                     &HelperModel::scheduleLimitsReload);
}

bool ModelRefresh::isWatchingLimits() const noexcept {
    // False before startWatchingLimits has run.
    return watcher_ && watcher_->isWatchingFolder();
}

void ModelRefresh::scheduleLimitsReload() {
    // Events during the delay add nothing: three changes within 0.3 seconds give one reload.
    if (reloadScheduled_) {
        return;
    }
    reloadScheduled_ = true;
    delayedReload(&model_, model_.clock());
}

QCoro::Task<void> ModelRefresh::delayedReload(QPointer<HelperModel> model, Clock& clock) {
    co_await clock.sleep(limitsReloadDelay);
    // The model may be destroyed during the sleep.
    if (!model) {
        co_return;
    }
    // Cleared before the reload, so an event that arrives after it schedules the next one.
    model->refresh_->reloadScheduled_ = false;
    model->reloadLimits();
}

QCoro::Task<void> ModelRefresh::everyPeriod(QPointer<HelperModel> model, Clock& clock, double period,
                                            void (HelperModel::*action)()) {
    co_await detail::NextTurn{};
    while (model) {
        // Sleeps first, so the action first runs one period after the start, not at once.
        co_await clock.sleep(period);
        if (!model) {
            co_return;
        }
        (model.data()->*action)();
    }
}

QCoro::Task<void> ModelRefresh::codexPollLoop(QPointer<HelperModel> model, Clock& clock) {
    co_await detail::NextTurn{};
    while (model) {
        // The next poll starts 300 seconds after the previous one finished, so polls never
        // overlap.
        co_await model->pollCodex();
        if (!model) {
            co_return;
        }
        co_await clock.sleep(codexPollPause);
    }
}

} // namespace brimlow
