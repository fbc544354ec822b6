#pragma once

#include "app/AppTestSupport.h"
#include "limits/LimitsFile.h"

#include <fstream>

namespace brimlow::testing {

// A model over a temporary home that holds real Claude Code and Codex folders and limits files, so
// the window's own refresh finds them: ".claude" and ".claude-work" (both connected by the model),
// ".codex" and ".codex-review", a codex executable, and a limits file for each account.
struct SettingsScene : ModelFixture {
    explicit SettingsScene(bool withAccounts = true) {
        if (withAccounts)
            makeAccounts();
    }

    static void write(const std::filesystem::path& file, const std::string& contents) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << contents;
    }

    void makeAccounts() {
        const auto root = home.path();
        write(root / ".claude.json", "{}");
        std::filesystem::create_directories(root / ".claude");
        write(root / ".claude-work" / ".claude.json", "{}");
        write(root / ".codex" / "auth.json", "{}");
        write(root / ".codex-review" / "auth.json", "{}");
        write(root / "bin" / "codex", "#!/bin/sh\n");
        storeLimits("claude", "default", 31, 12);
        storeLimits("claude", "work", 67, 40);
        storeLimits("codex", "default", 18, 5);
        storeLimits("codex", "review", 92, 71);
    }

    void storeLimits(const std::string& provider, const std::string& account, double weekly,
                     double fiveHour) {
        const double now = clock.now();
        LimitsFile::Windows windows{{"seven_day", {weekly, std::int64_t(now) + 3 * 86400}},
                                    {"five_hour", {fiveHour, std::int64_t(now) + 7200}}};
        LimitsFile::storeMerged(provider, account, windows, std::nullopt, false, 0, now,
                                home.path() / ".brimlow" / "limits");
    }

    HelperModel::Options sceneOptions() {
        HelperModel::Options options = this->options();
        const std::filesystem::path codex = home.path() / "bin" / "codex";
        options.findCodex = [codex] {
            return std::filesystem::exists(codex) ? std::optional<std::filesystem::path>(codex)
                                                  : std::nullopt;
        };
        return options;
    }

    // The model, with every found Claude Code folder connected.
    std::unique_ptr<HelperModel> makeSceneModel() {
        auto model = makeModel(sceneOptions());
        model->connectClaude();
        model->setFailure(std::nullopt);
        return model;
    }
};

} // namespace brimlow::testing
