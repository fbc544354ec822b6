/*
 * Encodes a snapshot and, when the bytes exceed plaintextLimit, shrinks a copy in two stages:
 * every usage history is clipped to the span before its record's reading, then whole histories are
 * dropped in candidateOrder until a running size estimate fits. latestReadings picks, for each
 * account, the entry whose history is kept longest, and droppableHistories turns that into the
 * ordered list the dropping loop walks. Every encoding goes through the caller's encoder, whose
 * errors pass through.
 */
#include "phone/format/SnapshotSizeBound.h"

#include "limits/JsonCoding.h"
#include "limits/RecentUsageSample.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace brimlow::LimitsCloud {

namespace {

// Changes the copy in place. A history left with no samples is removed rather than kept as an
// empty list.
void clipHistories(Snapshot& snapshot) {
    for (auto& [identifier, mac] : snapshot.macs) {
        for (auto& record : mac.limits) {
            if (!record.recentUsageHistory) {
                continue;
            }
            std::vector<RecentUsageSample> kept;
            for (const auto& sample : *record.recentUsageHistory) {
                // Example: a reading at 100000 keeps samples from 77800 through 100000; samples
                // stamped after the reading are dropped too.
                if (sample.updatedAt >= record.updatedAt - clippedHistorySpan &&
                    sample.updatedAt <= record.updatedAt) {
                    kept.push_back(sample);
                }
            }
            if (kept.empty()) {
                record.recentUsageHistory.reset();
            } else {
                record.recentUsageHistory = std::move(kept);
            }
        }
    }
}

// For every account with a history, the key of the entry that holds its newest reading.
std::map<std::string, std::string> latestReadings(const Snapshot& snapshot) {
    std::vector<std::string> order;
    for (const auto& [identifier, mac] : snapshot.macs) {
        order.push_back(identifier);
    }
    std::sort(order.begin(), order.end(),
              [&](const std::string& a, const std::string& b) { return newerFirst(a, b, snapshot.macs); });

    struct Reading {
        std::string mac;
        double updatedAt;
    };
    std::map<std::string, Reading> latest;
    for (const auto& identifier : order) {
        for (const auto& record : snapshot.macs.at(identifier).limits) {
            if (!record.recentUsageHistory) {
                continue;
            }
            const auto [found, inserted] =
                latest.try_emplace(record.id(), Reading{identifier, record.updatedAt});
            // Only a strictly newer reading replaces the first one found, so on equal updatedAt
            // the entry earliest in newerFirst order wins: of two entries sent at 200 and 100, the
            // one sent at 200.
            if (!inserted && record.updatedAt > found->second.updatedAt) {
                found->second = Reading{identifier, record.updatedAt};
            }
        }
    }
    std::map<std::string, std::string> owners;
    for (const auto& [account, reading] : latest) {
        owners.emplace(account, reading.mac);
    }
    return owners;
}

std::vector<Candidate> droppableHistories(const Snapshot& snapshot) {
    // Every record with a history has its account in owners, so the at below finds it.
    const auto owners = latestReadings(snapshot);
    std::vector<Candidate> candidates;
    for (const auto& [identifier, mac] : snapshot.macs) {
        for (std::size_t index = 0; index < mac.limits.size(); ++index) {
            const auto& record = mac.limits[index];
            if (record.recentUsageHistory) {
                // latest marks the history held by the entry with the account's newest reading;
                // the sort puts these last, so they are dropped only after all others.
                candidates.push_back({identifier, index, owners.at(record.id()) == identifier, mac.sentAt});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(), candidateOrder);
    return candidates;
}

} // namespace

std::string compactJson(const nlohmann::json& value) {
    return dumpJson(value);
}

bool newerFirst(const std::string& a, const std::string& b,
                const std::map<std::string, Snapshot::Mac>& macs) {
    // map::at throws std::out_of_range for a key that is not in macs.
    const double sentA = macs.at(a).sentAt;
    const double sentB = macs.at(b).sentAt;
    if (sentA != sentB) {
        return sentA > sentB;
    }
    // UTF-8 byte order is the order of Unicode scalar values.
    return a < b;
}

bool candidateOrder(const Candidate& a, const Candidate& b) {
    // Tuples compare member by member; false sorts before true, so not-latest candidates come
    // first, then the smaller sentAt.
    return std::tie(a.latest, a.sentAt, a.mac, a.index) < std::tie(b.latest, b.sentAt, b.mac, b.index);
}

std::string encodeFitting(const Snapshot& snapshot, const JsonEncoder& encode) {
    std::string whole = encode(snapshot.toJson());
    if (whole.size() <= plaintextLimit) {
        return whole;
    }

    Snapshot reduced = snapshot;
    clipHistories(reduced);
    // Encoded in full again because clipping can change many records at once.
    std::string clipped = encode(reduced.toJson());
    if (clipped.size() <= plaintextLimit) {
        return clipped;
    }

    // Dropping a history shortens the document by the difference of its record's two encodings, so
    // the size is estimated from those instead of encoding the whole document again.
    auto estimate = static_cast<long long>(clipped.size());
    // The estimate is checked before each drop, so no further history is dropped once it fits.
    for (const auto& candidate : droppableHistories(reduced)) {
        if (estimate <= static_cast<long long>(plaintextLimit)) {
            break;
        }
        const auto entry = reduced.macs.find(candidate.mac);
        if (entry == reduced.macs.end() || candidate.index >= entry->second.limits.size()) {
            continue;
        }
        auto& record = entry->second.limits[candidate.index];
        // The size difference comes from encoding the record alone with and without its history;
        // the history is then removed from the reduced snapshot itself so the final encoding
        // reflects it.
        const auto withHistory = encode(record.toJson(DateEpoch::since1970)).size();
        auto bare = record;
        bare.recentUsageHistory.reset();
        const auto withoutHistory = encode(bare.toJson(DateEpoch::since1970)).size();
        estimate -= static_cast<long long>(withHistory) - static_cast<long long>(withoutHistory);
        record.recentUsageHistory.reset();
    }
    // Returned without checking its size against plaintextLimit.
    return encode(reduced.toJson());
}

} // namespace brimlow::LimitsCloud
