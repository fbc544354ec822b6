#pragma once

#include "connectors/CodexCredits.h"
#include "limits/RecentUsagePeriod.h"
#include "limits/SubscriptionLimits.h"
#include "limits/UsageDisplay.h"
#include "menubar/UsageCardPresenter.h"
#include "phone/CloudPublisher.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace brimlow {

// What the popover decides without a display: which cards with which parameters, how tall the card list
// may grow, how the credits and the sync line read.

// The credits row of a card: "무제한" for unlimited credits, the balance text otherwise, and the spoken
// label "크레딧 <balance> 남음" / "크레딧 무제한"; nothing without credits.
struct MenuCredits {
    QString value;
    QString spoken;
};
std::optional<MenuCredits> menuCredits(const std::optional<CodexCredits::Line>& line);

// The card of each shown record: account names shown where a provider has several cards, warning from
// 80 % used, the model's display and period, the plan from the record's tier, the card's credits, the
// popover's scale 0.68 and card fill.
std::vector<UsageCardParameters>
menuCards(const std::vector<SubscriptionLimits>& visible, UsageDisplay display, RecentUsagePeriod period,
          double now,
          const std::function<std::optional<CodexCredits::Line>(const SubscriptionLimits&)>& credits);

// The tallest the card list may grow: 220 points of the smallest screen's available height stay free,
// but the list keeps at least 260 and never exceeds 432; without a screen, 432.
double cardListMaxHeight(const std::vector<double>& availableScreenHeights) noexcept;

// The cards' context menu offers "순서 바꾸기" only when there are two cards or more.
bool offersCardOrder(std::size_t cardCount) noexcept;

// The sync line warns (orange) when publishing failed or there is no cloud account.
bool syncLineWarns(CloudPublisher::State::Kind kind) noexcept;

// The popover's fixed texts.
QString emptyMenuText();
QString refreshNowTitle();
QString openSetupTitle();
QString quitTitle();
QString revealCardOrderTitle();

} // namespace brimlow
