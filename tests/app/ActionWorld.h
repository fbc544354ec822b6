#pragma once

#include "app/HelperModel.h"
#include "app/MemoryLoginItem.h"
#include "connectors/ClaudeCodeFixtures.h"
#include "connectors/ClaudeCodeSetup.h"
#include "phone/AwaitTask.h"
#include "phone/CloudPublisher.h"
#include "phone/MemoryCloudDatabase.h"
#include "phone/PhoneLinkPublisher.h"
#include "phone/keys/MemoryPhoneKeyStore.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "platform/secrets/MemorySecretItemStore.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace brimlow::testing {

// A model in a temporary home whose user actions reach real folders and real settings.json files,
// publishers that write to one in-memory cloud database (faults scripted by the test) and a login
// item in memory.
struct ActionWorld {
    ActionWorld() { qtApplication(); }

    // Builds the model; settings the test wants read at construction go into `defaults` before.
    HelperModel& build() {
        HelperModel::Options options;
        options.usesSystemServices = systemServices;
        options.standardDefaults = &standard;
        options.secrets = &secrets;
        options.clock = &clock;
        options.cloud = std::make_unique<CloudPublisher>(
            &defaults, true, CloudPublisher::defaultLoadKey(secrets),
            CloudPublisher::defaultSave(database, standard),
            CloudPublisher::defaultRemove(secrets, database, standard), clock);
        options.phone = std::make_unique<PhoneLinkPublisher>(
            phoneKeys, &standard, true, [this] { return CloudPublisher::macIdentifier(standard); },
            PhoneLinkPublisher::cloudOperations(database), clock);
        options.findCodex = [] { return std::optional<std::filesystem::path>(); };
        model = std::make_unique<HelperModel>(
            defaults, home.path(), commandEnvironment(installedBrimlow, runnable),
            std::map<std::string, std::string>{}, loginItem, std::move(options));
        return *model;
    }

    // A Claude Code folder ".claude-<name>" in the home folder, with the ".claude.json" that marks it.
    std::filesystem::path claudeFolder(const std::string& name) {
        const std::filesystem::path folder = home.path() / (".claude-" + name);
        writeText(folder / ".claude.json", "{}");
        return folder;
    }

    // A Codex folder with an "auth.json".
    std::filesystem::path codexFolder(const std::filesystem::path& folder) {
        writeText(folder / "auth.json", "{}");
        return folder;
    }

    std::vector<ClaudeCodeSetup::Account> discoverClaude() const {
        return ClaudeCodeSetup::discoverAccounts(model->claudeManualDirectories(), home.path(),
                                                 commandEnvironment(installedBrimlow, runnable));
    }

    ClaudeCodeSetup::Account claudeAccount(const std::filesystem::path& folder) const {
        for (const auto& account : discoverClaude()) {
            if (account.directory == folder) {
                return account;
            }
        }
        throw std::runtime_error("no Claude Code account for " + folder.string());
    }

    // The statusLine command in the folder's settings.json, or "" when there is none.
    static std::string statusLineCommand(const std::filesystem::path& folder) {
        return ClaudeCodeSetup::statusLineCommandText(ClaudeCodeSetup::readSettings(folder));
    }

    // The stored value of a setting kept as JSON data.
    std::optional<nlohmann::json> storedJson(const std::string& key) const {
        const auto data = defaults.dataValue(key);
        if (!data) {
            return std::nullopt;
        }
        return nlohmann::json::parse(*data, nullptr, false);
    }

    TemporaryHome home;
    // The executables the command environment may install; the default is the installed copy.
    std::set<std::string> runnable{installedBrimlow};
    // True: the model runs as the application does (its loops wait on the manual clock, so they stay
    // quiet) and its refresh reads the login item.
    bool systemServices = false;
    MemorySettingsStore defaults;
    MemorySettingsStore standard;
    MemorySecretItemStore secrets;
    MemoryPhoneKeyStore phoneKeys;
    std::shared_ptr<MemoryCloudDatabase> database = std::make_shared<MemoryCloudDatabase>();
    ManualClock clock{1'800'000'000};
    MemoryLoginItem loginItem;
    std::unique_ptr<HelperModel> model;
};

} // namespace brimlow::testing
