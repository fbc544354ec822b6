/*
 * Builds HelperModel instances for tests out of in-memory parts: ModelFixture owns the home
 * folder, both settings stores, the secrets, the phone keys, the clock and the login item, and
 * hands them to the model through Options or the constructor. Each call to options() builds a
 * fresh Options, so a test can change fields before passing it to makeModel, while makeModel()
 * without an argument uses it as is. FakeLoginItem keeps its switch in a public field and counts
 * how often it is read.
 */
#pragma once

#include "app/HelperModel.h"
#include "app/LoginItemService.h"
#include "phone/CloudPublisher.h"
#include "phone/PhoneLinkPublisher.h"
#include "phone/keys/MemoryPhoneKeyStore.h"
#include "platform/SettingsStore.h"
#include "platform/qt/ManualClock.h"
#include "platform/qt/ReadyTask.h"
#include "platform/secrets/MemorySecretItemStore.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"

#include <filesystem>
#include <memory>

namespace brimlow::testing {

// A login item that only remembers its switch.
class FakeLoginItem final : public LoginItemService {
public:
    bool isEnabled() const override {
        // The count is mutable so this const override can still record each read.
        ++reads;
        return enabled;
    }
    void setEnabled(bool value) override { enabled = value; }

    bool enabled = false;
    mutable int reads = 0;
};

// A model in a temporary home with in-memory settings and secrets, publishers that cannot publish, a
// manual clock and no codex unless a test gives one.
struct ModelFixture {
    ModelFixture() { qtApplication(); }

    HelperModel::Options options() {
        HelperModel::Options options;
        // Keeps the model off the desktop's real services.
        options.usesSystemServices = false;
        options.standardDefaults = &standard;
        options.secrets = &secrets;
        options.clock = &clock;
        // Each call to the key function makes a new random key, and the empty Save and the ready
        // task mean a publish neither stores anything nor waits.
        options.cloud = std::make_unique<CloudPublisher>(
            &defaults, false, [] { return SymmetricKey::random(); }, CloudPublisher::Save{},
            [] { return readyTask(); }, clock);
        options.phone = std::make_unique<PhoneLinkPublisher>(
            phoneKeys, &standard, false, [] { return std::string("mac"); }, PhoneLinkPublisher::Operations{},
            clock);
        // An empty path means no codex executable is found; the Codex poll tests replace this with
        // their own path.
        options.findCodex = [] { return std::optional<std::filesystem::path>(); };
        return options;
    }

    std::unique_ptr<HelperModel> makeModel(HelperModel::Options options) {
        // `defaults` is the store the model reads its own settings from and writes them to; tests
        // fill it before this call so the model starts with those values.
        return std::make_unique<HelperModel>(defaults, home.path(), commandEnvironment(),
                                             std::map<std::string, std::string>{}, loginItem,
                                             std::move(options));
    }
    std::unique_ptr<HelperModel> makeModel() { return makeModel(options()); }

    ClaudeCodeSetup::CommandEnvironment commandEnvironment() const {
        ClaudeCodeSetup::CommandEnvironment environment;
        environment.executable = "/usr/bin/brimlow";
        environment.rejectDevelopmentLocations = false;
        // Accepts every path, so setup checks pass without a real file at the executable's path.
        environment.isExecutable = [](const std::string&) { return true; };
        return environment;
    }

    TemporaryHome home;
    MemorySettingsStore defaults;
    MemorySettingsStore standard;
    MemorySecretItemStore secrets;
    MemoryPhoneKeyStore phoneKeys;
    ManualClock clock;
    FakeLoginItem loginItem;
};

} // namespace brimlow::testing
