/*
 * Builds the card's user-facing strings other than reset-time texts, each passed through cardText.
 * Percent strings start from wholeRemainingPercent and then follow the display mode, and
 * percentText is shared so the big number and its spoken value always match. The plan header falls
 * back from the card's own name to the tier name to a generic label. freshnessNote makes three
 * checks in order: staleness, then a passed primary reset, then a plain source-and-age note.
 */
#include "menubar/UsageCardTexts.h"

#include "limits/DisplayedPercent.h"
#include "limits/PlanNames.h"
#include "limits/RecentUsageResult.h"
#include "menubar/CardText.h"
#include "menubar/RelativeTimeText.h"

#include <string_view>

namespace brimlow {

namespace {

// A reading older than this is called out as old.
constexpr double staleAfter = 21'600;

QString fromUtf8(std::string_view text) {
    // Passes the view's explicit length, so the view does not need a terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString percentText(const SubscriptionLimits::Window& window, UsageDisplay display) {
    // For example, a displayed 66 gives "66%".
    return QString::number(displayedPercent(wholeRemainingPercent(window), display)) + QLatin1Char('%');
}

} // namespace

QString budgetStatusLabel(BudgetStatus level) {
    switch (level) {
    case BudgetStatus::plenty:
        return cardText("넉넉해요");
    case BudgetStatus::moreThanHalfUsed:
        return cardText("절반 넘게 썼어요");
    case BudgetStatus::warning:
        return cardText("슬슬 아껴 써요");
    case BudgetStatus::limitReached:
        // Limit-reached breaks out to the final return, so any out-of-range value also gets the
        // limit text.
        break;
    }
    return cardText("한도에 닿았어요");
}

QString amountText(const SubscriptionLimits::Window& window, UsageDisplay display, double now) {
    // Uses the same at-or-before-now test the presenter uses to grey this amount.
    if (window.resetsAt && *window.resetsAt <= now) {
        return cardText("새 값 대기");
    }
    return fromUtf8(display.text(wholeRemainingPercent(window)));
}

BigPercentageText bigPercentageText(const SubscriptionLimits::Window& primary, UsageDisplay display) {
    // The unit run starts with a space, so the two runs join as "66% 남음".
    return BigPercentageText{percentText(primary, display), QLatin1Char(' ') + fromUtf8(display.unitWord())};
}

QString progressSpokenLabel(const SubscriptionLimits& limits, UsageDisplay display) {
    return cardText("%1 한도 %2").arg(fromUtf8(limits.primaryLabel()), fromUtf8(display.unitWord()));
}

QString progressSpokenValue(const SubscriptionLimits::Window& primary, UsageDisplay display) {
    return percentText(primary, display);
}

QString secondWindowLabel() {
    return cardText("5시간");
}

std::optional<QString> tierPlanName(const SubscriptionLimits& limits) {
    // Only codex records use the codex names; every other provider is looked up as a Claude tier.
    const std::optional<std::string> name = limits.provider == SubscriptionLimits::Provider::codex
                                                ? codexPlanName(limits.planTier)
                                                : claudeTierName(limits.planTier);
    return name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt;
}

QString planText(const SubscriptionLimits& limits, const std::optional<QString>& planName) {
    if (planName) {
        return *planName;
    }
    // An explicit plan name wins even when the tier is known.
    return tierPlanName(limits).value_or(cardText("구독 한도"));
}

FreshnessNote freshnessNote(const SubscriptionLimits& limits, double now, const icu::Locale& locale) {
    const QString age = relativeTimeText(limits.updatedAt, now, locale);
    const QString hint = fromUtf8(refreshHint(limits.provider));
    // Staleness is checked first, so an old reading with a passed reset reports its age. A reading
    // 7 hours old gives 25,200 > 21,600 and a warning note.
    if (now - limits.updatedAt > staleAfter) {
        return {cardText("%1 받은 값이에요. %2").arg(age, hint), true};
    }
    if (limits.primaryResetPassed(now)) {
        // sevenDay picks weekly or five-hour wording; both warn and append the provider's refresh
        // hint.
        return {limits.sevenDay ? cardText("주간 한도가 초기화됐어요. %1").arg(hint)
                                : cardText("5시간 한도가 초기화됐어요. %1").arg(hint),
                true};
    }
    const QString source = limits.provider == SubscriptionLimits::Provider::codex
                               ? QStringLiteral("Codex")
                               : QStringLiteral("Claude Code");
    return {cardText("%1에서 %2 받음").arg(source, age), false};
}

std::optional<RecentUsageLines> recentUsageLines(const SubscriptionLimits& limits, RecentUsagePeriod period,
                                                 double now) {
    // Returns before building a RecentUsageResult, so no consumption is computed when the block is
    // off.
    if (period == RecentUsagePeriod::off) {
        return std::nullopt;
    }
    return RecentUsageLines{fromUtf8(period.title()),
                            QString::fromStdString(RecentUsageResult(limits, period, now).text())};
}

QString creditsLabel() {
    return cardText("크레딧");
}

} // namespace brimlow
