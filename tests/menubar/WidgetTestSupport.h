#pragma once

#include "model/AppTestSupport.h"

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

// Makes the widget application before a fixture's base can make a plain one.
struct WidgetApplicationFirst {
    WidgetApplicationFirst() { widgetApplication(); }
};

// The model fixture with its model made at once, for the popover: accounts and limits are set on the
// model directly.
struct MenuModelFixture : WidgetApplicationFirst, ModelFixture {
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

    std::unique_ptr<HelperModel> model = makeModel();
};

} // namespace brimlow::testing
