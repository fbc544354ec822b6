#pragma once

#include "connectors/ClaudeCodeFixtures.h"
#include "desktop/MemoryLoginItem.h"
#include "limits/LimitsFile.h"
#include "model/HelperModel.h"
#include "phone/CloudPublisher.h"
#include "phone/PhoneLinkPublisher.h"
#include "phone/keys/MemoryPhoneKeyStore.h"
#include "platform/SettingsKeys.h"
#include "platform/qt/ManualClock.h"
#include "platform/qt/ReadyTask.h"
#include "platform/secrets/MemorySecretItemStore.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"

#include <QObject>

#include <filesystem>
#include <map>
#include <memory>

namespace brimlow::testing {

// Settings in memory that count the writes of each key.
class CountingSettingsStore final : public SettingsStore {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override { return store_.value(key); }
    void setValue(const std::string& key, const nlohmann::json& value) override {
        ++writes[key];
        store_.setValue(key, value);
    }
    void removeValue(const std::string& key) override {
        ++writes[key];
        store_.removeValue(key);
    }

    std::map<std::string, int> writes;

private:
    MemorySettingsStore store_;
};

// Counts the emissions of one signal while it lives.
class SignalCounter {
public:
    template <typename Sender, typename Signal> SignalCounter(Sender* sender, Signal signal) {
        connection_ = QObject::connect(sender, signal, [this] { ++count; });
    }
    ~SignalCounter() { QObject::disconnect(connection_); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count = 0;

private:
    QMetaObject::Connection connection_;
};

// The executable that the model's Claude Code setup installs and treats as usable.
inline const std::string modelExecutable = "/usr/bin/brimlow";

// A model in a temporary home with in-memory settings and secrets, publishers that cannot publish, a
// manual clock and no codex unless a test gives one.
struct ModelFixture {
    ModelFixture() { qtApplication(); }

    // Options on the fixture's stores and clock, without system services or codex; the publishers are
    // the caller's to give.
    HelperModel::Options optionsWithoutPublishers() {
        HelperModel::Options options;
        options.usesSystemServices = false;
        options.standardDefaults = &standard;
        options.secrets = &secrets;
        options.clock = &clock;
        options.findCodex = [] { return std::optional<std::filesystem::path>(); };
        return options;
    }

    HelperModel::Options options() {
        HelperModel::Options options = optionsWithoutPublishers();
        options.cloud = std::make_unique<CloudPublisher>(
            &defaults, false, [] { return SymmetricKey::random(); }, CloudPublisher::Save{},
            [] { return readyTask(); }, clock);
        options.phone = std::make_unique<PhoneLinkPublisher>(
            phoneKeys, &standard, false, [] { return std::string("mac"); }, PhoneLinkPublisher::Operations{},
            clock);
        return options;
    }

    std::unique_ptr<HelperModel> makeModel(HelperModel::Options options) {
        return std::make_unique<HelperModel>(defaults, home.path(), environment,
                                             std::map<std::string, std::string>{}, loginItem,
                                             std::move(options));
    }
    std::unique_ptr<HelperModel> makeModel() { return makeModel(options()); }

    // A model as the application runs it: loops, watcher and listener.
    std::unique_ptr<HelperModel> makeRunningModel() {
        auto running = options();
        running.usesSystemServices = true;
        return makeModel(std::move(running));
    }

    // Ends a model and lets its loops see that it is gone; gives how many waits are still pending.
    std::size_t endModel(std::unique_ptr<HelperModel>& model) {
        model.reset();
        drainEventLoop();
        clock.advance(301);
        drainEventLoop();
        return clock.sleeperCount();
    }

    static ClaudeCodeSetup::CommandEnvironment usableEnvironment() {
        ClaudeCodeSetup::CommandEnvironment environment;
        environment.executable = modelExecutable;
        environment.rejectDevelopmentLocations = false;
        environment.isExecutable = [](const std::string& path) { return path == modelExecutable; };
        return environment;
    }

    std::filesystem::path limitsFolder() const { return home.path() / ".brimlow" / "limits"; }

    // Stores a reading of both windows for the account as the status line or a Codex poll would.
    void writeLimits(const std::string& provider, const std::string& account, double fiveHourUsed,
                     double sevenDayUsed, std::optional<std::string> planTier = std::nullopt) const {
        const LimitsFile::Windows windows{{"five_hour", {fiveHourUsed, 4102444800}},
                                          {"seven_day", {sevenDayUsed, 4102444800}}};
        LimitsFile::storeMerged(provider, account, windows, planTier, false, 0, clock.now(), limitsFolder());
    }

    // A Claude Code folder in the home folder, with its ".claude.json" and, when `connected`, the
    // model's status-line command.
    std::filesystem::path claudeFolder(const std::string& name, bool connected,
                                       const std::string& claudeJson = "{}") const {
        const auto folder = home.path() / name;
        std::filesystem::create_directories(folder);
        writeText(name == ".claude" ? home.path() / ".claude.json" : folder / ".claude.json", claudeJson);
        if (connected) {
            writeSettingsJSON(folder, statusLineSettings(
                                          ClaudeCodeSetup::statuslineCommand(modelExecutable, std::nullopt)));
        }
        return folder;
    }

    // A Codex folder in the home folder.
    std::filesystem::path codexFolder(const std::string& name) const {
        const auto folder = home.path() / name;
        writeText(folder / "auth.json", "{}");
        return std::filesystem::canonical(folder);
    }

    void storeAutoConnect(bool enabled) {
        defaults.setData(settingKeys::claudeAutoConnect.key,
                         ClaudeCodeSetup::AutoConnect{enabled, {}}.toJson().dump());
    }

    TemporaryHome home;
    CountingSettingsStore defaults;
    MemorySettingsStore standard;
    MemorySecretItemStore secrets;
    MemoryPhoneKeyStore phoneKeys;
    ManualClock clock;
    MemoryLoginItem loginItem;
    ClaudeCodeSetup::CommandEnvironment environment = usableEnvironment();
};

} // namespace brimlow::testing
