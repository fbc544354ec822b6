#include "phone/format/SnapshotSizeBound.h"

#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::LimitsCloud {
namespace {

using brimlow::testing::limitsRecord;
using brimlow::testing::paddedHistory;
using brimlow::testing::usageSample;
using Provider = SubscriptionLimits::Provider;

constexpr double T = 1'700'000'000;

std::size_t encodedSize(const Snapshot& snapshot) {
    return compactJson(snapshot.toJson()).size();
}

// One entry whose record's display name pads the document to exactly `size` bytes; its history holds
// one sample inside the clipping span and one before it.
Snapshot snapshotOfSize(std::size_t size) {
    Snapshot snapshot;
    auto record = limitsRecord(Provider::claude, "default", T);
    record.recentUsageHistory = std::vector{usageSample(T - 30'000), usageSample(T - 10)};
    record.displayName = "";
    snapshot.macs["M"] = Snapshot::Mac{T, {record}};
    snapshot.macs["M"].limits[0].displayName = std::string(size - encodedSize(snapshot), 'n');
    return snapshot;
}

TEST(SnapshotSizeBound, BoundaryOfTheWholeDocument) {
    const auto fitting = snapshotOfSize(plaintextLimit);
    ASSERT_EQ(encodedSize(fitting), plaintextLimit);
    EXPECT_EQ(encodeFitting(fitting, compactJson), compactJson(fitting.toJson()));

    const auto over = snapshotOfSize(plaintextLimit + 1);
    const auto reduced = decodeSnapshot(encodeFitting(over, compactJson));
    const auto& history = reduced.macs.at("M").limits[0].recentUsageHistory;
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1u); // clipped, and the clipping was enough
    EXPECT_EQ(history->at(0).updatedAt, T - 10);
}

TEST(SnapshotSizeBound, ClippingKeepsTheClosedSpanBeforeEachReading) {
    // A large history outside the span forces clipping; every entry is clipped, not just one.
    Snapshot snapshot;
    for (const char* mac : {"A", "B"}) {
        auto record = limitsRecord(Provider::codex, "work", T);
        auto samples = paddedHistory(T - 40'000, 400, 1000); // all far too old
        for (const double at : {T - 22'200.0, T - 22'200.5, T, T + 0.5, T - 100.0}) {
            samples.push_back(usageSample(at));
        }
        record.recentUsageHistory = samples;
        auto gone = limitsRecord(Provider::claude, "default", T);
        gone.recentUsageHistory = paddedHistory(T - 30'000, 200, 1000);
        auto bare = limitsRecord(Provider::claude, "bare", T);
        snapshot.macs[mac] = Snapshot::Mac{T, {record, gone, bare}};
    }
    ASSERT_GT(encodedSize(snapshot), plaintextLimit);

    const auto text = encodeFitting(snapshot, compactJson);
    const auto reduced = decodeSnapshot(text);
    for (const char* mac : {"A", "B"}) {
        const auto& limits = reduced.macs.at(mac).limits;
        ASSERT_TRUE(limits[0].recentUsageHistory);
        std::vector<double> kept;
        for (const auto& sample : *limits[0].recentUsageHistory) {
            kept.push_back(sample.updatedAt);
        }
        EXPECT_EQ(kept, (std::vector{T - 22'200.0, T, T - 100.0}));
        EXPECT_FALSE(limits[1].recentUsageHistory);
        EXPECT_FALSE(limits[2].recentUsageHistory);
    }
    // A history whose samples all went is left out of the JSON entirely.
    EXPECT_FALSE(nlohmann::json::parse(text)["macs"]["A"]["limits"][1].contains("recentUsageHistory"));
}

struct DropCase {
    const char* name;
    std::size_t historySize;            // bytes per history, chosen so that this many must go
    double claudeOnA;                   // updatedAt of claude-default on the older entry A
    double claudeOnB;                   // and on the newer entry B
    std::vector<std::string> survivors; // "mac/index" of the histories still present
};

// Entry A (sent earlier) and entry B (sent later) each hold claude-default and an account of their own.
// Histories go in this order: the non-latest claude-default reading, then the latest readings of the
// older entry by index, then those of the newer entry.
TEST(SnapshotSizeBound, DropsWholeHistoriesInOrder) {
    const std::vector<DropCase> cases = {
        {"one goes: the older claude reading", 250'000, T - 100, T, {"A/1", "B/0", "B/1"}},
        {"two go", 400'000, T - 100, T, {"B/0", "B/1"}},
        {"three go", 600'000, T - 100, T, {"B/1"}},
        {"newer reading on the older entry keeps it", 250'000, T, T - 100, {"A/0", "A/1", "B/1"}},
        {"equal readings: the later entry keeps it", 250'000, T, T, {"A/1", "B/0", "B/1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int samples = 100;
        const std::size_t padding = c.historySize / samples;
        auto withHistory = [&](SubscriptionLimits record) {
            record.recentUsageHistory = paddedHistory(record.updatedAt, samples, padding);
            return record;
        };
        Snapshot snapshot;
        snapshot.macs["A"] =
            Snapshot::Mac{T + 10,
                          {withHistory(limitsRecord(Provider::claude, "default", c.claudeOnA)),
                           withHistory(limitsRecord(Provider::codex, "a", T))}};
        snapshot.macs["B"] =
            Snapshot::Mac{T + 20,
                          {withHistory(limitsRecord(Provider::claude, "default", c.claudeOnB)),
                           withHistory(limitsRecord(Provider::codex, "b", T))}};

        int wholeEncodings = 0;
        int elementEncodings = 0;
        const auto counting = [&](const nlohmann::json& value) {
            ++(value.contains("macs") ? wholeEncodings : elementEncodings);
            return compactJson(value);
        };
        const auto text = encodeFitting(snapshot, counting);
        EXPECT_LE(text.size(), plaintextLimit);

        std::vector<std::string> survivors;
        const auto reduced = decodeSnapshot(text);
        for (const auto& [mac, entry] : reduced.macs) {
            for (std::size_t i = 0; i < entry.limits.size(); ++i) {
                if (entry.limits[i].recentUsageHistory) {
                    survivors.push_back(mac + "/" + std::to_string(i));
                }
            }
        }
        EXPECT_EQ(survivors, c.survivors);
        EXPECT_EQ(wholeEncodings, 3);
        EXPECT_EQ(elementEncodings, 2 * (4 - static_cast<int>(c.survivors.size())));
    }
}

TEST(SnapshotSizeBound, StillTooLargeWithoutHistoriesIsReturnedAnyway) {
    Snapshot snapshot;
    auto record = limitsRecord(Provider::claude, "default", T);
    record.displayName = std::string(plaintextLimit, 'n');
    record.recentUsageHistory = paddedHistory(T, 10, 100);
    snapshot.macs["M"] = Snapshot::Mac{T, {record}};

    const auto text = encodeFitting(snapshot, compactJson);
    EXPECT_GT(text.size(), plaintextLimit);
    EXPECT_FALSE(decodeSnapshot(text).macs.at("M").limits[0].recentUsageHistory);
}

TEST(SnapshotSizeBound, OrderOfEntriesAndCandidates) {
    std::map<std::string, Snapshot::Mac> macs{{"a", {5, {}}}, {"b", {5, {}}}, {"c", {9, {}}}, {"Z", {5, {}}}};
    EXPECT_TRUE(newerFirst("c", "a", macs));
    EXPECT_FALSE(newerFirst("a", "c", macs));
    EXPECT_TRUE(newerFirst("a", "b", macs));
    EXPECT_TRUE(newerFirst("Z", "a", macs)); // by Unicode scalar value: "Z" < "a"
    EXPECT_FALSE(newerFirst("a", "a", macs));

    // Each candidate comes before the next one.
    const std::vector<Candidate> ordered = {
        {"z", 9, false, 100}, {"a", 0, false, 200}, {"b", 0, false, 200}, {"b", 1, false, 200},
        {"a", 0, true, 50},   {"a", 1, true, 50},   {"a", 0, true, 60},
    };
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(candidateOrder(ordered[i], ordered[i + 1]));
        EXPECT_FALSE(candidateOrder(ordered[i + 1], ordered[i]));
    }
}

} // namespace
} // namespace brimlow::LimitsCloud
