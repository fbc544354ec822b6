/*
 * Maintains per-account lists of usage samples from the last 24 hours. normalizeSamples filters,
 * sorts and removes duplicates. mergeSampleHistories unites the lists of several sources and folds
 * each 5-minute bucket into one sample that carries the reset flags. RecentUsageHistory::record
 * first normalises every stored list, then feeds each incoming record through recordSample, which
 * appends its reading and attaches the account's samples to the record. The history is saved to
 * the settings as JSON with dates counted from 2001.
 */
#include "limits/RecentUsageHistory.h"

#include "platform/SettingsKeys.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace brimlow {

namespace {

// Both ends are inclusive: with now = 100000, times 13600 through 100060 pass; a time that is not
// a number fails both comparisons.
bool withinRecordingRange(double updatedAt, double now) {
    return updatedAt >= now - recentUsageHistoryAge && updatedAt <= now + recentUsageFutureTolerance;
}

void keepNewest(std::vector<RecentUsageSample>& samples) {
    // Relies on ascending order, so the tail is the newest; for example, 305 samples lose their
    // first 5.
    if (samples.size() > recentUsageSampleLimit) {
        samples.erase(samples.begin(), samples.end() - static_cast<std::ptrdiff_t>(recentUsageSampleLimit));
    }
}

// In ascending order of time, equal times in their order; kept histories are sorted already, which
// costs one pass to see.
void sortByTime(std::vector<RecentUsageSample>& samples) {
    const auto earlier = [](const RecentUsageSample& a, const RecentUsageSample& b) {
        return a.updatedAt < b.updatedAt;
    };
    // The stable sort keeps equal times in input order, which is what lets the following unique
    // keep the first of them.
    if (!std::is_sorted(samples.begin(), samples.end(), earlier)) {
        std::stable_sort(samples.begin(), samples.end(), earlier);
    }
}

} // namespace

std::vector<RecentUsageSample> normalizeSamples(const std::vector<RecentUsageSample>& samples, double now,
                                                bool trim) {
    std::vector<RecentUsageSample> kept;
    kept.reserve(samples.size());
    for (const auto& sample : samples) {
        if (sample.isUsable() && withinRecordingRange(sample.updatedAt, now)) {
            kept.push_back(sample);
        }
    }
    sortByTime(kept);
    // std::unique only drops adjacent equal times, so it must run after sorting; it keeps the
    // first of each run.
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const RecentUsageSample& a, const RecentUsageSample& b) {
                               return a.updatedAt == b.updatedAt;
                           }),
               kept.end());
    // Merging passes false so that bucket folding happens before the cap.
    if (trim) {
        keepNewest(kept);
    }
    return kept;
}

std::vector<RecentUsageSample>
mergeSampleHistories(const std::vector<std::optional<std::vector<RecentUsageSample>>>& histories,
                     double now) {
    // The first sample at each point in time, usable or not, in the order of the lists. A time that is
    // not a number matches nothing, and the normalisation drops such samples anyway.
    std::vector<RecentUsageSample> united;
    // Copying lists in order and then stable-sorting puts the earlier list's sample first at equal
    // times, which is how the earlier list wins.
    for (const auto& history : histories) {
        if (history) {
            std::copy_if(history->begin(), history->end(), std::back_inserter(united),
                         [](const RecentUsageSample& sample) { return !std::isnan(sample.updatedAt); });
        }
    }
    sortByTime(united);
    united.erase(std::unique(united.begin(), united.end(),
                             [](const RecentUsageSample& a, const RecentUsageSample& b) {
                                 return a.updatedAt == b.updatedAt;
                             }),
                 united.end());
    std::vector<RecentUsageSample> merged;
    for (auto& current : normalizeSamples(united, now, false)) {
        // A sample in a new bucket starts a new entry; a later sample in the same bucket replaces
        // the entry but inherits its reset flags.
        if (merged.empty() || !inSameBucket(merged.back().updatedAt, current.updatedAt)) {
            merged.push_back(std::move(current));
            continue;
        }
        const RecentUsageSample& previous = merged.back();
        const bool tierChanged = previous.planTier != current.planTier;
        // merged.back() is the sample already folded for this bucket, so the flags accumulate
        // across the whole bucket, and a tier change marks both windows.
        current.fiveHourReset = current.fiveHourReset || previous.fiveHourReset || tierChanged ||
                                windowDidReset(previous.fiveHour, current.fiveHour);
        current.sevenDayReset = current.sevenDayReset || previous.sevenDayReset || tierChanged ||
                                windowDidReset(previous.sevenDay, current.sevenDay);
        merged.back() = std::move(current);
    }
    // The cap applies to the folded list, so it counts buckets rather than raw samples.
    keepNewest(merged);
    return merged;
}

std::set<std::string> RecentUsageHistory::recordingKeys(const std::vector<SubscriptionLimits>& limits,
                                                        const std::set<std::string>& connectedClaudeKeys,
                                                        bool codexEnabled) {
    std::set<std::string> keys;
    for (const auto& record : limits) {
        // Any provider other than Codex is checked against the connected Claude keys.
        const bool mayRecord = record.provider == SubscriptionLimits::Provider::codex
                                   ? codexEnabled
                                   : connectedClaudeKeys.contains("claude-" + record.account);
        if (mayRecord) {
            keys.insert(record.id());
        }
    }
    return keys;
}

std::vector<SubscriptionLimits>
RecentUsageHistory::record(std::vector<SubscriptionLimits> limits,
                           const std::optional<std::set<std::string>>& recordingKeys, double now) {
    // Pruning to now comes first so that recordSample compares against current samples; erase
    // returns the next iterator, and an emptied account is removed.
    for (auto it = accounts.begin(); it != accounts.end();) {
        it->second = normalizeSamples(it->second, now, true);
        it = it->second.empty() ? accounts.erase(it) : std::next(it);
    }
    // Records are handled in order, so a later record with the same id sees the sample the earlier
    // one added.
    for (auto& record : limits) {
        record = recordSample(std::move(record), recordingKeys, now);
    }
    return limits;
}

SubscriptionLimits RecentUsageHistory::recordSample(SubscriptionLimits limits,
                                                    const std::optional<std::set<std::string>>& recordingKeys,
                                                    double now) {
    const std::string key = limits.id();
    // Looks up the account again when it is called, so the attached samples include the one just
    // added; an empty list gives an absent history.
    auto withSamples = [&](SubscriptionLimits record) {
        const auto found = accounts.find(key);
        if (found == accounts.end() || found->second.empty()) {
            record.recentUsageHistory.reset();
        } else {
            record.recentUsageHistory = found->second;
        }
        return record;
    };

    RecentUsageSample sample{limits.updatedAt, limits.fiveHour, limits.sevenDay,
                             limits.planTier,  false,           false};
    const auto found = accounts.find(key);
    const bool hasSamples = found != accounts.end() && !found->second.empty();
    // `!(a > b)` also rejects a reading at the same time as the last sample, so repeated reads of
    // one reading add nothing.
    if ((recordingKeys && !recordingKeys->contains(key)) || !sample.isUsable() ||
        !withinRecordingRange(sample.updatedAt, now) ||
        (hasSamples && !(sample.updatedAt > found->second.back().updatedAt))) {
        return withSamples(std::move(limits));
    }

    // The entry is created only after every check has passed, so a rejected reading never leaves
    // an empty account.
    auto& samples = accounts[key];
    if (!samples.empty()) {
        const RecentUsageSample& previous = samples.back();
        // A plan-tier change marks both windows as reset; otherwise windowDidReset judges each
        // window against the previous sample.
        if (previous.planTier != sample.planTier) {
            sample.fiveHourReset = true;
            sample.sevenDayReset = true;
        } else {
            sample.fiveHourReset = windowDidReset(previous.fiveHour, sample.fiveHour);
            sample.sevenDayReset = windowDidReset(previous.sevenDay, sample.sevenDay);
        }
        // A reading in the same bucket replaces the last sample but keeps its reset flags, so a
        // reset is not lost within the bucket.
        if (inSameBucket(previous.updatedAt, sample.updatedAt)) {
            sample.fiveHourReset = sample.fiveHourReset || previous.fiveHourReset;
            sample.sevenDayReset = sample.sevenDayReset || previous.sevenDayReset;
            samples.pop_back();
        }
    }
    samples.push_back(std::move(sample));
    keepNewest(samples);
    return withSamples(std::move(limits));
}

void RecentUsageHistory::save(SettingsStore& settings) const {
    // An empty history removes the setting instead of writing an empty object.
    if (accounts.empty()) {
        settings.removeValue(settingKeys::recentUsageHistory.key);
        return;
    }
    std::string encoded;
    try {
        // Encoding finishes before setData, so a failure returns with the stored value unchanged.
        encoded = dumpJson(toJson(DateEpoch::since2001));
    } catch (const JsonCodingError&) {
        // A number that is not finite, or text that is not valid UTF-8, cannot be written as JSON.
        return;
    }
    settings.setData(settingKeys::recentUsageHistory.key, encoded);
}

RecentUsageHistory RecentUsageHistory::load(const SettingsStore& settings) {
    const auto data = settingKeys::recentUsageHistory.read(settings);
    if (!data) {
        return {};
    }
    try {
        // Only JsonCodingError falls back to an empty history; other exceptions propagate.
        return fromJson(parseJson(*data), DateEpoch::since2001);
    } catch (const JsonCodingError&) {
        return {};
    }
}

nlohmann::json RecentUsageHistory::toJson(DateEpoch epoch) const {
    nlohmann::json encodedAccounts = nlohmann::json::object();
    for (const auto& [key, samples] : accounts) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& sample : samples) {
            list.push_back(sample.toJson(epoch));
        }
        encodedAccounts[key] = std::move(list);
    }
    return nlohmann::json{{"accounts", std::move(encodedAccounts)}};
}

// Decoded samples are not normalised here; record does that on its next call. An empty array still
// creates an empty entry for its key.
RecentUsageHistory RecentUsageHistory::fromJson(const nlohmann::json& json, DateEpoch epoch) {
    const auto& encodedAccounts = requiredMember(json, "accounts");
    if (!encodedAccounts.is_object()) {
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, "\"accounts\" is not an object");
    }
    RecentUsageHistory history;
    for (const auto& [key, list] : encodedAccounts.items()) {
        if (!list.is_array()) {
            throw JsonCodingError(JsonCodingError::Failure::invalidValue, "samples are not an array");
        }
        auto& samples = history.accounts[key];
        for (const auto& sample : list) {
            samples.push_back(RecentUsageSample::fromJson(sample, epoch));
        }
    }
    return history;
}

} // namespace brimlow
