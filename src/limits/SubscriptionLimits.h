#pragma once

#include "limits/JsonCoding.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

struct RecentUsageSample;

// How close a window is to its limit, in four ordered levels.
enum class BudgetStatus : std::uint8_t {
    plenty = 0,
    moreThanHalfUsed = 1,
    warning = 2,
    limitReached = 3,
};

// One account's usage limits as the whole application sees them.
struct SubscriptionLimits {
    enum class Provider { claude, codex };
    static constexpr std::array<Provider, 2> allProviders{Provider::claude, Provider::codex};

    // One limit window.
    struct Window {
        // Percent of the window's limit used, 0 to 100.
        double usedPercentage = 0;
        // When the window resets, seconds since 1970; absent when not reported.
        std::optional<double> resetsAt;

        // The level of this window; `warningRatio` is the used fraction from which it warns.
        BudgetStatus budgetStatus(double warningRatio) const noexcept;

        // JSON object with "usedPercentage" and, when present, "resetsAt". Encoding throws
        // JsonCodingError on a non-finite number; decoding throws it on a missing or mistyped key.
        nlohmann::json toJson(DateEpoch epoch) const;
        static Window fromJson(const nlohmann::json& json, DateEpoch epoch);

        bool operator==(const Window&) const = default;
    };

    Provider provider = Provider::claude;
    // The account's key within its provider.
    std::string account;
    std::optional<Window> fiveHour;
    std::optional<Window> sevenDay;
    // When the reading was stored, seconds since 1970.
    double updatedAt = 0;
    std::optional<std::string> planTier;
    // The user-given name; set by the model, never read from a limits file.
    std::optional<std::string> displayName;
    // The account's recent samples; set by the model, never read from a limits file.
    std::optional<std::vector<RecentUsageSample>> recentUsageHistory;

    // The account key: provider value, "-" and account ("claude-default").
    std::string id() const;

    // The weekly window when present, else the five-hour window.
    std::optional<Window> primaryWindow() const;
    // The five-hour window when the weekly one is present, else nothing.
    std::optional<Window> secondaryWindow() const;
    // "주간" when the weekly window is present, else "5시간".
    std::string_view primaryLabel() const;
    // True when the primary window has a reset time that is not later than `now`.
    bool primaryResetPassed(double now) const;
    // The card title: the provider name, then " · " and the user-given name or (when `showsAccount`)
    // the account.
    std::string title(bool showsAccount) const;

    // The record of a limits file's bytes, or nothing when they are not a valid limits file: version 1,
    // a known provider, and at least one valid "five_hour" or "seven_day" window.
    static std::optional<SubscriptionLimits> fromLimitsFileData(std::string_view bytes);
    // The same for a limits file already parsed as JSON.
    static std::optional<SubscriptionLimits> fromLimitsFileJson(const nlohmann::json& json);

    // JSON with the field names as keys and absent fields left out. Encoding throws JsonCodingError on
    // a non-finite number; decoding throws it when a required key is missing or a value is wrong.
    nlohmann::json toJson(DateEpoch epoch) const;
    static SubscriptionLimits fromJson(const nlohmann::json& json, DateEpoch epoch);

    bool operator==(const SubscriptionLimits& other) const;
};

// "claude" or "codex": the stored form of a provider.
std::string_view rawValue(SubscriptionLimits::Provider provider) noexcept;
std::optional<SubscriptionLimits::Provider> providerFromRawValue(std::string_view raw) noexcept;
// "Claude" or "Codex".
std::string_view displayName(SubscriptionLimits::Provider provider) noexcept;
// When the provider's limits come in again, as told on the cards.
std::string_view refreshHint(SubscriptionLimits::Provider provider) noexcept;

// The whole remaining percent of a window, the one rule used by the cards, the budget status and the
// menu bar: max(0, 1 - used/100) x 100, rid of floating-point noise (used 34 gives 66), rounded down.
long long wholeRemainingPercent(const SubscriptionLimits::Window& window) noexcept;

// The order of records everywhere: by provider value, then by account, each compared by Unicode scalar
// values after canonical normalization.
bool subscriptionLimitsOrder(const SubscriptionLimits& a, const SubscriptionLimits& b);
// Stable sort by subscriptionLimitsOrder.
void sortSubscriptionLimits(std::vector<SubscriptionLimits>& limits);

} // namespace brimlow

// A record holds its account's samples by value, so every user of the record sees the sample type whole.
#include "limits/RecentUsageSample.h"
