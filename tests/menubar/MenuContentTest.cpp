/*
 * Tests MenuContent, the popover body built on a HelperModel from MenuModelFixture. Each test
 * builds a Popover, feeds subscription records through the fixture's show, then checks the cards,
 * the list height or the footer buttons. The two callbacks given at construction count how often
 * the open-setup and quit actions ran. The last tests drive a card's context menu from inside its
 * own event loop and follow model settings into an existing card.
 */
#include "menubar/MenuContent.h"

#include "WidgetTestSupport.h"
#include "menubar/MenuContentPresenter.h"
#include "menubar/SubscriptionUsageCard.h"
#include "menubar/ViewAppearance.h"

#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Builds one account's limits at a fixed distance from now: 40 on the seven-day window resetting
// in 90,000 s (25 hours), 20 on the five-hour window resetting in an hour, updated a minute ago.
SubscriptionLimits record(SubscriptionLimits::Provider provider, std::string account, double now) {
    SubscriptionLimits limits;
    limits.provider = provider;
    limits.account = std::move(account);
    limits.sevenDay = SubscriptionLimits::Window{40, now + 90'000};
    limits.fiveHour = SubscriptionLimits::Window{20, now + 3600};
    limits.updatedAt = now - 60;
    return limits;
}

struct Popover {
    // Fields are built in declaration order, so fixture exists before content takes its model. The
    // first callback counts the open-setup action, the second the quit action; both capture this,
    // so a Popover must stay where it was built.
    Popover() : content(*fixture.model, {[this] { ++opened; }, [this] { ++quit; }}) {}

    // Dereferences the lookup by object name, so a button with that name must exist in the
    // content.
    QPushButton& button(const char* name) {
        return *content.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    MenuModelFixture fixture;
    int opened = 0;
    int quit = 0;
    MenuContent content;
};

TEST(MenuContentTest, WithoutAccountsShowsTheEmptyText) {
    Popover popover;
    popover.content.show();
    EXPECT_EQ(popover.content.cardCount(), 0);
    EXPECT_EQ(popover.content.cardListHeight(), 0);
    EXPECT_FALSE(popover.content.findChild<QScrollArea*>()->isVisible());
    EXPECT_EQ(popover.content.width(), 270);
}

TEST(MenuContentTest, OneCardPerShownAccountInCardOrder) {
    Popover popover;
    const double now = popover.fixture.clock.now();
    using Provider = SubscriptionLimits::Provider;
    // Two Claude accounts and one Codex account: the expected Claude titles carry the account,
    // while the single Codex title does not.
    popover.fixture.show({record(Provider::claude, "default", now), record(Provider::codex, "default", now),
                          record(Provider::claude, "work", now)});
    popover.content.show();
    EXPECT_EQ(popover.content.cardCount(), 3);
    std::vector<QString> titles;
    for (const auto* card : popover.content.findChildren<SubscriptionUsageCard*>()) {
        titles.push_back(card->content().title);
    }
    // Sorting makes the comparison independent of the order findChildren returns the cards in.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Claude · default"),
                                            QStringLiteral("Claude · work"), QStringLiteral("Codex")}));

    // Showing a shorter list replaces the cards rather than adding to them, so the count drops
    // from 3 to 1.
    popover.fixture.show({record(Provider::claude, "default", now)});
    EXPECT_EQ(popover.content.cardCount(), 1);
}

TEST(MenuContentTest, FiftyCardsScrollWithinTheScreen) {
    Popover popover;
    const double now = popover.fixture.clock.now();
    std::vector<SubscriptionLimits> records;
    for (int i = 0; i < 50; ++i) {
        records.push_back(record(SubscriptionLimits::Provider::codex, "account" + std::to_string(i), now));
    }
    popover.fixture.show(records);
    popover.content.show();
    EXPECT_EQ(popover.content.cardCount(), 50);
    std::vector<double> heights;
    for (const QScreen* screen : QGuiApplication::screens()) {
        heights.push_back(screen->availableGeometry().height());
    }
    // The cap comes from every screen's available height; the list must stay under it yet above
    // 200 pixels, and the whole hinted height must fit the primary screen, so fifty cards scroll
    // instead of growing the popover.
    EXPECT_LE(popover.content.cardListHeight(), cardListMaxHeight(heights));
    EXPECT_GT(popover.content.cardListHeight(), 200);
    EXPECT_LE(popover.content.sizeHint().height(),
              QGuiApplication::primaryScreen()->availableGeometry().height());
}

TEST(MenuContentTest, DrawsInThePalettesLookAndWorksOutNoThemeOfItsOwn) {
    // The application's look (AppAppearance) comes with the palette; the theme is not resolved again here.
    Popover popover;
    HelperModel& model = *popover.fixture.model;
    // Two cases pair a theme with the opposite palette, so only content that takes its appearance
    // from the palette passes them all.
    const struct {
        AppTheme theme;
        AppearanceMatch palette;
    } cases[] = {
        {AppTheme::system, AppearanceMatch::light},
        {AppTheme::system, AppearanceMatch::dark},
        {AppTheme::dark, AppearanceMatch::light},
        {AppTheme::light, AppearanceMatch::dark},
    };
    for (const auto& c : cases) {
        model.setAppTheme(c.theme);
        popover.content.setPalette(viewPalette(c.palette));
        EXPECT_EQ(popover.content.appearance(), c.palette);
        EXPECT_EQ(appearanceOf(popover.content), c.palette);
    }
}

TEST(MenuContentTest, FooterButtonsRunTheirActions) {
    Popover popover;
    popover.button("menu.openSetup").click();
    EXPECT_EQ(popover.opened, 1);
    popover.button("menu.quit").click();
    EXPECT_EQ(popover.quit, 1);
    // Refresh runs neither callback; opened staying at 1 shows it does not reach the open-setup
    // action.
    popover.button("menu.refresh").click();
    EXPECT_EQ(popover.opened, 1);
}

// Asks the card for its context menu and picks the first entry, if a menu opens; tells its title.
QString pickFromCardMenu(SubscriptionUsageCard& card) {
    QString picked;
    // The timer is queued before the signal, so it fires inside the menu's own event loop while
    // the menu is the active popup; it takes the first action's text, triggers it and closes the
    // menu.
    QTimer::singleShot(0, [&picked] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            picked = menu->actions().value(0)->text();
            menu->actions().value(0)->trigger();
            menu->close();
        }
    });
    emit card.customContextMenuRequested(QPoint(10, 10));
    // If no menu opened, this runs the pending timer now, while picked still exists; it finds no
    // popup and leaves the text empty.
    QCoreApplication::processEvents();
    return picked;
}

TEST(MenuContentTest, CardMenuRevealsTheCardOrderFromTwoCards) {
    Popover popover;
    const double now = popover.fixture.clock.now();
    using Provider = SubscriptionLimits::Provider;
    popover.fixture.show({record(Provider::claude, "default", now)});
    popover.content.show();
    auto* card = popover.content.findChild<SubscriptionUsageCard*>();
    // With a single card nothing is picked, the card order is not revealed and the open-setup
    // action does not run.
    EXPECT_EQ(pickFromCardMenu(*card), QString());
    EXPECT_FALSE(popover.fixture.model->revealsMenuCardOrder());
    EXPECT_EQ(popover.opened, 0);

    popover.fixture.show({record(Provider::claude, "default", now), record(Provider::codex, "default", now)});
    card = popover.content.findChild<SubscriptionUsageCard*>();
    EXPECT_EQ(pickFromCardMenu(*card), QStringLiteral("순서 바꾸기"));
    EXPECT_TRUE(popover.fixture.model->revealsMenuCardOrder());
    // Picking the first entry both reveals the card order in the model and runs the open-setup
    // callback once.
    EXPECT_EQ(popover.opened, 1);
}

TEST(MenuContentTest, CardsFollowTheModel) {
    Popover popover;
    const double now = popover.fixture.clock.now();
    popover.fixture.show({record(SubscriptionLimits::Provider::claude, "default", now)});
    popover.content.show();
    auto* card = popover.content.findChild<SubscriptionUsageCard*>();
    // The record's seven-day value of 40 shows as 60% by default and as 40% once the display is
    // set to used.
    EXPECT_EQ(card->content().primary->amount.number, QStringLiteral("60%"));
    popover.fixture.model->setUsageDisplay(UsageDisplay::used);
    EXPECT_EQ(card->content().primary->amount.number, QStringLiteral("40%"));
    popover.fixture.model->setRecentUsagePeriod(RecentUsagePeriod::oneHour);
    EXPECT_TRUE(card->content().recentUsage.has_value());
    // The same card object is still the child, so these model changes update it in place rather
    // than replacing it.
    EXPECT_EQ(popover.content.findChild<SubscriptionUsageCard*>(), card);
}

} // namespace
} // namespace brimlow::testing
