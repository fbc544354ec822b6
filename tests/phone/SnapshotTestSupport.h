/*
 * Builders and a fixture for the phone snapshot tests. limitsRecord and usageSample fill in one
 * record or sample with fixed window values, and paddedHistory strings samples one second apart.
 * fromHex turns hex text into raw bytes, and snapshotVectors loads the known-answer JSON once and
 * shares it with every caller in the process.
 */
#pragma once

#include "limits/RecentUsageSample.h"
#include "limits/SubscriptionLimits.h"
#include "platform/AtomicFile.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::testing {

inline SubscriptionLimits limitsRecord(SubscriptionLimits::Provider provider, std::string account,
                                       double updatedAt, double used = 25) {
    SubscriptionLimits record;
    record.provider = provider;
    record.account = std::move(account);
    record.updatedAt = updatedAt;
    // The window's second value is updatedAt plus 3600.5, so an updatedAt of 100 gives 3700.5.
    record.fiveHour = SubscriptionLimits::Window{used, updatedAt + 3600.5};
    return record;
}

inline RecentUsageSample usageSample(double updatedAt, std::string planTier = {}) {
    RecentUsageSample sample;
    sample.updatedAt = updatedAt;
    sample.fiveHour = SubscriptionLimits::Window{10, std::nullopt};
    // An empty planTier leaves sample.planTier untouched instead of setting it to an empty string.
    if (!planTier.empty()) {
        sample.planTier = std::move(planTier);
    }
    return sample;
}

// `count` samples at and just before `latest`, each padded by a plan tier of `padding` characters,
// so that a history of a chosen size survives clipping.
inline std::vector<RecentUsageSample> paddedHistory(double latest, int count, std::size_t padding) {
    std::vector<RecentUsageSample> samples;
    // Counting down keeps the samples oldest first: latest 100 and count 3 give updatedAt 98, 99
    // and 100, and a count of 0 or less gives an empty vector.
    for (int i = count - 1; i >= 0; --i) {
        samples.push_back(usageSample(latest - i, std::string(padding, 'p')));
    }
    return samples;
}

inline std::string fromHex(std::string_view hex) {
    std::string bytes;
    // Each pair of digits becomes one byte; a trailing odd digit is dropped because the loop needs
    // two characters left.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Known answers written by make_snapshot_vectors.py.
inline const nlohmann::json& snapshotVectors() {
    // The lambda runs only on the first successful call; a throw leaves the static unset, so a
    // later call reads the file again.
    static const nlohmann::json vectors = [] {
        const auto text = readWholeFile(BRIMLOW_PHONE_TEST_DATA "/snapshot-vectors.json");
        if (!text) {
            throw std::runtime_error("snapshot-vectors.json is missing");
        }
        return nlohmann::json::parse(*text);
    }();
    return vectors;
}

} // namespace brimlow::testing
