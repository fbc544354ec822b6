/*
 * Turns a UsageCardParameters into a UsageCardContent without touching a display. presentUsageCard
 * fills the header first. It adds the primary block and the recent-usage lines only when the
 * limits have a primary window, the secondary block only when there is a secondary window, and a
 * credits row only when a credit value is given. It always ends with the freshness note. Whether a
 * reset text appears is decided against p.now, but its countdown is measured to countdownNow, so a
 * caller can move the countdowns each second without rebuilding. levelTint gives the bar colour
 * for a level, and presentPrimary uses it for the tint.
 */
#include "menubar/UsageCardPresenter.h"

#include "limits/DisplayedPercent.h"
#include "menubar/ResetTexts.h"
#include "menubar/ViewAppearance.h"

namespace brimlow {

namespace {

QString keyOf(const SubscriptionLimits& limits) {
    // The account key is the record's id, converted from std::string.
    return QString::fromStdString(limits.id());
}

UsageCardContent::Primary presentPrimary(const UsageCardParameters& p,
                                         const SubscriptionLimits::Window& window, double countdownNow,
                                         const icu::Locale& locale, const icu::TimeZone& zone) {
    UsageCardContent::Primary primary;
    primary.amount = bigPercentageText(window, p.display);
    // The bar fraction is the displayed whole percent divided by 100, so it follows the display
    // mode the same way the big number does: a displayed 66 gives 0.66.
    primary.fraction = static_cast<double>(displayedPercent(wholeRemainingPercent(window), p.display)) / 100;
    // The level is worked out once, and the tint, symbol, status colour and status text all derive
    // from it, so they cannot disagree.
    primary.level = window.budgetStatus(p.warningRatio);
    primary.tint = levelTint(primary.level);
    switch (primary.level) {
    case BudgetStatus::plenty:
        primary.statusSymbol = CardSymbolShape::checkmarkCircle;
        primary.statusColor = brandTeal;
        break;
    // The status line uses the plain label colour here, while levelTint gives the bar brandInk for
    // the same level.
    case BudgetStatus::moreThanHalfUsed:
        primary.statusSymbol = CardSymbolShape::halfCircle;
        primary.statusColor = labelColor;
        break;
    case BudgetStatus::warning:
        primary.statusSymbol = CardSymbolShape::warningTriangle;
        primary.statusColor = brandOrange;
        break;
    case BudgetStatus::limitReached:
        primary.statusSymbol = CardSymbolShape::stopOctagon;
        primary.statusColor = brandRed;
        break;
    }
    primary.statusText = budgetStatusLabel(primary.level);
    // A reset at or before p.now leaves resetText empty and resetSpoken as an empty string.
    // Because the test uses p.now rather than countdownNow, the text stays present between
    // rebuilds even while its countdown moves.
    if (window.resetsAt && *window.resetsAt > p.now) {
        primary.resetText = primaryResetText(*window.resetsAt, countdownNow, locale);
        primary.resetSpoken = primaryResetSpokenText(*window.resetsAt, zone, locale);
    }
    primary.spokenLabel = progressSpokenLabel(p.limits, p.display);
    primary.spokenValue = progressSpokenValue(window, p.display);
    return primary;
}

UsageCardContent::Secondary presentSecondary(const UsageCardParameters& p,
                                             const SubscriptionLimits::Window& window, double countdownNow,
                                             const icu::Locale& locale, const icu::TimeZone& zone) {
    UsageCardContent::Secondary secondary;
    secondary.label = secondWindowLabel();
    secondary.amount = amountText(window, p.display, p.now);
    // This is the same at-or-before-now test that makes amountText show its waiting text, so that
    // text is always drawn in the secondary colour.
    const bool resetPassed = window.resetsAt && *window.resetsAt <= p.now;
    if (resetPassed) {
        secondary.amountColor = secondaryLabelColor;
    } else {
        // Plenty and more-than-half share the plain label colour; only warning and limit-reached
        // colour the amount.
        switch (window.budgetStatus(p.warningRatio)) {
        case BudgetStatus::plenty:
        case BudgetStatus::moreThanHalfUsed:
            secondary.amountColor = labelColor;
            break;
        case BudgetStatus::warning:
            secondary.amountColor = brandOrange;
            break;
        case BudgetStatus::limitReached:
            secondary.amountColor = brandRed;
            break;
        }
    }
    // This strict test is the complement of resetPassed. A window without resetsAt gets neither
    // the grey amount nor a reset text.
    if (window.resetsAt && *window.resetsAt > p.now) {
        secondary.resetText = secondaryResetText(*window.resetsAt, countdownNow, locale);
        secondary.resetSpoken = secondaryResetSpokenText(*window.resetsAt, p.now, zone, locale);
    }
    return secondary;
}

} // namespace

AppearanceColor levelTint(BudgetStatus level) noexcept {
    switch (level) {
    case BudgetStatus::plenty:
        return brandTeal;
    case BudgetStatus::moreThanHalfUsed:
        return brandInk;
    case BudgetStatus::warning:
        return brandOrange;
    case BudgetStatus::limitReached:
        // Limit-reached breaks out to the final return, so any value outside the four cases is
        // also tinted red.
        break;
    }
    return brandRed;
}

UsageCardContent presentUsageCard(const UsageCardParameters& p, double countdownNow,
                                  const icu::Locale& locale, const icu::TimeZone& zone) {
    UsageCardContent content;
    const SubscriptionLimits& limits = p.limits;
    content.accountKey = keyOf(limits);
    content.title = QString::fromStdString(limits.title(p.showsAccount));
    content.providerColor = providerColor(limits.provider);
    content.plan = planText(limits, p.planName);
    if (const auto window = limits.primaryWindow()) {
        content.primary = presentPrimary(p, *window, countdownNow, locale, zone);
        // Recent usage is only computed when a primary window exists, even if a period is set.
        content.recentUsage = recentUsageLines(limits, p.recentUsagePeriod, p.now);
    }
    if (const auto window = limits.secondaryWindow()) {
        content.secondary = presentSecondary(p, *window, countdownNow, locale, zone);
    }
    if (p.creditValue) {
        // Without an accessibility label, the spoken form falls back to the credit value itself.
        content.credits = UsageCardContent::Credits{creditsLabel(), *p.creditValue,
                                                    p.creditAccessibilityLabel.value_or(*p.creditValue)};
    }
    content.note = freshnessNote(limits, p.now, locale);
    // A warning note gets the triangle in system orange; any other note gets the laptop symbol in
    // the secondary label colour.
    content.noteSymbol = content.note.warns ? CardSymbolShape::warningTriangle : CardSymbolShape::laptop;
    content.noteColor = content.note.warns ? systemOrange : secondaryLabelColor;
    return content;
}

} // namespace brimlow
