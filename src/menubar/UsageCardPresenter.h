#pragma once

#include "limits/RecentUsagePeriod.h"
#include "limits/SubscriptionLimits.h"
#include "limits/UsageDisplay.h"
#include "menubar/BrandPalette.h"
#include "menubar/CardSymbol.h"
#include "menubar/UsageCardTexts.h"

#include <QString>
#include <optional>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace brimlow {

// What a usage card is made from. Times are seconds since 1970.
struct UsageCardParameters {
    SubscriptionLimits limits;
    // Whether the title names the account when the user gave it no name of their own.
    bool showsAccount = false;
    // The used fraction from which a window warns.
    double warningRatio = 0.8;
    UsageDisplay display = UsageDisplay::remaining;
    RecentUsagePeriod recentUsagePeriod = RecentUsagePeriod::off;
    // The card's notion of the current time.
    double now = 0;
    // The plan of the header; worked out from the record's plan tier when absent.
    std::optional<QString> planName;
    // The credits row's value and its spoken label; no row when the value is absent.
    std::optional<QString> creditValue;
    std::optional<QString> creditAccessibilityLabel;
    // The first component of every identifier of the card ("menu.plan.claude-default").
    QString identifierPrefix = QStringLiteral("menu");
    // Factor on every size of the card.
    double metricsScale = 1;
    AppearanceColor fill = menuCardFill;
};

// Everything a usage card shows, decided without a display.
struct UsageCardContent {
    QString accountKey;
    QString title;
    AppearanceColor providerColor;
    QString plan;

    struct Primary {
        // The big percentage in its two runs ("66%", " 남음").
        BigPercentageText amount;
        double fraction = 0;
        BudgetStatus level = BudgetStatus::plenty;
        AppearanceColor tint;
        CardSymbolShape statusSymbol = CardSymbolShape::checkmarkCircle;
        AppearanceColor statusColor;
        QString statusText;
        // "<countdown> 후 초기화" and its spoken form, when the reset lies ahead.
        std::optional<QString> resetText;
        QString resetSpoken;
        QString spokenLabel;
        QString spokenValue;
    };
    std::optional<Primary> primary;
    std::optional<RecentUsageLines> recentUsage;

    struct Secondary {
        QString label;
        QString amount;
        AppearanceColor amountColor;
        std::optional<QString> resetText;
        QString resetSpoken;
    };
    std::optional<Secondary> secondary;

    struct Credits {
        QString label;
        QString value;
        QString spoken;
    };
    std::optional<Credits> credits;

    FreshnessNote note;
    CardSymbolShape noteSymbol = CardSymbolShape::laptop;
    AppearanceColor noteColor;
};

// The card's content as of `parameters.now`; the countdowns of the reset texts count to `countdownNow`,
// which moves every second between two rebuilds.
UsageCardContent presentUsageCard(const UsageCardParameters& parameters, double countdownNow,
                                  const icu::Locale& locale, const icu::TimeZone& zone);

// The colour a window's level gives the bar: plenty teal, more than half ink, warning orange, reached red.
AppearanceColor levelTint(BudgetStatus level) noexcept;

} // namespace brimlow
