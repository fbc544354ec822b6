/*
 * Supplies HelperModel's default Codex finder and reader, and a set of members whose bodies do
 * nothing, return an empty result or hand their input back. The finder never finds a program, and
 * the reader's task always fails as "not found". Among the rest, only cardKey builds a value from
 * its input.
 */
#include "app/HelperModel.h"

#include "platform/qt/ReadyTask.h"

namespace brimlow {

// Both arguments are ignored; each call of the returned finder yields an empty optional.
HelperModel::FindCodex HelperModel::defaultFindCodex(std::filesystem::path,
                                                     std::map<std::string, std::string>) {
    return [] { return std::optional<std::filesystem::path>(); };
}
HelperModel::ReadCodex HelperModel::defaultReadCodex() {
    // The co_return makes the lambda a coroutine, so the thrown notFound failure travels through
    // the returned task to whoever awaits it instead of escaping from the call itself.
    return [](std::filesystem::path, std::filesystem::path) -> QCoro::Task<CodexPoller::Reading> {
        throw CodexPoller::Error(CodexPoller::Failure{CodexPoller::Failure::Case::notFound, {}});
        co_return CodexPoller::Reading{};
    };
}
void HelperModel::startSystemServices() {}
void HelperModel::reloadLimits() {}
void HelperModel::updateMenuTitle(double) {}
void HelperModel::updateMenuBarAndPublish() {}
// Returns a copy of the limits unchanged.
SubscriptionLimits HelperModel::decorateLimits(const SubscriptionLimits& limits) const {
    return limits;
}
std::optional<std::string> HelperModel::planLabel(const SubscriptionLimits&) const {
    return std::nullopt;
}
std::optional<std::string> HelperModel::defaultUsageName(const SubscriptionLimits&) const {
    return std::nullopt;
}
void HelperModel::refresh() {}
void HelperModel::scheduleLimitsReload() {}
void HelperModel::limitsChangedReceived() {}
QCoro::Task<void> HelperModel::pollCodex() {
    return readyTask();
}
void HelperModel::requestCodexPoll() {}
void HelperModel::removeLegacyCodexLaunchAgent() {}
void HelperModel::autoConnectClaude() {}
void HelperModel::readClaudeTiers() {}
// Prefixes the card's id, e.g. an id "x" gives "subscription.x".
std::string HelperModel::cardKey(const SubscriptionLimits& limits) {
    return "subscription." + limits.id();
}
// The cards come back in the order given; the order list and the key function are not read.
std::vector<SubscriptionLimits>
HelperModel::sortByMenuOrder(std::vector<SubscriptionLimits> cards, const std::vector<std::string>&,
                             const std::function<std::string(const SubscriptionLimits&)>&) {
    return cards;
}
void HelperModel::moveMenuCard(const SubscriptionLimits&, int) {}
void HelperModel::moveMenuCardOnto(const std::string&, const std::string&) {}
void HelperModel::setUsageName(const std::optional<std::string>&, const std::string&) {}

} // namespace brimlow
