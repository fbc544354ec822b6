#pragma once

#include "limits/RecentUsagePeriod.h"
#include "limits/SubscriptionLimits.h"
#include "limits/UsageDisplay.h"

#include <QString>
#include <optional>
#include <unicode/locid.h>

namespace brimlow {

// The texts of a usage card that do not concern reset times (see ResetTexts.h). Times are seconds
// since 1970.

// The status line of a level: "넉넉해요", "절반 넘게 썼어요", "슬슬 아껴 써요", "한도에 닿았어요".
QString budgetStatusLabel(BudgetStatus level);

// The second window's amount: "새 값 대기" once its reset time has come, else e.g. "66% 남음".
QString amountText(const SubscriptionLimits::Window& window, UsageDisplay display, double now);

// The big percentage of the primary window in two runs that the card styles apart: "66%" and " 남음".
struct BigPercentageText {
    QString number;
    QString unit;
};
BigPercentageText bigPercentageText(const SubscriptionLimits::Window& primary, UsageDisplay display);

// The progress bar as spoken: "주간 한도 남음" and "66%".
QString progressSpokenLabel(const SubscriptionLimits& limits, UsageDisplay display);
QString progressSpokenValue(const SubscriptionLimits::Window& primary, UsageDisplay display);

// "5시간": the second window is always the five-hour window.
QString secondWindowLabel();

// The name of the record's plan tier, when it is a known one.
std::optional<QString> tierPlanName(const SubscriptionLimits& limits);
// The header's plan: the card's own plan name, else the name of the record's plan tier, else "구독 한도".
QString planText(const SubscriptionLimits& limits, const std::optional<QString>& planName);

// The note at the foot of the card and whether it warns.
struct FreshnessNote {
    QString text;
    bool warns = false;
};
// A reading older than six hours is stale; otherwise a passed primary reset is announced; otherwise the
// note says where the reading came from and how old it is.
FreshnessNote freshnessNote(const SubscriptionLimits& limits, double now, const icu::Locale& locale);

// The recent-consumption block: the period's title and the consumption over it; nothing when the period
// is off.
struct RecentUsageLines {
    QString title;
    QString value;
};
std::optional<RecentUsageLines> recentUsageLines(const SubscriptionLimits& limits, RecentUsagePeriod period,
                                                 double now);

// "크레딧": the label of the credits row.
QString creditsLabel();

} // namespace brimlow
