/*
 * Measures sealing and opening one large snapshot, the cipher alone over the same number of bytes,
 * and sealing a snapshot grown past the size bound. The snapshot is built once and shared by every
 * benchmark through a static local. Each benchmark makes its random key outside the timed loop,
 * and the open benchmark seals once beforehand so that only opening is timed.
 */
#include "phone/format/SnapshotSealing.h"
#include "phone/format/SnapshotSizeBound.h"

#include "limits/RecentUsageSample.h"

#include <benchmark/benchmark.h>

namespace brimlow::LimitsCloud {
namespace {

// Several machines with several accounts, each with a full recent-usage history, grown until the
// document is just under the size bound.
Snapshot largeSnapshot() {
    constexpr double now = 1'700'000'000;
    Snapshot snapshot;
    // Machines are added until the serialized JSON reaches 40,000 bytes below plaintextLimit; each
    // check serializes the whole snapshot, so building grows costly and is done only once.
    for (int machine = 0; snapshot.toJson().dump().size() < plaintextLimit - 40'000; ++machine) {
        Snapshot::Mac mac{now - machine, {}};
        for (int account = 0; account < 4; ++account) {
            SubscriptionLimits record;
            record.provider =
                account % 2 ? SubscriptionLimits::Provider::codex : SubscriptionLimits::Provider::claude;
            record.account = "account-" + std::to_string(account);
            record.updatedAt = now - account;
            record.fiveHour = SubscriptionLimits::Window{42.5, now + 3600};
            record.sevenDay = SubscriptionLimits::Window{17.25, now + 86'400};
            record.planTier = "default_claude_max_5x";
            std::vector<RecentUsageSample> history;
            // Gives 74 samples five minutes apart, with the five-hour use falling 0.25 per sample,
            // from 40 down to 21.75.
            for (int i = 0; i < 74; ++i) {
                RecentUsageSample sample;
                sample.updatedAt = now - 300.0 * i;
                sample.fiveHour = SubscriptionLimits::Window{40.0 - i * 0.25, now + 3600};
                sample.sevenDay = SubscriptionLimits::Window{17.0, now + 86'400};
                sample.planTier = record.planTier;
                history.push_back(sample);
            }
            record.recentUsageHistory = std::move(history);
            mac.limits.push_back(std::move(record));
        }
        snapshot.macs["MAC-" + std::to_string(machine)] = std::move(mac);
    }
    return snapshot;
}

const Snapshot& snapshot() {
    static const Snapshot value = largeSnapshot();
    return value;
}

void sealLargeSnapshot(benchmark::State& state) {
    const auto key = SymmetricKey::random();
    // Called once untimed, so the first timed iteration does not pay for building the snapshot.
    snapshot();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto sealed = seal(snapshot(), key);
        size = sealed.size();
        benchmark::DoNotOptimize(sealed.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    // Bytes processed count the sealed output size, taken from the last iteration, not the
    // plaintext size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(sealLargeSnapshot)->Unit(benchmark::kMillisecond);

void openLargeSnapshot(benchmark::State& state) {
    const auto key = SymmetricKey::random();
    const auto sealed = seal(snapshot(), key);
    for (auto _ : state) {
        const auto opened = open(sealed, key);
        benchmark::DoNotOptimize(opened.macs.size());
    }
    state.counters["bytes"] = static_cast<double>(sealed.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sealed.size()));
}
BENCHMARK(openLargeSnapshot)->Unit(benchmark::kMillisecond);

// The cipher alone, without JSON, over the same amount of bytes.
void sealBytesOnly(benchmark::State& state) {
    const auto key = SymmetricKey::random();
    const std::string plaintext(plaintextLimit, 'x');
    for (auto _ : state) {
        // A fresh nonce is drawn on every call, so its cost is inside the timing.
        const auto sealed = sealBytes(plaintext, key, randomNonce());
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plaintext.size()));
}
BENCHMARK(sealBytesOnly)->Unit(benchmark::kMillisecond);

// A snapshot over the bound: clipping and dropping histories before sealing.
void sealOversizedSnapshot(benchmark::State& state) {
    const auto key = SymmetricKey::random();
    Snapshot oversized = snapshot();
    // A copy is iterated so that the added X- entries are not themselves visited; each machine
    // then appears twice, roughly doubling the document.
    auto copy = oversized.macs;
    for (auto& [identifier, mac] : copy) {
        oversized.macs["X-" + identifier] = mac;
    }
    for (auto _ : state) {
        const auto sealed = seal(oversized, key);
        benchmark::DoNotOptimize(sealed.data());
    }
}
BENCHMARK(sealOversizedSnapshot)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brimlow::LimitsCloud

BENCHMARK_MAIN();
