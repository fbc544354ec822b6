/*
 * Tables of raw plan identifiers against display names for the two providers. claudeTierName
 * ignores letter case and finds the multiplier inside a longer identifier, preferring 20배 when
 * both 5x and 20x appear. It gives nothing when no known tier is present. codexPlanName accepts
 * only exact lower-case identifiers, and several identifiers share one name.
 */
#include "limits/PlanNames.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(PlanNamesTest, ClaudeTierNames) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"default_claude_max_20x", "Max 20배"},
        {"DEFAULT_CLAUDE_MAX_20X", "Max 20배"},
        {"default_claude_max_5x", "Max 5배"},
        {"max_5x_and_max_20x", "Max 20배"},
        {"claude_pro", "Pro"},
        {"Claude_Pro_monthly", "Pro"},
        {"claude_max", std::nullopt},
        {"max_10x", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [tier, name] : cases) {
        // On failure the message shows the identifier that failed.
        EXPECT_EQ(claudeTierName(tier), name) << tier.value_or("(none)");
    }
}

TEST(PlanNamesTest, CodexPlanNamesMatchExactly) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"free", "Free"},
        {"go", "Go"},
        {"plus", "Plus"},
        {"pro", "Pro"},
        {"prolite", "Pro Lite"},
        {"promax", "Pro Max"},
        {"team", "Team"},
        {"business", "Business"},
        {"self_serve_business_prolite", "Business"},
        {"self_serve_business_usage_based", "Business"},
        {"enterprise", "Enterprise"},
        {"ent26", "Enterprise"},
        {"enterprise_cbp_automation", "Enterprise"},
        {"enterprise_cbp_usage_based", "Enterprise"},
        {"edu", "Edu"},
        {"edu_plus", "Edu Plus"},
        {"edu_pro", "Edu Pro"},
        {"Pro", std::nullopt},
        {"pro ", std::nullopt},
        {"", std::nullopt},
        {"unknown", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [type, name] : cases) {
        // "Pro" and "pro " both fail, so codexPlanName neither folds case nor trims.
        EXPECT_EQ(codexPlanName(type), name) << type.value_or("(none)");
    }
}

} // namespace
} // namespace brimlow
