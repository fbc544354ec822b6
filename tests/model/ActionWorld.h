#pragma once

#include "connectors/ClaudeCodeFixtures.h"
#include "connectors/ClaudeCodeSetup.h"
#include "model/AppTestSupport.h"
#include "phone/AwaitTask.h"
#include "phone/CloudPublisher.h"
#include "phone/MemoryCloudDatabase.h"
#include "phone/PhoneLinkPublisher.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace brimlow::testing {

// The model fixture with user actions that reach real folders and real settings.json files,
// publishers that write to one in-memory cloud database (faults scripted by the test) and the command
// environment of an installed copy.
struct ActionWorld : ModelFixture {
    // Builds the model; settings the test wants read at construction go into `defaults` before.
    HelperModel& build() {
        HelperModel::Options options = optionsWithoutPublishers();
        options.usesSystemServices = systemServices;
        options.cloud = std::make_unique<CloudPublisher>(
            &defaults, true, CloudPublisher::defaultLoadKey(secrets),
            CloudPublisher::defaultSave(database, standard),
            CloudPublisher::defaultRemove(secrets, database, standard), clock);
        options.phone = std::make_unique<PhoneLinkPublisher>(
            phoneKeys, &standard, true, [this] { return CloudPublisher::computerIdentifier(standard); },
            PhoneLinkPublisher::cloudOperations(database), clock);
        environment = commandEnvironment(installedBrimlow, runnable);
        model = makeModel(std::move(options));
        return *model;
    }

    // A Claude Code folder ".claude-<name>" in the home folder, with the ".claude.json" that marks it.
    std::filesystem::path claudeFolder(const std::string& name) const {
        return ModelFixture::claudeFolder(".claude-" + name, false);
    }

    // A Codex folder with an "auth.json".
    std::filesystem::path codexFolder(const std::filesystem::path& folder) const {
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

    // The executables the command environment may install; the default is the installed copy.
    std::set<std::string> runnable{installedBrimlow};
    // True: the model runs as the application does (its loops wait on the manual clock, so they stay
    // quiet) and its refresh reads the login item.
    bool systemServices = false;
    std::shared_ptr<MemoryCloudDatabase> database = std::make_shared<MemoryCloudDatabase>();
    std::unique_ptr<HelperModel> model;
};

} // namespace brimlow::testing
