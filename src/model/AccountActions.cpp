/*
 * Carries out the settings window's account actions on HelperModel. Claude Code folders are
 * discovered, connected through ClaudeCodeSetup and tracked in the model's ClaudeAutoConnect
 * record (enabled, declined and failed ids), which is saved after each change. Codex accounts are
 * chosen by editing a CodexAccounts::Selection whose excluded set lists the accounts not polled;
 * the selection is stored as JSON under the codexAccounts setting. Each public action does nothing
 * while the model is removing, and most end with model_.refresh().
 */
#include "model/AccountActions.h"

#include "connectors/ClaudeCodeSetupInstall.h"
#include "connectors/FilePaths.h"
#include "limits/JsonCoding.h"
#include "limits/Utf8Scalars.h"
#include "model/ClaudeAutoConnect.h"
#include "model/HelperModel.h"
#include "model/ModelTexts.h"
#include "platform/SettingsKeys.h"

#include <algorithm>

namespace brimlow {

namespace {

// Puts newlines only between lines, so {"a","b"} gives "a\nb" and an empty list gives an empty
// text.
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

} // namespace

// Claude Code

void AccountActions::connectClaude() {
    if (model_.isRemoving()) {
        return;
    }
    // Clears any earlier failure so that only this attempt's message is shown.
    model_.setFailure(std::nullopt);
    const std::vector<ClaudeCodeSetup::Account> found = ClaudeCodeSetup::discoverAccounts(
        model_.claudeManualDirectories(), model_.home(), model_.commandEnvironment());
    // Stored even when empty, so the list always reflects the latest discovery.
    model_.setAccounts(found);
    if (found.empty()) {
        model_.setFailure(std::string(modelTexts::noClaudeAccount));
        return;
    }
    // Connecting turns automatic connection back on and forgets every earlier decline and failure,
    // so all found folders are tried afresh.
    ClaudeAutoConnect& autoConnect = *model_.claudeAutoConnect_;
    autoConnect.value().enabled = true;
    autoConnect.value().declined.clear();
    autoConnect.failed().clear();

    std::vector<std::string> failureLines;
    const bool anyConnected = connectEach(found, failureLines);
    // Saved after connectEach, which adds the id of each folder that failed.
    autoConnect.save();

    // Publishing to iPhone is switched on only when at least one folder connected.
    if (anyConnected) {
        markConnected(true);
    }
    if (!failureLines.empty()) {
        // E.g. two failures give the header, then "A: reason" and "B: reason" on their own lines.
        model_.setFailure(std::string(modelTexts::connectFailedHeader) + "\n" + joinedLines(failureLines));
    }
    model_.refresh();
}

bool AccountActions::connectEach(const std::vector<ClaudeCodeSetup::Account>& found,
                                 std::vector<std::string>& failureLines) {
    bool anyConnected = false;
    for (const ClaudeCodeSetup::Account& account : found) {
        std::optional<std::string> failure;
        try {
            // A throw here, or from the rediscovery, becomes that folder's failure line with the
            // exception text.
            ClaudeCodeSetup::connect(account.directory, account.commandKey(), model_.commandEnvironment());
            // The folder counts only when a fresh look finds our command working in it.
            const auto after = ClaudeCodeSetup::discoverAccounts(model_.claudeManualDirectories(),
                                                                 model_.home(), model_.commandEnvironment());
            const auto same =
                std::find_if(after.begin(), after.end(),
                             [&](const ClaudeCodeSetup::Account& a) { return a.id() == account.id(); });
            // Counts only when the rediscovered folder has the same id and is in the registered
            // state; a missing folder or any other state is reported as installRequired.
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
            // The failed id is recorded on the shared record, and the line reads "display name:
            // reason".
            model_.claudeAutoConnect_->failed().insert(account.id());
            failureLines.push_back(account.displayName() + ": " + *failure);
        }
    }
    return anyConnected;
}

// Unpauses Claude usage, clears the removed-everything state and marks setup done; publishing is
// enabled only when asked for and not already on.
void AccountActions::markConnected(bool switchesIPhoneOn) {
    model_.setClaudeUsagePaused(false);
    if (switchesIPhoneOn && !model_.iPhonePublisher().isEnabled()) {
        model_.iPhonePublisher().enable();
    }
    model_.setRemovedEverything(false);
    model_.writeSetting(settingKeys::setupDone.key, true);
}

void AccountActions::disconnectClaude(const ClaudeCodeSetup::Account& account) {
    if (model_.isRemoving()) {
        return;
    }
    // Declined first, so that automatic connection leaves the folder alone from now on.
    model_.claudeAutoConnect_->value().declined.insert(account.id());
    model_.claudeAutoConnect_->save();
    try {
        ClaudeCodeSetup::disconnect(account.directory, model_.commandEnvironment());
    } catch (const std::exception& error) {
        // The failure is shown with its prefix, and the model is still refreshed.
        model_.setFailure(std::string(modelTexts::restoreFailedPrefix) + error.what());
    }
    model_.refresh();
}

bool AccountActions::addClaudeFolder(const std::filesystem::path& folder) {
    if (model_.isRemoving()) {
        return false;
    }
    // folderToAdd sets the model's failure itself when it returns nothing.
    const std::optional<std::string> added = folderToAdd(
        folder, ClaudeCodeSetup::isClaudeFolder(folder, model_.home()), modelTexts::notAClaudeFolder);
    if (!added) {
        return false;
    }
    const std::string& canonical = *added;
    auto directories = model_.claudeManualDirectories();
    // Deduplicated by the resolved path text, so adding the same folder twice keeps one entry.
    if (std::find(directories.begin(), directories.end(), canonical) == directories.end()) {
        directories.push_back(canonical);
        model_.setClaudeManualDirectories(std::move(directories));
    }
    // Rediscovery makes the new folder appear. When no account resolves to the same path, nothing
    // is connected but the call still returns true.
    model_.setAccounts(ClaudeCodeSetup::discoverAccounts(model_.claudeManualDirectories(), model_.home(),
                                                         model_.commandEnvironment()));
    const auto& accounts = model_.accounts();
    const auto account =
        std::find_if(accounts.begin(), accounts.end(), [&](const ClaudeCodeSetup::Account& a) {
            return resolvedPath(a.directory) == canonical;
        });
    if (account != accounts.end()) {
        connectAdded(*account);
    }
    model_.refresh();
    return true;
}

void AccountActions::connectAdded(ClaudeCodeSetup::Account chosen) {
    // Adding a folder by hand overrides an earlier decline of it.
    model_.claudeAutoConnect_->value().declined.erase(chosen.id());
    model_.claudeAutoConnect_->save();
    try {
        ClaudeCodeSetup::connect(chosen.directory, chosen.commandKey(), model_.commandEnvironment());
        // Passes false, so iPhone publishing is left as it is.
        markConnected(false);
    } catch (const std::exception& error) {
        model_.setFailure(std::string(modelTexts::connectFolderFailedPrefix) + error.what());
    }
}

std::optional<std::string> AccountActions::folderToAdd(const std::filesystem::path& folder, bool isOfKind,
                                                       std::string_view notOfKindText) {
    if (!isOfKind) {
        model_.setFailure(std::string(notOfKindText));
        return std::nullopt;
    }
    std::string canonical = resolvedPath(folder);
    // The resolved path is stored in settings; a path that is not UTF-8 is refused here with
    // folderPathNotUtf8.
    if (!isValidUtf8(canonical)) {
        model_.setFailure(std::string(modelTexts::folderPathNotUtf8));
        return std::nullopt;
    }
    return canonical;
}

// Codex

CodexAccounts::Selection AccountActions::storedCodexSelection(const SettingsStore& settings) {
    const auto data = settingKeys::codexAccounts.read(settings);
    // A missing setting and undecodable JSON both give the default selection.
    if (!data) {
        return {};
    }
    try {
        return CodexAccounts::Selection::fromJson(parseJson(*data));
    } catch (const JsonCodingError&) {
        return {};
    }
}

void AccountActions::saveCodexAccounts() {
    try {
        // On JsonCodingError nothing is written.
        model_.writeSettingData(settingKeys::codexAccounts.key, dumpJson(model_.codexSelection().toJson()));
    } catch (const JsonCodingError&) {
        // A folder path that is not UTF-8 cannot be encoded; the stored value stays as it was.
    }
}

// Order: selection set, saved, checks on, removed-everything cleared, refresh, then an immediate
// poll.
void AccountActions::takeCodexSelection(CodexAccounts::Selection selection) {
    model_.setCodexSelection(std::move(selection));
    saveCodexAccounts();
    model_.setCodexEnabled(true);
    model_.setRemovedEverything(false);
    model_.refresh();
    model_.requestCodexPoll();
}

void AccountActions::connectCodex() {
    if (model_.isRemoving()) {
        return;
    }
    model_.setFailure(std::nullopt);
    const std::vector<CodexAccounts::Account> accounts = model_.codexAccounts();
    // With no accounts nothing changes beyond the cleared failure.
    if (accounts.empty()) {
        return;
    }
    model_.raiseCodexConnectionRevision();
    CodexAccounts::Selection selection = model_.codexSelection();
    // Every known account is taken out of the excluded set, so all of them are polled.
    for (const CodexAccounts::Account& account : accounts) {
        selection.excluded.erase(account.id());
    }
    takeCodexSelection(std::move(selection));
}

bool AccountActions::addCodexFolder(const std::filesystem::path& folder) {
    if (model_.isRemoving()) {
        return false;
    }
    const std::optional<std::string> added =
        folderToAdd(folder, CodexAccounts::isCodexFolder(folder), modelTexts::notACodexFolder);
    if (!added) {
        return false;
    }
    model_.raiseCodexConnectionRevision();
    CodexAccounts::Selection selection = model_.codexSelection();
    if (!model_.codexEnabled()) {
        // With Codex checks off, each current account whose id differs from the resolved path is
        // excluded, so turning checks on this way leaves those accounts unpolled.
        selectOnly(selection, model_.codexAccounts(), *added);
    }
    // addManualDirectory gets the folder as picked, not the resolved path.
    CodexAccounts::addManualDirectory(selection, folder);
    takeCodexSelection(std::move(selection));
    return true;
}

void AccountActions::setCodexAccount(const CodexAccounts::Account& account, bool selected) {
    if (model_.isRemoving()) {
        return;
    }
    model_.raiseCodexConnectionRevision();
    CodexAccounts::Selection selection = model_.codexSelection();
    if (selected) {
        // E.g. with checks off and accounts A, B and C, selecting B excludes A and C, then the
        // next line un-excludes B.
        if (!model_.codexEnabled()) {
            selectOnly(selection, model_.codexAccounts(), account.id());
        }
        selection.excluded.erase(account.id());
        model_.setCodexSelection(std::move(selection));
        model_.setCodexEnabled(true);
        model_.setRemovedEverything(false);
    } else {
        // Deselecting removes the account's received entry and status but leaves checks on, even
        // when no account remains selected.
        selection.excluded.insert(account.id());
        model_.setCodexSelection(std::move(selection));
        // Its card goes at the next reload.
        model_.removeReceivedCodexEntry(account.key);
        model_.removeCodexAccountStatus(account.id());
    }
    // Saved in both branches; a poll is requested only after selecting.
    saveCodexAccounts();
    model_.refresh();
    if (selected) {
        model_.requestCodexPoll();
    }
}

} // namespace brimlow
