/*
 * Maps the plan identifiers that providers report to display names. Claude tiers are matched by a
 * case-insensitive substring search in priority order. Codex plan types are matched by exact
 * lookup in a fixed table. Absent input or no match gives nothing.
 */
#include "limits/PlanNames.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace brimlow {

std::optional<std::string> claudeTierName(const std::optional<std::string>& tier) {
    if (!tier) {
        return std::nullopt;
    }
    // Tiers are ASCII identifiers, so lower-casing ASCII letters is enough; other bytes cannot match.
    std::string lower = *tier;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    // The larger plan wins when a tier names both.
    if (lower.find("max_20x") != std::string::npos) {
        return "Max 20배";
    }
    if (lower.find("max_5x") != std::string::npos) {
        return "Max 5배";
    }
    // This is checked last, so a tier that also names a max plan gets the max name.
    if (lower.find("claude_pro") != std::string::npos) {
        return "Pro";
    }
    return std::nullopt;
}

std::optional<std::string> codexPlanName(const std::optional<std::string>& planType) {
    // Several types share one display name; the search is linear and case-sensitive, so "Plus"
    // matches nothing.
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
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
    };
    if (!planType) {
        return std::nullopt;
    }
    for (const auto& [type, name] : names) {
        if (type == *planType) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

} // namespace brimlow
