/*
 * Checks UsageDisplay, the choice between showing the remaining share and the used share: its
 * texts, titles and raw values, and how the stored setting selects it.
 */
#include "limits/UsageDisplay.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(UsageDisplayTest, TextClampsThePercentAndUsesTheUnitWord) {
    struct Case {
        UsageDisplay display;
        long long remainingPercent;
        const char* text;
    };
    // The remaining percent is clamped to 0 through 100, and used mode shows 100 minus that value:
    // 120 becomes 0% used and -5 becomes 100% used.
    const Case cases[] = {
        {UsageDisplay::remaining, 37, "37% 남음"},   {UsageDisplay::used, 37, "63% 사용"},
        {UsageDisplay::remaining, 120, "100% 남음"}, {UsageDisplay::used, 120, "0% 사용"},
        {UsageDisplay::remaining, -5, "0% 남음"},    {UsageDisplay::used, -5, "100% 사용"},
        {UsageDisplay::remaining, 0, "0% 남음"},     {UsageDisplay::used, 100, "0% 사용"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.display.text(c.remainingPercent), c.text) << c.remainingPercent;
    }
}

TEST(UsageDisplayTest, CasesTitlesAndRawValues) {
    // allCases lists remaining first, then used.
    ASSERT_EQ(UsageDisplay::allCases.size(), 2u);
    const UsageDisplay remaining = UsageDisplay::allCases[0];
    const UsageDisplay used = UsageDisplay::allCases[1];
    EXPECT_EQ(remaining, UsageDisplay::remaining);
    EXPECT_EQ(remaining.title(), "남은 양");
    EXPECT_EQ(used.title(), "사용량");
    EXPECT_EQ(remaining.unitWord(), "남음");
    EXPECT_EQ(used.unitWord(), "사용");
    EXPECT_EQ(remaining.rawValue(), "remaining");
    EXPECT_EQ(used.rawValue(), "used");
    EXPECT_EQ(UsageDisplay::fromRawValue("used"), UsageDisplay::used);
    EXPECT_EQ(UsageDisplay::fromRawValue("remaining"), UsageDisplay::remaining);
    EXPECT_EQ(UsageDisplay::fromRawValue("Used"), std::nullopt);
}

TEST(UsageDisplayTest, StoredModeIsUsedOnlyForTheExactText) {
    // Only the exact JSON string used selects used mode. Other casing, other strings, a number,
    // the same word stored through encodeData, or no value at all fall back to remaining.
    const std::pair<std::optional<nlohmann::json>, UsageDisplay> cases[] = {
        {nlohmann::json("used"), UsageDisplay::used},
        {nlohmann::json("Used"), UsageDisplay::remaining},
        {nlohmann::json("remaining"), UsageDisplay::remaining},
        {nlohmann::json(""), UsageDisplay::remaining},
        {nlohmann::json(1), UsageDisplay::remaining},
        {SettingsStore::encodeData("used"), UsageDisplay::remaining},
        {std::nullopt, UsageDisplay::remaining},
    };
    for (const auto& [value, expected] : cases) {
        // A fresh in-memory store for each case keeps values from carrying over between rows.
        MemorySettingsStore settings;
        if (value) {
            settings.setValue("usageDisplay", *value);
        }
        EXPECT_EQ(UsageDisplay::stored(settings), expected) << (value ? value->dump() : "none");
    }
}

} // namespace
} // namespace brimlow
