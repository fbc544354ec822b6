#pragma once

#include "model/AppTestSupport.h"

namespace brimlow::testing {

// A model over a temporary home that holds real Claude Code and Codex folders and limits files, so
// the window's own refresh finds them: ".claude" and ".claude-work" (both connected by the model),
// ".codex" and ".codex-review", a codex executable, and a limits file for each account.
struct SettingsScene : ModelFixture {
    explicit SettingsScene(bool withAccounts = true) {
        if (withAccounts)
            makeAccounts();
    }

    void makeAccounts() {
        claudeFolder(".claude", false);
        claudeFolder(".claude-work", false);
        codexFolder(".codex");
        codexFolder(".codex-review");
        writeText(home.path() / "bin" / "codex", "#!/bin/sh\n");
        writeLimits("claude", "default", 12, 31);
        writeLimits("claude", "work", 40, 67);
        writeLimits("codex", "default", 5, 18);
        writeLimits("codex", "review", 71, 92);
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
