/*
 * Checks the widget that draws one subscription card: its scaled geometry, the object names and
 * accessible texts of its parts, which rows appear for a given record, its fill colour in light
 * and dark palettes, that long or odd text stays inside it, and where the recent-usage line goes
 * at large text sizes. Each test builds its card from the parameters helper, a Claude record for
 * the default account read at a fixed now. Most tests size the card to its height for a 246-wide
 * layout before looking at its children.
 */
#include "menubar/SubscriptionUsageCard.h"

#include "WidgetTestSupport.h"
#include "menubar/ProgressBar.h"
#include "menubar/ViewAppearance.h"
#include "menubar/ViewFont.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// A fixed clock in epoch seconds, so reset times and the record's age are set relative to it
// rather than to the wall clock.
constexpr double now = 1'800'000'000;

// Builds card input for the Claude default account with the given weekly and five-hour windows;
// either may be absent. The record was read 30 seconds before now, and the card's metrics are
// scaled by 0.68.
UsageCardParameters parameters(std::optional<SubscriptionLimits::Window> weekly,
                               std::optional<SubscriptionLimits::Window> fiveHour) {
    UsageCardParameters p;
    p.limits.provider = SubscriptionLimits::Provider::claude;
    p.limits.account = "default";
    p.limits.sevenDay = weekly;
    p.limits.fiveHour = fiveHour;
    p.limits.updatedAt = now - 30;
    p.now = now;
    p.metricsScale = 0.68;
    return p;
}

// The expected values are 0.68 times 18, 26 and 17. The application font is pinned at 10 points
// first, so the desktop's own text size does not enter the result.
TEST(SubscriptionUsageCardTest, GeometryScalesWithTheCard) {
    widgetApplication();
    // The desktop's default text size.
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    QApplication::setFont(font);
    SubscriptionUsageCard card(parameters(SubscriptionLimits::Window{34, std::nullopt}, std::nullopt));
    EXPECT_NEAR(card.padding(), 12.24, 1e-9);
    EXPECT_NEAR(card.cornerRadius(), 17.68, 1e-9);
    EXPECT_NEAR(card.titleFontSize(), 11.56, 1e-9);
}

// Object names are built from the provider and account, here claude-default. With 34% used and the
// default display, the gauge reports what is left: its fraction is 0.66 and its spoken value is
// 66%.
TEST(SubscriptionUsageCardTest, IdentifiersNameTheAccount) {
    widgetApplication();
    UsageCardParameters p = parameters(SubscriptionLimits::Window{34, std::nullopt}, std::nullopt);
    // A recent-usage period other than off is what makes the recent-usage label exist.
    p.recentUsagePeriod = RecentUsagePeriod::oneHour;
    SubscriptionUsageCard card(p);
    for (const char* id : {"menu.plan.claude-default", "menu.gauge.claude-default",
                           "menu.subscription.claude-default", "menu.recentUsage.claude-default"}) {
        EXPECT_NE(card.findChild<QWidget*>(QString::fromLatin1(id)), nullptr) << id;
    }
    auto* bar = card.findChild<ProgressBar*>(QStringLiteral("menu.gauge.claude-default"));
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("주간 한도 남음"));
    EXPECT_EQ(bar->accessibleDescription(), QStringLiteral("66%"));
    EXPECT_NEAR(bar->fraction(), 0.66, 1e-9);
}

// With no window at all the gauge is hidden. The second row exists only when both windows do,
// because the five-hour window on its own becomes the main row.
TEST(SubscriptionUsageCardTest, RowsShowOnlyWhatTheRecordHas) {
    widgetApplication();
    const struct {
        const char* name;
        std::optional<SubscriptionLimits::Window> weekly;
        std::optional<SubscriptionLimits::Window> fiveHour;
        bool gauge;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, false},
        {"five hours", std::nullopt, SubscriptionLimits::Window{10, std::nullopt}, true},
        {"both", SubscriptionLimits::Window{10, std::nullopt}, SubscriptionLimits::Window{10, std::nullopt},
         true},
    };
    for (const auto& c : cases) {
        SubscriptionUsageCard card(parameters(c.weekly, c.fiveHour));
        // Visibility only means something once the card is laid out at a real size and shown.
        card.resize(246, card.heightForWidth(246));
        card.show();
        auto* bar = card.findChild<ProgressBar*>(QStringLiteral("menu.gauge.claude-default"));
        EXPECT_EQ(bar->isVisible(), c.gauge) << c.name;
        EXPECT_EQ(card.content().secondary.has_value(), c.weekly && c.fiveHour) << c.name;
    }
}

// Grabs the card as drawn with each appearance's palette and compares one pixel to the card fill
// resolved for that same appearance.
TEST(SubscriptionUsageCardTest, PaintsItsFillInEachAppearance) {
    widgetApplication();
    for (const AppearanceMatch appearance : {AppearanceMatch::light, AppearanceMatch::dark}) {
        SubscriptionUsageCard card(parameters(SubscriptionLimits::Window{34, std::nullopt}, std::nullopt));
        card.setPalette(viewPalette(appearance));
        card.resize(246, card.heightForWidth(246));
        const QImage image = card.grab().toImage();
        // Just inside the rounded corner's reach, along the left edge half-way down.
        EXPECT_EQ(image.pixelColor(3, image.height() / 2).rgb(), menuCardFill.resolved(appearance).rgb());
    }
}

// Feeds out-of-range numbers and oversized names: 250% used with a reset 5 seconds past, -40% used
// with a reset a minute ahead, a 500-character account, and a display name that mixes
// right-to-left text, 400 letters and a combining accent. Every visible child must still lie
// inside the card's rectangle.
TEST(SubscriptionUsageCardTest, LongNamesElideAndNothingOverflows) {
    widgetApplication();
    UsageCardParameters p =
        parameters(SubscriptionLimits::Window{250, now - 5}, SubscriptionLimits::Window{-40, now + 60});
    p.limits.account = std::string(500, 'a');
    p.limits.displayName = std::string("שלום ") + std::string(400, 'x') + "e\xcc\x81";
    // showsAccount puts the account or display name into the title, and that is what brings the
    // long name onto the card.
    p.showsAccount = true;
    SubscriptionUsageCard card(p);
    card.resize(246, card.heightForWidth(246));
    card.show();
    for (const QWidget* child : card.findChildren<QWidget*>()) {
        if (child->isVisible()) {
            const QRect inCard(child->mapTo(&card, QPoint()), child->size());
            EXPECT_TRUE(card.rect().contains(inCard)) << child->metaObject()->className();
        }
    }
    // 250% clamps to the limit-reached status, and -40% clamps to 100% left.
    EXPECT_EQ(card.content().primary->statusText, QStringLiteral("한도에 닿았어요"));
    EXPECT_EQ(card.content().secondary->amount, QStringLiteral("100% 남음"));
}

// At 10 points the recent-usage line sits beside the amount; at 18 points it moves under it. The
// check ties this both to the user text size's accessibility flag and to a point threshold above
// 16. The original application font is put back afterwards.
TEST(SubscriptionUsageCardTest, RecentUsageMovesUnderTheAmountAtLargeTextSizes) {
    widgetApplication();
    const QFont original = QApplication::font();
    for (const double points : {10.0, 18.0}) {
        QFont font = original;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        UsageCardParameters p = parameters(SubscriptionLimits::Window{34, std::nullopt}, std::nullopt);
        p.recentUsagePeriod = RecentUsagePeriod::twoHours;
        SubscriptionUsageCard card(p);
        card.resize(400, card.heightForWidth(400));
        card.show();
        // Lets pending layout events run, so the children's positions reflect the new font before
        // they are compared.
        QCoreApplication::processEvents();
        const QWidget* amount = card.findChild<QWidget*>(QStringLiteral("menu.subscription.claude-default"));
        const QWidget* recent = card.findChild<QWidget*>(QStringLiteral("menu.recentUsage.claude-default"));
        // Below means the recent line's top is at or under the amount label's bottom edge, both
        // mapped into card coordinates.
        const bool below =
            recent->mapTo(&card, QPoint()).y() >= amount->mapTo(&card, QPoint(0, amount->height())).y();
        EXPECT_EQ(below, UserTextSize::current().isAccessibilitySize()) << points;
        EXPECT_EQ(below, points > 16) << points;
    }
    QApplication::setFont(original);
}

} // namespace
} // namespace brimlow::testing
