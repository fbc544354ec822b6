#include "app/HelperModel.h"

#include "limits/JsonCoding.h"
#include "platform/qt/ReadyTask.h"

#include <QLocale>

// The account actions, removing everything, the login item and the iPhone switch. The action bodies
// are placeholders until the actions land; the queries and the selection's save are complete.

namespace brimlow {

bool HelperModel::isCodexAccountSelected(const CodexAccounts::Account& account) const {
    return codexEnabled() && !isRemoving() && !codexSelection().excluded.contains(account.id());
}

std::optional<CodexCredits::Line> HelperModel::codexCreditsText(const SubscriptionLimits& limits) const {
    if (limits.provider != SubscriptionLimits::Provider::codex) {
        return std::nullopt;
    }
    const auto reading = receivedCodex().find(limits.account);
    if (reading == receivedCodex().end() || !reading->second.credits) {
        return std::nullopt;
    }
    const QLocale locale;
    const CodexCredits::NumberSymbols symbols{locale.decimalPoint().toStdString(),
                                              locale.groupSeparator().toStdString()};
    return CodexCredits::balanceText(*reading->second.credits, symbols);
}

void HelperModel::saveCodexAccounts() {
    try {
        writeSettingData("codexAccounts", dumpJson(codexSelection().toJson()));
    } catch (const JsonCodingError&) {
        // A folder path that is not UTF-8 cannot be encoded; the stored value stays as it was.
    }
}

void HelperModel::connectClaude() {}

void HelperModel::disconnectClaude(const ClaudeCodeSetup::Account&) {}

bool HelperModel::addClaudeFolder(const std::filesystem::path&) {
    return false;
}

void HelperModel::connectCodex() {}

bool HelperModel::addCodexFolder(const std::filesystem::path&) {
    return false;
}

void HelperModel::setCodexAccount(const CodexAccounts::Account&, bool) {}

QCoro::Task<void> HelperModel::removeEverything() {
    return readyTask();
}

void HelperModel::setLaunchAtLogin(bool) {}

QCoro::Task<void> HelperModel::setCloudEnabled(bool) {
    return readyTask();
}

} // namespace brimlow
