/*
 * Covers the per-account history of readings that RecentUsageHistory keeps for 24 hours.
 * normalizeSamples filters and sorts a list. recordSample and record add one reading or a batch
 * while honouring an optional set of account keys. mergeSampleHistories combines several lists,
 * and save and load move the whole map through a SettingsStore. Samples fall into 5-minute
 * buckets. A later sample in the same bucket replaces the earlier one and keeps its reset flags.
 */
#include "limits/RecentUsageHistory.h"
#include "platform/SettingsStore.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace brimlow {
namespace {

using Window = SubscriptionLimits::Window;

// A moment at the start of a 5-minute bucket.
constexpr double now = 5'666'667 * 300.0;

// A sample with only a five-hour window, resetting an hour after now.
RecentUsageSample sample(double updatedAt, double used = 10,
                         std::optional<std::string> planTier = std::nullopt) {
    return {.updatedAt = updatedAt, .fiveHour = Window{used, now + 3600}, .planTier = std::move(planTier)};
}

// Shaped like sample(), so a recorded reading compares equal to sample() with the same time,
// percentage and tier.
SubscriptionLimits claude(double updatedAt, double used, std::optional<std::string> planTier = std::nullopt) {
    SubscriptionLimits limits;
    limits.provider = SubscriptionLimits::Provider::claude;
    limits.account = "default";
    limits.fiveHour = Window{used, now + 3600};
    limits.updatedAt = updatedAt;
    limits.planTier = std::move(planTier);
    return limits;
}

SubscriptionLimits account(SubscriptionLimits::Provider provider, std::string name) {
    SubscriptionLimits limits;
    limits.provider = provider;
    limits.account = std::move(name);
    return limits;
}

std::vector<double> times(const std::vector<RecentUsageSample>& samples) {
    std::vector<double> result;
    for (const auto& s : samples) {
        result.push_back(s.updatedAt);
    }
    return result;
}

// Makes count samples one second apart from now − 86,000, all inside the 24-hour range and none
// sharing a time.
std::vector<RecentUsageSample> distinctSamples(int count) {
    std::vector<RecentUsageSample> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(sample(now - 86'000 + i));
    }
    return samples;
}

TEST(RecentUsageHistoryTest, NormaliseKeepsTheRangeSortsAndDropsDuplicates) {
    auto unusable = sample(now - 10);
    unusable.fiveHour->usedPercentage = 100.5;
    // The range runs from exactly 24 hours before now to 60 s after it. So now − 86,400.001 and
    // now + 61 drop, as does the sample at 100.5% used.
    const auto normalized =
        normalizeSamples({sample(now + 60), sample(now - 86'400), sample(now - 86'400.001), sample(now + 61),
                          unusable, sample(now - 5, 1), sample(now - 5, 2), sample(now - 100)},
                         now, true);
    EXPECT_EQ(times(normalized), (std::vector<double>{now - 86'400, now - 100, now - 5, now + 60}));
    // Of two samples at one time the first in input order stays.
    EXPECT_EQ(normalized[2].fiveHour->usedPercentage, 1);

    // With false all 301 stay. With true only the newest 300 stay, so the one at now − 86,000
    // goes.
    EXPECT_EQ(normalizeSamples(distinctSamples(301), now, false).size(), 301u);
    const auto trimmed = normalizeSamples(distinctSamples(301), now, true);
    ASSERT_EQ(trimmed.size(), 300u);
    EXPECT_EQ(trimmed.front().updatedAt, now - 86'000 + 1);
}

TEST(RecentUsageHistoryTest, RecordingKeys) {
    const std::vector<SubscriptionLimits> limits = {
        account(SubscriptionLimits::Provider::claude, "default"),
        account(SubscriptionLimits::Provider::claude, "work"),
        account(SubscriptionLimits::Provider::codex, "default"),
    };
    // Keys read "provider-account". Claude accounts are included only when their key is listed.
    // Codex accounts follow the flag instead: left out when it is false even if listed, and added
    // when it is true.
    EXPECT_EQ(RecentUsageHistory::recordingKeys(limits, {"claude-work", "codex-default"}, false),
              (std::set<std::string>{"claude-work"}));
    EXPECT_EQ(RecentUsageHistory::recordingKeys(limits, {"claude-default"}, true),
              (std::set<std::string>{"claude-default", "codex-default"}));
    EXPECT_EQ(RecentUsageHistory::recordingKeys(limits, {}, false), std::set<std::string>{});
}

TEST(RecentUsageHistoryTest, RecordSampleBucketsAndFlags) {
    RecentUsageHistory history;
    // start, start + 60 and start + 180 share one bucket, and start + 300 opens the next.
    const double start = now - 3000; // a bucket boundary

    // The first reading is recorded without flags.
    auto shown = history.recordSample(claude(start, 10), std::nullopt, now);
    ASSERT_TRUE(shown.recentUsageHistory);
    EXPECT_EQ(*shown.recentUsageHistory, (std::vector<RecentUsageSample>{sample(start, 10)}));

    // The same time again records nothing, and the record still carries the stored list.
    shown = history.recordSample(claude(start, 50), std::nullopt, now);
    EXPECT_EQ(*shown.recentUsageHistory, (std::vector<RecentUsageSample>{sample(start, 10)}));

    // A lower percentage 1 minute later, same bucket: flagged as a reset and replaces the sample.
    history.recordSample(claude(start + 60, 5), std::nullopt, now);
    // 2 minutes later, still in the bucket: replaces it again and keeps the flag.
    shown = history.recordSample(claude(start + 180, 6), std::nullopt, now);
    // Three readings went into one bucket, so one sample remains: the latest, still carrying the
    // five-hour flag that the drop from 10 to 5 set.
    ASSERT_EQ(shown.recentUsageHistory->size(), 1u);
    EXPECT_EQ(shown.recentUsageHistory->back().updatedAt, start + 180);
    EXPECT_TRUE(shown.recentUsageHistory->back().fiveHourReset);
    EXPECT_FALSE(shown.recentUsageHistory->back().sevenDayReset);

    // The next bucket appends, with fresh flags.
    shown = history.recordSample(claude(start + 300, 7), std::nullopt, now);
    ASSERT_EQ(shown.recentUsageHistory->size(), 2u);
    EXPECT_FALSE(shown.recentUsageHistory->back().fiveHourReset);

    // A plan tier that appears sets both flags.
    shown = history.recordSample(claude(start + 600, 8, "default_claude_max_5x"), std::nullopt, now);
    // The tier goes from absent to present. This sets both flags even though start + 600 begins a
    // fresh bucket.
    EXPECT_TRUE(shown.recentUsageHistory->back().fiveHourReset);
    EXPECT_TRUE(shown.recentUsageHistory->back().sevenDayReset);
    ASSERT_EQ(history.accounts.size(), 1u);
    EXPECT_EQ(history.accounts.begin()->first, "claude-default");
    // The returned list is the stored list for "claude-default".
    EXPECT_EQ(*shown.recentUsageHistory, history.accounts["claude-default"]);
}

TEST(RecentUsageHistoryTest, RecordSampleSkipsWhatMayNotBeRecorded) {
    RecentUsageHistory history;
    history.recordSample(claude(now - 600, 10), std::nullopt, now);
    // A copy, to show that each skipped reading leaves the whole history unchanged.
    const auto before = history;

    auto unusable = claude(now - 60, 10);
    unusable.fiveHour->usedPercentage = -1;
    auto noWindow = claude(now - 60, 10);
    noWindow.fiveHour.reset();
    // Skipped in turn: an account outside the given key set, a used percentage below 0, a missing
    // five-hour window, a time 61 s ahead, and a time before the last stored sample. An absent key
    // set does not limit accounts.
    const std::pair<SubscriptionLimits, std::optional<std::set<std::string>>> skipped[] = {
        {claude(now - 60, 10), std::set<std::string>{"claude-work"}},
        {unusable, std::nullopt},
        {noWindow, std::nullopt},
        {claude(now + 61, 10), std::nullopt},
        {claude(now - 700, 10), std::nullopt}, // older than the last sample
    };
    for (const auto& [limits, keys] : skipped) {
        const auto shown = history.recordSample(limits, keys, now);
        EXPECT_EQ(history, before);
        // Even when nothing is recorded, the returned record carries the account's stored list.
        EXPECT_EQ(shown.recentUsageHistory, before.accounts.at("claude-default"));
    }

    // An account without samples shows no history.
    RecentUsageHistory empty;
    // With an empty key set and no stored samples, the record gets no history and no account entry
    // is created.
    EXPECT_EQ(empty.recordSample(claude(now - 60, 10), std::set<std::string>{}, now).recentUsageHistory,
              std::nullopt);
    EXPECT_TRUE(empty.accounts.empty());

    // 60 seconds ahead and exactly 24 hours old are both inside the range.
    EXPECT_TRUE(
        RecentUsageHistory{}.recordSample(claude(now + 60, 10), std::nullopt, now).recentUsageHistory);
    EXPECT_TRUE(
        RecentUsageHistory{}.recordSample(claude(now - 86'400, 10), std::nullopt, now).recentUsageHistory);
}

TEST(RecentUsageHistoryTest, RecordKeepsTheNewest300) {
    RecentUsageHistory history;
    for (int i = 0; i < 300; ++i) {
        history.accounts["claude-default"].push_back(sample(now - 86'000 + i));
    }
    // The new reading pushes out the oldest sample, so the list runs from now − 85,999 to now.
    const auto shown = history.recordSample(claude(now, 10), std::nullopt, now);
    ASSERT_EQ(shown.recentUsageHistory->size(), 300u);
    EXPECT_EQ(shown.recentUsageHistory->front().updatedAt, now - 86'000 + 1);
    EXPECT_EQ(shown.recentUsageHistory->back().updatedAt, now);
}

TEST(RecentUsageHistoryTest, RecordAgesOutAccountsAndKeepsTheOrderOfRecords) {
    RecentUsageHistory history;
    history.accounts["codex-old"] = {sample(now - 90'000), sample(now - 86'401)};
    history.accounts["claude-default"] = {sample(now - 90'000), sample(now - 600)};

    auto codex = claude(now, 30);
    codex.provider = SubscriptionLimits::Provider::codex;
    codex.account = "work";
    // Only claude-default is in the key set, so the Codex record passes through with no history
    // and gets no entry.
    const auto shown = history.record({codex, claude(now, 20)}, std::set<std::string>{"claude-default"}, now);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id(), "codex-work");
    EXPECT_EQ(shown[0].recentUsageHistory, std::nullopt);
    // now − 90,000 is older than 24 hours and drops, now − 600 stays, and the new reading follows
    // it.
    EXPECT_EQ(times(*shown[1].recentUsageHistory), (std::vector<double>{now - 600, now}));
    // codex-old held only samples older than 24 hours (now − 86,401 is one second out), so the
    // whole account goes.
    EXPECT_FALSE(history.accounts.contains("codex-old"));
    EXPECT_FALSE(history.accounts.contains("codex-work"));
}

TEST(RecentUsageHistoryTest, MergeTakesTheFirstListAtOneTimeAndMergesBuckets) {
    const double start = now - 3000;
    auto unusable = sample(start);
    unusable.fiveHour->usedPercentage = 200;
    auto flagged = sample(start + 600, 20);
    flagged.sevenDayReset = true;
    // Lists are taken in order and an absent list is skipped. At a time two lists share, the
    // earlier list's sample wins.
    const std::vector<std::optional<std::vector<RecentUsageSample>>> histories = {
        std::vector<RecentUsageSample>{sample(start + 900, 40), unusable, sample(start + 660, 30)},
        std::nullopt,
        std::vector<RecentUsageSample>{sample(start), sample(start + 900, 99), flagged,
                                       sample(start + 1200, 45)},
    };
    const auto merged = mergeSampleHistories(histories, now);

    // The unusable sample of the first list took start, so the second list's sample there is lost too.
    EXPECT_EQ(times(merged), (std::vector<double>{start + 660, start + 900, start + 1200}));
    // start + 600 and start + 660 share a bucket: the later stays with the earlier one's flag.
    EXPECT_EQ(merged[0].fiveHour->usedPercentage, 30);
    // The flag came from start + 600, which start + 660 replaced inside their bucket.
    EXPECT_TRUE(merged[0].sevenDayReset);
    EXPECT_FALSE(merged[0].fiveHourReset);
    // The first list wins at start + 900.
    EXPECT_EQ(merged[1].fiveHour->usedPercentage, 40);
    EXPECT_FALSE(merged[1].sevenDayReset);
}

TEST(RecentUsageHistoryTest, MergeFlagsChangesInsideABucket) {
    const double start = now - 3000;
    // A drop from 40 to 39 inside one bucket sets only the five-hour flag.
    const auto lower = mergeSampleHistories({std::vector{sample(start, 40), sample(start + 240, 39)}}, now);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_TRUE(lower[0].fiveHourReset);
    EXPECT_FALSE(lower[0].sevenDayReset);

    const auto tier =
        mergeSampleHistories({std::vector{sample(start, 40), sample(start + 240, 41, "pro")}}, now);
    // A tier appearing inside one bucket sets both flags even though the percentage rose.
    ASSERT_EQ(tier.size(), 1u);
    EXPECT_TRUE(tier[0].fiveHourReset);
    EXPECT_TRUE(tier[0].sevenDayReset);

    // Across buckets nothing is flagged.
    const auto apart =
        mergeSampleHistories({std::vector{sample(start + 299, 40), sample(start + 300, 1)}}, now);
    // start + 299 and start + 300 lie in different buckets, so both stay and the drop from 40 to 1
    // is not flagged.
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_FALSE(apart[1].fiveHourReset);

    // A list holding only an absent history merges to an empty list.
    EXPECT_EQ(mergeSampleHistories({std::nullopt}, now), std::vector<RecentUsageSample>{});
}

TEST(RecentUsageHistoryTest, SavesAsDataCountedFrom2001AndLoadsBack) {
    testing::TemporaryHome home;
    RecentUsageHistory history;
    // The half-second time checks that fractions survive the round trip.
    history.accounts["claude-default"] = {sample(now - 600, 10, "pro"), sample(now - 300.5, 12)};
    history.accounts["codex-work"] = {
        {.updatedAt = now, .sevenDay = Window{3, std::nullopt}, .sevenDayReset = true}};
    {
        FileSettingsStore settings;
        history.save(settings);
    }
    FileSettingsStore settings;
    const auto data = settings.dataValue("recentUsageHistory");
    ASSERT_TRUE(data);
    const auto stored = nlohmann::json::parse(*data);
    // Stored times count from 2001 instead of 1970, so each is 978,307,200 seconds smaller than in
    // memory.
    EXPECT_EQ(stored["accounts"]["codex-work"][0]["updatedAt"].get<double>(), now - 978'307'200);
    // The stored JSON is written on a single line.
    EXPECT_EQ(data->find('\n'), std::string::npos);
    EXPECT_EQ(RecentUsageHistory::load(settings), history);

    // Saving an empty history removes the stored value instead of writing an empty map.
    RecentUsageHistory{}.save(settings);
    EXPECT_EQ(settings.value("recentUsageHistory"), std::nullopt);
    EXPECT_EQ(RecentUsageHistory::load(settings), RecentUsageHistory{});
}

TEST(RecentUsageHistoryTest, MalformedStoredValuesLoadAsEmpty) {
    const std::string sampleText =
        R"({"updatedAt": 1, "fiveHour": {"usedPercentage": 5}, "fiveHourReset": false, )";
    // Each of these loads as an empty history. The cases are: text that is not JSON, a missing or
    // non-object accounts field, an account that is not a list, a sample missing a required field,
    // JSON stored as plain text rather than data, and a bare object.
    const nlohmann::json values[] = {
        SettingsStore::encodeData("{not json"),
        SettingsStore::encodeData("{}"),
        SettingsStore::encodeData(R"({"accounts": []})"),
        SettingsStore::encodeData(R"({"accounts": {"claude-default": {}}})"),
        // One sample lacks "fiveHourReset": the whole history is dropped.
        SettingsStore::encodeData(
            R"({"accounts": {"a": [)" + sampleText +
            R"("sevenDayReset": false}], "b": [{"updatedAt": 2, "sevenDayReset": false}]}})"),
        nlohmann::json(R"({"accounts": {}})"), // text, not data
        nlohmann::json::object(),
    };
    for (const auto& value : values) {
        MemorySettingsStore settings;
        settings.setValue("recentUsageHistory", value);
        EXPECT_EQ(RecentUsageHistory::load(settings), RecentUsageHistory{}) << value.dump();
    }

    MemorySettingsStore settings;
    // Both flags plus a five-hour window without a reset time are enough for a sample to load.
    settings.setData("recentUsageHistory",
                     R"({"accounts": {"a": [)" + sampleText + R"("sevenDayReset": true}]}})");
    const auto loaded = RecentUsageHistory::load(settings);
    ASSERT_EQ(loaded.accounts.at("a").size(), 1u);
    // Loading adds the 2001 offset back.
    EXPECT_EQ(loaded.accounts.at("a")[0].updatedAt, 1 + 978'307'200.0);
    EXPECT_TRUE(loaded.accounts.at("a")[0].sevenDayReset);
}

TEST(RecentUsageHistoryTest, SaveThatCannotEncodeLeavesTheStoredValue) {
    // A time that is not finite, and a plan tier that is not UTF-8, have no JSON form.
    for (const auto& unwritable :
         {sample(std::numeric_limits<double>::infinity()), sample(now, 10, "\xff")}) {
        // Each run starts with stored data, so a failed encode can be seen leaving it in place.
        MemorySettingsStore settings;
        settings.setData("recentUsageHistory", "kept");
        RecentUsageHistory history;
        history.accounts["claude-default"] = {unwritable};
        history.save(settings);
        EXPECT_EQ(settings.dataValue("recentUsageHistory"), "kept");
    }
}

} // namespace
} // namespace brimlow
