#pragma once

#include "limits/JsonCoding.h"
#include "limits/RecentUsageSample.h"
#include "limits/SubscriptionLimits.h"

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brimlow {

class SettingsStore;

// How far back samples are kept, how far ahead of now they may lie, and how many an account keeps.
inline constexpr double recentUsageHistoryAge = 86400;
inline constexpr double recentUsageFutureTolerance = 60;
inline constexpr std::size_t recentUsageSampleLimit = 300;

// The usable samples of the last 24 hours (up to 60 seconds ahead of now), in ascending order of time,
// the first of several samples at one point in time only; with `trim`, only the newest 300.
std::vector<RecentUsageSample> normalizeSamples(const std::vector<RecentUsageSample>& samples, double now,
                                                bool trim);

// One list out of the lists of several sources (the earlier list wins at an equal point in time), in
// ascending order of time, at most one sample per 5-minute bucket with the reset flags of the samples it
// replaced, and at most the newest 300. Absent lists are skipped.
std::vector<RecentUsageSample>
mergeSampleHistories(const std::vector<std::optional<std::vector<RecentUsageSample>>>& histories, double now);

// The readings of the last 24 hours of every account, kept so that the cards can show recent
// consumption.
struct RecentUsageHistory {
    // Account key ("claude-default", "codex-work") to that account's samples, in ascending order of time,
    // no two at one point in time, at most 300; an account without samples has no entry.
    std::map<std::string, std::vector<RecentUsageSample>> accounts;

    // The account keys of the records that may record: a Codex account when Codex checks are on, a Claude
    // account when "claude-" + its account is among the connected ones.
    static std::set<std::string> recordingKeys(const std::vector<SubscriptionLimits>& limits,
                                               const std::set<std::string>& connectedClaudeKeys,
                                               bool codexEnabled);

    // Drops samples that fell out of the 24 hours (and accounts left without any), then records every
    // record in order. Without recording keys every account records. Gives the records, in the same order,
    // each with its account's samples.
    std::vector<SubscriptionLimits> record(std::vector<SubscriptionLimits> limits,
                                           const std::optional<std::set<std::string>>& recordingKeys,
                                           double now);

    // Adds one reading to its account's samples, unless the account may not record, the reading is not
    // usable, lies outside the 24 hours or is not later than the last sample. A reading in the same
    // 5-minute bucket as the last sample takes its place. Gives the record with its account's samples
    // (absent when there are none).
    SubscriptionLimits recordSample(SubscriptionLimits limits,
                                    const std::optional<std::set<std::string>>& recordingKeys, double now);

    // The setting "recentUsageHistory": the history as compact JSON data (dates counted from 2001), or no
    // value when the history is empty. A history that cannot be encoded leaves the stored value as it was.
    // Throws what the store throws when it cannot write.
    void save(SettingsStore& settings) const;
    // The stored history; no value or a value that does not decode completely gives an empty history.
    static RecentUsageHistory load(const SettingsStore& settings);

    // JSON {"accounts": {key: [sample, ...]}}. Encoding throws JsonCodingError on a non-finite number;
    // decoding throws it on any missing key or wrong type.
    nlohmann::json toJson(DateEpoch epoch) const;
    static RecentUsageHistory fromJson(const nlohmann::json& json, DateEpoch epoch);

    bool operator==(const RecentUsageHistory&) const = default;
};

} // namespace brimlow
