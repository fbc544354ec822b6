#pragma once

#include "app/HelperModel.h"
#include "app/MemoryLoginItem.h"
#include "phone/CloudPublisher.h"
#include "phone/PhoneLinkPublisher.h"
#include "phone/keys/MemoryPhoneKeyStore.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "platform/qt/ReadyTask.h"
#include "platform/secrets/MemorySecretItemStore.h"
#include "support/TemporaryHome.h"

#include <QApplication>
#include <filesystem>
#include <memory>

namespace brimlow::testing {

// The widget application of a test binary (the font and style the popover is drawn with); made once and
// never destroyed: at exit Qt's own globals (input devices) may already be gone.
inline QApplication& widgetApplication() {
    static int argc = 1;
    static char name[] = "brimlow-widget-tests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    return *application;
}

// A model for the popover in a temporary home: in-memory settings and secrets, publishers that cannot
// publish, a manual clock and no system services. Accounts and limits are set on it directly.
struct MenuModelFixture {
    MenuModelFixture() {
        widgetApplication();
        HelperModel::Options options;
        options.usesSystemServices = false;
        options.standardDefaults = &standard;
        options.secrets = &secrets;
        options.clock = &clock;
        options.cloud = std::make_unique<CloudPublisher>(
            &defaults, false, [] { return SymmetricKey::random(); }, CloudPublisher::Save{},
            [] { return readyTask(); }, clock);
        options.phone = std::make_unique<PhoneLinkPublisher>(
            phoneKeys, &standard, false, [] { return std::string("mac"); }, PhoneLinkPublisher::Operations{},
            clock);
        options.findCodex = [] { return std::optional<std::filesystem::path>(); };
        ClaudeCodeSetup::CommandEnvironment environment;
        environment.executable = "/usr/bin/brimlow";
        environment.rejectDevelopmentLocations = false;
        environment.isExecutable = [](const std::string&) { return true; };
        model = std::make_unique<HelperModel>(defaults, home.path(), environment,
                                              std::map<std::string, std::string>{}, loginItem,
                                              std::move(options));
    }

    // Shows the given records: a registered Claude Code folder or a selected Codex folder per account.
    void show(const std::vector<SubscriptionLimits>& records) {
        std::vector<ClaudeCodeSetup::Account> claude;
        std::vector<CodexAccounts::Account> codex;
        for (const SubscriptionLimits& limits : records) {
            if (limits.provider == SubscriptionLimits::Provider::claude) {
                const std::string folder =
                    limits.account == "default" ? ".claude" : ".claude-" + limits.account;
                claude.push_back({home.path() / folder, ClaudeCodeSetup::State::registered, false});
            } else {
                const std::string folder =
                    limits.account == "default" ? ".codex" : ".codex-" + limits.account;
                std::filesystem::create_directories(home.path() / folder);
                codex.emplace_back(home.path() / folder, home.path());
            }
        }
        model->setAccounts(std::move(claude));
        model->setCodexAccounts(std::move(codex));
        model->setLimits(records);
    }

    TemporaryHome home;
    MemorySettingsStore defaults;
    MemorySettingsStore standard;
    MemorySecretItemStore secrets;
    MemoryPhoneKeyStore phoneKeys;
    ManualClock clock;
    MemoryLoginItem loginItem;
    std::unique_ptr<HelperModel> model;
};

} // namespace brimlow::testing
