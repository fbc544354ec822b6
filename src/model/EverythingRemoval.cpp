#include "model/EverythingRemoval.h"

#include "connectors/ClaudeCodeSetupInstall.h"
#include "desktop/LoginItemService.h"
#include "model/ClaudeAutoConnect.h"
#include "model/HelperModel.h"
#include "model/ModelTexts.h"
#include "platform/ExceptionText.h"

#include <QPointer>

namespace brimlow {

namespace {

std::string reportLine(std::string_view name, const std::string& description) {
    return std::string(name) + ": " + description;
}

// Switches the login item; the failure's description, or nothing when it worked.
std::optional<std::string> switchLoginItem(LoginItemService& loginItem, bool enabled) {
    try {
        loginItem.setEnabled(enabled);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// Awaits the work; the report line of its failure, or nothing when it worked.
QCoro::Task<std::optional<std::string>> reportFailure(QCoro::Task<void> work, std::string_view name) {
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return std::nullopt;
    }
    co_return reportLine(name, exceptionText(failure, modelTexts::unknownFailure));
}

} // namespace

QCoro::Task<void> EverythingRemoval::removeEverything() {
    if (model_.isRemoving()) {
        co_return;
    }
    QPointer<HelperModel> model(&model_);
    stopEverything();

    std::vector<std::string> report;
    disconnectFolders(report);

    // Both phone records are cleared at the same time; their lines follow in a fixed order.
    auto iPhone = reportFailure(model_.iPhonePublisher().disable(), modelTexts::iPhoneLineName);
    auto android = reportFailure(model_.androidPublisher().removeEverything(), modelTexts::androidLineName);
    const std::optional<std::string> iPhoneLine = co_await std::move(iPhone);
    const std::optional<std::string> androidLine = co_await std::move(android);
    if (!model) {
        co_return;
    }
    for (const auto& line : {iPhoneLine, androidLine}) {
        if (line) {
            report.push_back(*line);
        }
    }

    // A login item that stays on is a part that was not undone: it is reported like the others, so
    // that the removal never reads as complete while the application still opens at login.
    if (model_.launchAtLogin()) {
        if (const auto description = switchLoginItem(model_.loginItem_, false)) {
            report.push_back(reportLine(modelTexts::loginItemLineName, *description));
        }
    }
    model_.refresh();
    finish(report);
}

void EverythingRemoval::stopEverything() {
    model_.setIsRemoving(true);
    model_.setFailure(std::nullopt);
    model_.setClaudeUsagePaused(true);

    ClaudeAutoConnect& autoConnect = *model_.claudeAutoConnect_;
    autoConnect.value().enabled = false;
    for (const ClaudeCodeSetup::Account& account : model_.accounts()) {
        autoConnect.value().declined.insert(account.id());
    }
    autoConnect.failed().clear();
    autoConnect.save();
    model_.setCodexEnabled(false);
    // No account is active any more: the cards go now.
    model_.reloadLimits();
}

void EverythingRemoval::disconnectFolders(std::vector<std::string>& report) {
    const std::vector<ClaudeCodeSetup::Account> folders = model_.accounts();
    for (const ClaudeCodeSetup::Account& account : folders) {
        if (account.state == ClaudeCodeSetup::State::notRegistered) {
            continue;
        }
        try {
            ClaudeCodeSetup::disconnect(account.directory, model_.commandEnvironment());
        } catch (const std::exception& error) {
            report.push_back(reportLine(account.displayName(), error.what()));
        }
    }
}

void EverythingRemoval::finish(const std::vector<std::string>& report) {
    if (!report.empty()) {
        std::string text(modelTexts::removalFailedHeader);
        for (const std::string& line : report) {
            text += "\n" + line;
        }
        model_.setFailure(std::move(text));
    } else {
        model_.setRemovedEverything(true);
    }
    model_.setIsRemoving(false);
}

void EverythingRemoval::setLaunchAtLogin(bool enabled) {
    if (const auto description = switchLoginItem(model_.loginItem_, enabled)) {
        model_.setFailure(std::string(modelTexts::loginItemFailedPrefix) + *description);
    }
    // The refresh reads the real status back, so the switch shows what the desktop will do.
    model_.refresh();
}

QCoro::Task<void> EverythingRemoval::setCloudEnabled(bool enabled) {
    if (enabled) {
        if (!model_.isRemoving()) {
            model_.iPhonePublisher().enable();
            model_.refresh();
        }
        co_return;
    }
    QPointer<HelperModel> model(&model_);
    std::exception_ptr failure;
    try {
        co_await model_.iPhonePublisher().disable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && model) {
        model_.setFailure(std::string(modelTexts::cloudRemovalFailedPrefix) +
                          exceptionText(failure, modelTexts::unknownFailure));
    }
}

} // namespace brimlow
