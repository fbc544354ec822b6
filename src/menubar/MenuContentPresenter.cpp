/*
 * Holds the popover's decisions that need no widgets. menuCards turns the shown limits into one
 * parameter set per card. The remaining functions give the credits row, the list's height cap,
 * when reordering is offered, when the sync line warns, and the fixed texts. Each text is
 * translated in the "MenuContent" context.
 */
#include "menubar/MenuContentPresenter.h"

#include "menubar/UsageCardTexts.h"

#include <QCoreApplication>
#include <algorithm>

namespace brimlow {

namespace {

// Translations are looked up under MenuContent's context, so these texts share one translation
// context with the widget.
QString menuText(const char* korean) {
    return QCoreApplication::translate("MenuContent", korean);
}

constexpr double menuWarningRatio = 0.8;
constexpr double menuMetricsScale = 0.68;

} // namespace

std::optional<MenuCredits> menuCredits(const std::optional<CodexCredits::Line>& line) {
    if (!line) {
        return std::nullopt;
    }
    // An absent amount means unlimited and shows the fixed unlimited text. The spoken label comes
    // from CodexCredits::text for either case.
    const QString value = line->amount ? QString::fromStdString(*line->amount) : menuText("무제한");
    return MenuCredits{value, QString::fromStdString(CodexCredits::text(line->amount))};
}

std::vector<UsageCardParameters>
menuCards(const std::vector<SubscriptionLimits>& visible, UsageDisplay display, RecentUsagePeriod period,
          double now,
          const std::function<std::optional<CodexCredits::Line>(const SubscriptionLimits&)>& credits) {
    std::vector<UsageCardParameters> cards;
    cards.reserve(visible.size());
    for (const SubscriptionLimits& limits : visible) {
        UsageCardParameters card;
        card.limits = limits;
        // A card shows its account only when another shown card has the same provider. With two
        // cards from one provider and one from another, the first two show accounts and the third
        // does not.
        card.showsAccount =
            std::count_if(visible.begin(), visible.end(), [&](const SubscriptionLimits& other) {
                return other.provider == limits.provider;
            }) > 1;
        card.warningRatio = menuWarningRatio;
        card.display = display;
        card.recentUsagePeriod = period;
        card.now = now;
        card.planName = tierPlanName(limits);
        // An empty credits function is treated as no credits, and the card keeps its default
        // credit fields.
        if (const auto row = menuCredits(credits ? credits(limits) : std::nullopt)) {
            card.creditValue = row->value;
            card.creditAccessibilityLabel = row->spoken;
        }
        card.identifierPrefix = QStringLiteral("menu");
        card.metricsScale = menuMetricsScale;
        card.fill = menuCardFill;
        cards.push_back(std::move(card));
    }
    return cards;
}

double cardListMaxHeight(const std::vector<double>& availableScreenHeights) noexcept {
    constexpr double tallest = 432;
    if (availableScreenHeights.empty()) {
        return tallest;
    }
    const double smallest = *std::min_element(availableScreenHeights.begin(), availableScreenHeights.end());
    // With a smallest height of 600, the cap is max(380, 260) = 380. With 400, it is 260. With
    // 900, 680 is capped to 432.
    return std::min(std::max(smallest - 220, 260.0), tallest);
}

bool offersCardOrder(std::size_t cardCount) noexcept {
    return cardCount >= 2;
}

bool syncLineWarns(CloudPublisher::State::Kind kind) noexcept {
    return kind == CloudPublisher::State::Kind::failed || kind == CloudPublisher::State::Kind::noAccount;
}

QString emptyMenuText() {
    return menuText("아직 받은 한도가 없어요. 설정에서 Claude Code와 Codex를 연결해 주세요.");
}

QString refreshNowTitle() {
    return menuText("지금 새로 받기");
}

QString openSetupTitle() {
    return menuText("설정…");
}

QString quitTitle() {
    return menuText("종료");
}

QString revealCardOrderTitle() {
    return menuText("순서 바꾸기");
}

} // namespace brimlow
