/*
 * Checks the rules of RecentUsageSample: when a sample is usable, when a window counts as reset
 * between two readings, how times fall into 300-second buckets, and how samples go to and from
 * JSON in either date epoch. Table-driven tests tag each failure with the case index or the
 * encoded text, so the failing row can be found. Encoding and decoding are tested together, so a
 * change to key names or to the epoch shift on one side shows up as a round-trip mismatch.
 */
#include "limits/RecentUsageSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brimlow {
namespace {

using Window = SubscriptionLimits::Window;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

TEST(RecentUsageSampleTest, Usability) {
    // A sample is usable only when it has at least one window, every used percentage lies from 0
    // to 100 (negative zero passes; 100.5 and -1 fail), every number is finite and the update time
    // is finite. One bad window rejects the whole sample, even when the other window is valid.
    const std::pair<RecentUsageSample, bool> cases[] = {
        {{.updatedAt = 10, .fiveHour = Window{0, 100}}, true},
        {{.updatedAt = 10, .sevenDay = Window{100, std::nullopt}}, true},
        {{.updatedAt = 10, .fiveHour = Window{-0.0, 100}}, true},
        {{.updatedAt = 10}, false},
        {{.updatedAt = 10, .fiveHour = Window{100.5, 100}}, false},
        {{.updatedAt = 10, .fiveHour = Window{-1, 100}}, false},
        {{.updatedAt = 10, .fiveHour = Window{notANumber, 100}}, false},
        {{.updatedAt = 10, .fiveHour = Window{50, infinity}}, false},
        {{.updatedAt = 10, .fiveHour = Window{50, notANumber}}, false},
        {{.updatedAt = 10, .fiveHour = Window{50, 100}, .sevenDay = Window{101, 100}}, false},
        {{.updatedAt = infinity, .fiveHour = Window{50, 100}}, false},
        {{.updatedAt = notANumber, .fiveHour = Window{50, 100}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].first.isUsable(), cases[i].second) << "case " << i;
    }
}

TEST(RecentUsageSampleTest, WindowDidReset) {
    // Each row is the previous window, the current window and the expected result. Appearing or
    // vanishing counts as a reset, as does a drop in used percentage (40 to 39.9). A reset time
    // that moves by exactly 3600 seconds (1000 to 4600) does not count, but 3601 does, in either
    // direction. Gaining or losing a reset time also counts.
    const std::tuple<std::optional<Window>, std::optional<Window>, bool> cases[] = {
        {std::nullopt, std::nullopt, false},
        {Window{40, 1000}, std::nullopt, true},
        {std::nullopt, Window{40, 1000}, true},
        {Window{40, 1000}, Window{39.9, 1000}, true},
        {Window{40, 1000}, Window{40, 1000}, false},
        {Window{40, 1000}, Window{45, 4600}, false},
        {Window{40, 4600}, Window{45, 1000}, false},
        {Window{40, 1000}, Window{45, 4601}, true},
        {Window{40, 4601}, Window{45, 1000}, true},
        {Window{40, 1000}, Window{45, std::nullopt}, true},
        {Window{40, std::nullopt}, Window{45, 1000}, true},
        {Window{40, std::nullopt}, Window{45, std::nullopt}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [previous, current, reset] = cases[i];
        EXPECT_EQ(windowDidReset(previous, current), reset) << "case " << i;
    }
}

TEST(RecentUsageSampleTest, BucketsAreAlignedToMultiplesOf300Seconds) {
    // k is an exact multiple of 300, so it starts a bucket: k and k+299 share one, k+300 opens the
    // next, and k-1 belongs to the one before.
    const double k = 5'666'667 * 300.0;
    EXPECT_TRUE(inSameBucket(k, k + 299));
    EXPECT_TRUE(inSameBucket(k + 0.5, k + 299.9));
    EXPECT_FALSE(inSameBucket(k + 299, k + 300));
    EXPECT_FALSE(inSameBucket(k - 1, k));
}

TEST(RecentUsageSampleTest, JsonRoundTripInBothEpochs) {
    const RecentUsageSample full{.updatedAt = 1'700'000'000.25,
                                 .fiveHour = Window{12.5, 1'700'003'600},
                                 .sevenDay = Window{40, std::nullopt},
                                 .planTier = "default_claude_max_5x",
                                 .fiveHourReset = true,
                                 .sevenDayReset = false};
    const RecentUsageSample bare{.updatedAt = 1'700'000'000, .sevenDay = Window{3, 1'700'500'000}};

    // The since2001 encoding subtracts 978,307,200 seconds from every date, here both the update
    // time and the window's reset time; flags and plan tier are written unchanged.
    const auto json2001 = full.toJson(DateEpoch::since2001);
    EXPECT_EQ(json2001["updatedAt"].get<double>(), 1'700'000'000.25 - 978'307'200);
    EXPECT_EQ(json2001["fiveHour"]["resetsAt"].get<double>(), 1'700'003'600.0 - 978'307'200);
    EXPECT_EQ(json2001["planTier"], "default_claude_max_5x");
    EXPECT_EQ(json2001["fiveHourReset"], true);
    EXPECT_EQ(json2001["sevenDayReset"], false);
    EXPECT_EQ(full.toJson(DateEpoch::since1970)["updatedAt"].get<double>(), 1'700'000'000.25);

    // Absent windows and plan tier are left out as keys rather than written as null.
    const auto bareJson = bare.toJson(DateEpoch::since1970);
    EXPECT_FALSE(bareJson.contains("fiveHour"));
    EXPECT_FALSE(bareJson.contains("planTier"));
    EXPECT_FALSE(bareJson["sevenDay"].is_null());

    // Dumping to text and parsing back must reproduce each sample exactly, fractional seconds
    // included, in both epochs.
    for (const auto epoch : {DateEpoch::since1970, DateEpoch::since2001}) {
        for (const auto& sample : {full, bare}) {
            const auto text = sample.toJson(epoch).dump();
            EXPECT_EQ(RecentUsageSample::fromJson(nlohmann::json::parse(text), epoch), sample) << text;
        }
    }
}

TEST(RecentUsageSampleTest, DecodingNeedsTheTimeAndBothFlags) {
    // This is the minimal valid input: the update time and both reset flags. A window may lack its
    // reset time.
    const auto valid = nlohmann::json::parse(
        R"({"updatedAt": 100, "fiveHour": {"usedPercentage": 5}, "fiveHourReset": false, "sevenDayReset": true})");
    EXPECT_EQ(
        RecentUsageSample::fromJson(valid, DateEpoch::since1970),
        (RecentUsageSample{.updatedAt = 100, .fiveHour = Window{5, std::nullopt}, .sevenDayReset = true}));

    // Explicit nulls for optional keys decode the same as absent keys.
    auto withNulls = valid;
    withNulls["planTier"] = nullptr;
    withNulls["sevenDay"] = nullptr;
    EXPECT_EQ(RecentUsageSample::fromJson(withNulls, DateEpoch::since1970),
              RecentUsageSample::fromJson(valid, DateEpoch::since1970));

    // A null value in this table means the key is removed rather than set. A missing required key,
    // a value of the wrong type, or a window without a used percentage each throw.
    const std::pair<const char*, nlohmann::json> broken[] = {
        {"updatedAt", nullptr},
        {"updatedAt", "100"},
        {"fiveHourReset", nullptr},
        {"fiveHourReset", 0},
        {"sevenDayReset", "true"},
        {"planTier", 3},
        {"fiveHour", 5},
        {"fiveHour", nlohmann::json::object()},
    };
    for (const auto& [key, value] : broken) {
        auto json = valid;
        if (value.is_null()) {
            json.erase(key);
        } else {
            json[key] = value;
        }
        EXPECT_THROW(RecentUsageSample::fromJson(json, DateEpoch::since1970), JsonCodingError) << json.dump();
    }
    EXPECT_THROW(RecentUsageSample::fromJson(nlohmann::json::array(), DateEpoch::since1970), JsonCodingError);
}

// Any infinite or NaN value, whether the update time, a used percentage or a reset time, makes
// encoding throw nonFiniteNumber.
TEST(RecentUsageSampleTest, EncodingFailsOnNonFiniteNumbers) {
    const RecentUsageSample samples[] = {
        {.updatedAt = infinity, .fiveHour = Window{5, std::nullopt}},
        {.updatedAt = 1, .fiveHour = Window{notANumber, std::nullopt}},
        {.updatedAt = 1, .sevenDay = Window{5, -infinity}},
    };
    for (const auto& sample : samples) {
        try {
            (void)sample.toJson(DateEpoch::since2001);
            ADD_FAILURE() << "encoded a non-finite number";
        } catch (const JsonCodingError& error) {
            EXPECT_EQ(error.failure(), JsonCodingError::Failure::nonFiniteNumber);
        }
    }
}

} // namespace
} // namespace brimlow
