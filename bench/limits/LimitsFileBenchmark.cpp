// How long the limits folder takes to read (every reload of the app) and to store into (every status
// update of Claude Code, under the folder lock).
#include "limits/LimitsFile.h"
#include "limits/LimitsMemory.h"
#include "support/TemporaryHome.h"

#include <benchmark/benchmark.h>

namespace brimlow {
namespace {

constexpr double now = 1'700'000'000;

LimitsFile::Windows reading(double used) {
    return {{"five_hour", LimitsFile::Window{used, 1'700'003'600}},
            {"seven_day", LimitsFile::Window{used / 2, 1'700'300'000}}};
}

void loadDirectoryOf50Accounts(benchmark::State& state) {
    const testing::TemporaryFolder folder;
    std::set<std::string> allowed;
    for (int index = 0; index < 50; ++index) {
        const std::string provider = index % 2 ? "codex" : "claude";
        const std::string account = "account" + std::to_string(index);
        LimitsFile::storeMerged(provider, account, reading(index), std::nullopt, false, 0, now,
                                folder.path());
        allowed.insert(provider + "-" + account);
    }
    // The app keeps its memory from reload to reload.
    LimitsMemory memory;
    for (auto _ : state) {
        auto limits = LimitsFile::loadDirectory(memory, now + 1, folder.path(), allowed);
        benchmark::DoNotOptimize(limits);
    }
}
BENCHMARK(loadDirectoryOf50Accounts)->Unit(benchmark::kMicrosecond);

void storeMergedUnchangedReading(benchmark::State& state) {
    const testing::TemporaryFolder folder;
    LimitsFile::storeMerged("claude", "default", reading(40), std::nullopt, true, 300, now, folder.path());
    for (auto _ : state) {
        const bool written = LimitsFile::storeMerged("claude", "default", reading(40), std::nullopt, true,
                                                     300, now + 10, folder.path());
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(storeMergedUnchangedReading)->Unit(benchmark::kMicrosecond);

void storeMergedChangedReading(benchmark::State& state) {
    const testing::TemporaryFolder folder;
    double used = 10;
    for (auto _ : state) {
        // A percentage that keeps rising within the running window is always written.
        used += 1e-6;
        const bool written = LimitsFile::storeMerged("claude", "default", reading(used), std::nullopt, true,
                                                     300, now, folder.path());
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(storeMergedChangedReading)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace brimlow

BENCHMARK_MAIN();
