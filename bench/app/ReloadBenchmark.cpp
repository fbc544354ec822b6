// How long one limits reload of the model takes on the main thread with 50 accounts: 25 Claude Code
// and 25 Codex folders with their files on disk, the remembered limits and a day of history in use.
#include "model/AppTestSupport.h"

#include <benchmark/benchmark.h>

namespace brimlow {
namespace {

struct FiftyAccounts {
    FiftyAccounts() {
        for (int index = 0; index < 25; ++index) {
            const std::string name = "account" + std::to_string(index);
            fixture.claudeFolder(".claude-" + name, true);
            fixture.codexFolder(".codex-" + name);
        }
        fixture.codexFolder(".codex");
        // A day of readings every five minutes, so the history is full.
        fixture.clock.advance(-86400);
        for (int step = 0; step < 288; ++step) {
            for (int index = 0; index < 25; ++index) {
                const std::string name = "account" + std::to_string(index);
                fixture.writeLimits("claude", name, step % 100, (step / 3) % 100);
                fixture.writeLimits("codex", name, step % 100, (step / 3) % 100);
            }
            if (!model) {
                model = fixture.makeModel();
            }
            model->reloadLimits();
            fixture.clock.advance(300);
        }
    }

    testing::ModelFixture fixture;
    std::unique_ptr<HelperModel> model;
};

void reloadOf50AccountsUnchanged(benchmark::State& state) {
    FiftyAccounts accounts;
    for (auto _ : state) {
        accounts.model->reloadLimits();
    }
    state.counters["cards"] = static_cast<double>(accounts.model->limits().size());
}
BENCHMARK(reloadOf50AccountsUnchanged)->Unit(benchmark::kMillisecond);

// Every reload finds one new reading, as after a status-line update: one file, one more sample, and the
// memory and history saved.
void reloadOf50AccountsWithANewReading(benchmark::State& state) {
    FiftyAccounts accounts;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        accounts.fixture.clock.advance(300);
        accounts.fixture.writeLimits("claude", "account0", ++step % 100, 50);
        state.ResumeTiming();
        accounts.model->reloadLimits();
    }
}
BENCHMARK(reloadOf50AccountsWithANewReading)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brimlow

BENCHMARK_MAIN();
