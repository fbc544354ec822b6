#include "model/HelperModel.h"

#include "connectors/ClaudeCodeSetupInstall.h"
#include "connectors/FilePaths.h"
#include "limits/JsonCoding.h"
#include "limits/Utf8Scalars.h"

#include <algorithm>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

// The account actions: connecting and restoring Claude Code folders, adding Claude Code and Codex
// folders by hand, and choosing the Codex accounts to poll.

namespace brimlow {

namespace {

// Numbers are written the Korean way whatever the session's language, as every text of the application is
// Korean; ICU's own symbols when it has them.
const CodexCredits::NumberSymbols& koreanNumberSymbols() {
    static const CodexCredits::NumberSymbols symbols = [] {
        CodexCredits::NumberSymbols korean;
        UErrorCode status = U_ZERO_ERROR;
        const icu::DecimalFormatSymbols icuSymbols(icu::Locale::getKorean(), status);
        if (U_SUCCESS(status)) {
            korean.decimalSeparator.clear();
            korean.groupingSeparator.clear();
            icuSymbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)
                .toUTF8String(korean.decimalSeparator);
            icuSymbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)
                .toUTF8String(korean.groupingSeparator);
        }
        return korean;
    }();
    return symbols;
}

constexpr std::string_view noClaudeAccountText =
    "Claude Code 계정을 찾지 못했어요. Claude Code에 로그인한 뒤 다시 연결해 주세요.";
// Followed by a line break and one line per folder that failed.
constexpr std::string_view connectFailedHeader = "Claude Code 설정을 바꾸지 못했어요:";
// Followed directly by the description.
constexpr std::string_view connectFolderFailedPrefix = "Claude Code 설정을 바꾸지 못했어요: ";
constexpr std::string_view restoreFailedPrefix = "Claude Code 설정을 되돌리지 못했어요: ";
constexpr std::string_view notAClaudeFolderText =
    "Claude Code 설정 폴더를 골라 주세요. Claude Code를 실행한 적이 있는, .claude.json이 있는 폴더여야 해요.";
constexpr std::string_view notACodexFolderText =
    "Codex 설정 폴더를 골라 주세요. auth.json이나 config.toml이 있는 폴더여야 해요.";
// A settings file keeps text as UTF-8, so a folder whose path is not could not be remembered.
constexpr std::string_view folderPathNotUtf8Text =
    "폴더 경로에 읽을 수 없는 글자가 있어서 이 폴더는 쓸 수 없어요. 폴더 이름을 바꾼 뒤 다시 골라 주세요.";

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text.push_back('\n');
        }
        text += line;
    }
    return text;
}

// The resolved path of a folder the user picked, when it is of the kind asked for and can be remembered;
// otherwise the model shows why and there is nothing.
std::optional<std::string> folderToAdd(HelperModel& model, const std::filesystem::path& folder, bool isOfKind,
                                       std::string_view notOfKindText) {
    if (!isOfKind) {
        model.setFailure(std::string(notOfKindText));
        return std::nullopt;
    }
    std::string canonical = resolvedPath(folder);
    if (!isValidUtf8(canonical)) {
        model.setFailure(std::string(folderPathNotUtf8Text));
        return std::nullopt;
    }
    return canonical;
}

// Excludes every account but the one with `id`: turning Codex checks on through one account selects
// only that one.
void selectOnly(CodexAccounts::Selection& selection, const std::vector<CodexAccounts::Account>& accounts,
                const std::string& id) {
    for (const CodexAccounts::Account& account : accounts) {
        if (account.id() != id) {
            selection.excluded.insert(account.id());
        }
    }
}

// Takes a Codex selection that turns checks on: saved, and the selected accounts polled at once.
void takeCodexSelection(HelperModel& model, CodexAccounts::Selection selection) {
    model.setCodexSelection(std::move(selection));
    model.saveCodexAccounts();
    model.setCodexEnabled(true);
    model.setRemovedEverything(false);
    model.refresh();
    model.requestCodexPoll();
}

} // namespace

// Claude Code

void HelperModel::connectClaude() {
    if (isRemoving()) {
        return;
    }
    setFailure(std::nullopt);
    const auto discover = [this] {
        return ClaudeCodeSetup::discoverAccounts(claudeManualDirectories(), home(), commandEnvironment());
    };
    const std::vector<ClaudeCodeSetup::Account> found = discover();
    setAccounts(found);
    if (found.empty()) {
        setFailure(std::string(noClaudeAccountText));
        return;
    }
    autoConnect_.enabled = true;
    autoConnect_.declined.clear();
    autoConnectFailed_.clear();

    std::vector<std::string> failureLines;
    bool anyConnected = false;
    for (const ClaudeCodeSetup::Account& account : found) {
        std::optional<std::string> failure;
        try {
            ClaudeCodeSetup::connect(account.directory, account.commandKey(), commandEnvironment());
            // The folder counts only when a fresh look finds our command working in it.
            const auto after = discover();
            const auto same =
                std::find_if(after.begin(), after.end(),
                             [&](const ClaudeCodeSetup::Account& a) { return a.id() == account.id(); });
            if (same != after.end() && same->state == ClaudeCodeSetup::State::registered) {
                anyConnected = true;
            } else {
                failure = std::string(
                    ClaudeCodeSetup::description(ClaudeCodeSetup::ConnectionFailure::installRequired));
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            autoConnectFailed_.insert(account.id());
            failureLines.push_back(account.displayName() + ": " + *failure);
        }
    }
    saveAutoConnect();

    if (anyConnected) {
        setClaudeUsagePaused(false);
        if (!iPhonePublisher().isEnabled()) {
            iPhonePublisher().enable();
        }
        setRemovedEverything(false);
        writeSetting(setupDoneKey, true);
    }
    if (!failureLines.empty()) {
        setFailure(std::string(connectFailedHeader) + "\n" + joinedLines(failureLines));
    }
    refresh();
}

void HelperModel::disconnectClaude(const ClaudeCodeSetup::Account& account) {
    if (isRemoving()) {
        return;
    }
    // Declined first, so that automatic connection leaves the folder alone from now on.
    autoConnect_.declined.insert(account.id());
    saveAutoConnect();
    try {
        ClaudeCodeSetup::disconnect(account.directory, commandEnvironment());
    } catch (const std::exception& error) {
        setFailure(std::string(restoreFailedPrefix) + error.what());
    }
    refresh();
}

bool HelperModel::addClaudeFolder(const std::filesystem::path& folder) {
    if (isRemoving()) {
        return false;
    }
    const std::optional<std::string> added =
        folderToAdd(*this, folder, ClaudeCodeSetup::isClaudeFolder(folder, home()), notAClaudeFolderText);
    if (!added) {
        return false;
    }
    const std::string& canonical = *added;
    if (std::find(claudeManualDirectories().begin(), claudeManualDirectories().end(), canonical) ==
        claudeManualDirectories().end()) {
        auto directories = claudeManualDirectories();
        directories.push_back(canonical);
        setClaudeManualDirectories(std::move(directories));
    }
    setAccounts(ClaudeCodeSetup::discoverAccounts(claudeManualDirectories(), home(), commandEnvironment()));
    const auto account =
        std::find_if(accounts().begin(), accounts().end(), [&](const ClaudeCodeSetup::Account& a) {
            return resolvedPath(a.directory) == canonical;
        });
    if (account == accounts().end()) {
        refresh();
        return true;
    }
    const ClaudeCodeSetup::Account chosen = *account;
    autoConnect_.declined.erase(chosen.id());
    saveAutoConnect();
    try {
        ClaudeCodeSetup::connect(chosen.directory, chosen.commandKey(), commandEnvironment());
        setClaudeUsagePaused(false);
        setRemovedEverything(false);
        writeSetting(setupDoneKey, true);
    } catch (const std::exception& error) {
        setFailure(std::string(connectFolderFailedPrefix) + error.what());
    }
    refresh();
    return true;
}

// Codex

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
    return CodexCredits::balanceText(*reading->second.credits, koreanNumberSymbols());
}

void HelperModel::saveCodexAccounts() {
    try {
        writeSettingData(codexAccountsKey, dumpJson(codexSelection().toJson()));
    } catch (const JsonCodingError&) {
        // A folder path that is not UTF-8 cannot be encoded; the stored value stays as it was.
    }
}

void HelperModel::connectCodex() {
    if (isRemoving()) {
        return;
    }
    setFailure(std::nullopt);
    const std::vector<CodexAccounts::Account> accounts = codexAccounts();
    if (accounts.empty()) {
        return;
    }
    raiseCodexConnectionRevision();
    CodexAccounts::Selection selection = codexSelection();
    for (const CodexAccounts::Account& account : accounts) {
        selection.excluded.erase(account.id());
    }
    takeCodexSelection(*this, std::move(selection));
}

bool HelperModel::addCodexFolder(const std::filesystem::path& folder) {
    if (isRemoving()) {
        return false;
    }
    const std::optional<std::string> added =
        folderToAdd(*this, folder, CodexAccounts::isCodexFolder(folder), notACodexFolderText);
    if (!added) {
        return false;
    }
    const std::string& canonical = *added;
    raiseCodexConnectionRevision();
    CodexAccounts::Selection selection = codexSelection();
    if (!codexEnabled()) {
        selectOnly(selection, codexAccounts(), canonical);
    }
    CodexAccounts::addManualDirectory(selection, folder);
    takeCodexSelection(*this, std::move(selection));
    return true;
}

void HelperModel::setCodexAccount(const CodexAccounts::Account& account, bool selected) {
    if (isRemoving()) {
        return;
    }
    raiseCodexConnectionRevision();
    CodexAccounts::Selection selection = codexSelection();
    if (selected) {
        if (!codexEnabled()) {
            selectOnly(selection, codexAccounts(), account.id());
        }
        selection.excluded.erase(account.id());
        setCodexSelection(std::move(selection));
        setCodexEnabled(true);
        setRemovedEverything(false);
    } else {
        selection.excluded.insert(account.id());
        setCodexSelection(std::move(selection));
        // Its card goes at the next reload.
        removeReceivedCodexEntry(account.key);
        removeCodexAccountStatus(account.id());
    }
    saveCodexAccounts();
    refresh();
    if (selected) {
        requestCodexPoll();
    }
}

} // namespace brimlow
