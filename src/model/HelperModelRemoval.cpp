#include "model/HelperModel.h"

#include "connectors/ClaudeCodeSetupInstall.h"
#include "desktop/LoginItemService.h"
#include "platform/ExceptionText.h"

#include <QPointer>

// Removing everything this system set up outside itself, the login-item switch and the iPhone switch.

namespace brimlow {

namespace {

// Followed by a line break and one line per part that could not be undone.
constexpr std::string_view removalFailedHeader = "일부를 해제하지 못했어요. 다시 눌러 주세요.";
// Report lines: a name, ": " and the description.
constexpr std::string_view iPhoneLineName = "iPhone으로 보낸 값";
constexpr std::string_view androidLineName = "안드로이드로 보낸 값";
constexpr std::string_view loginItemLineName = "로그인할 때 열기";
// Followed directly by the description.
constexpr std::string_view loginItemFailedPrefix = "로그인할 때 열기를 바꾸지 못했어요: ";
constexpr std::string_view cloudRemovalFailedPrefix = "iPhone으로 보낸 값을 지우지 못했어요: ";

// The description of a failure that carries none.
constexpr std::string_view unknownFailureText = "알 수 없는 오류";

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
    co_return reportLine(name, exceptionText(failure, unknownFailureText));
}

} // namespace

QCoro::Task<void> HelperModel::removeEverything() {
    if (isRemoving()) {
        co_return;
    }
    QPointer<HelperModel> self(this);
    setIsRemoving(true);
    setFailure(std::nullopt);
    setClaudeUsagePaused(true);

    // Nothing may connect again by itself.
    autoConnect_.enabled = false;
    for (const ClaudeCodeSetup::Account& account : accounts()) {
        autoConnect_.declined.insert(account.id());
    }
    autoConnectFailed_.clear();
    saveAutoConnect();
    setCodexEnabled(false);
    // No account is active any more: the cards go now.
    reloadLimits();

    std::vector<std::string> report;
    const std::vector<ClaudeCodeSetup::Account> folders = accounts();
    for (const ClaudeCodeSetup::Account& account : folders) {
        if (account.state == ClaudeCodeSetup::State::notRegistered) {
            continue;
        }
        try {
            ClaudeCodeSetup::disconnect(account.directory, commandEnvironment());
        } catch (const std::exception& error) {
            report.push_back(reportLine(account.displayName(), error.what()));
        }
    }

    // Both phone records are cleared at the same time; their lines follow in a fixed order.
    auto iPhone = reportFailure(iPhonePublisher().disable(), iPhoneLineName);
    auto android = reportFailure(androidPublisher().removeEverything(), androidLineName);
    const std::optional<std::string> iPhoneLine = co_await std::move(iPhone);
    const std::optional<std::string> androidLine = co_await std::move(android);
    if (!self) {
        co_return;
    }
    for (const auto& line : {iPhoneLine, androidLine}) {
        if (line) {
            report.push_back(*line);
        }
    }

    // A login item that stays on is a part that was not undone: it is reported like the others, so
    // that the removal never reads as complete while the application still opens at login.
    if (launchAtLogin()) {
        if (const auto description = switchLoginItem(loginItem_, false)) {
            report.push_back(reportLine(loginItemLineName, *description));
        }
    }
    refresh();

    if (!report.empty()) {
        std::string text(removalFailedHeader);
        for (const std::string& line : report) {
            text += "\n" + line;
        }
        setFailure(std::move(text));
    } else {
        setRemovedEverything(true);
    }
    setIsRemoving(false);
}

void HelperModel::setLaunchAtLogin(bool enabled) {
    if (const auto description = switchLoginItem(loginItem_, enabled)) {
        setFailure(std::string(loginItemFailedPrefix) + *description);
    }
    // The refresh reads the real status back, so the switch shows what the desktop will do.
    refresh();
}

QCoro::Task<void> HelperModel::setCloudEnabled(bool enabled) {
    if (enabled) {
        if (!isRemoving()) {
            iPhonePublisher().enable();
            refresh();
        }
        co_return;
    }
    QPointer<HelperModel> self(this);
    std::exception_ptr failure;
    try {
        co_await iPhonePublisher().disable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        setFailure(std::string(cloudRemovalFailedPrefix) + exceptionText(failure, unknownFailureText));
    }
}

} // namespace brimlow
