/*
 * Checks the pure decisions behind the tray icon and its popover: when the icon animates, how
 * strongly its shake moves and in which order it draws random values, which frame it shows, and
 * where the popover lands. Each test runs a table of cases through one function, and a lambda
 * stands in for the random source so the results are exact.
 */
#include "menubar/tray/IconAnimation.h"
#include "menubar/tray/PopoverPlacement.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace brimlow {
namespace {

// Only the first state animates. Each other case flips one field of it, so every field can stop
// the animation on its own.
TEST(IconAnimationTest, AnimatesOnlyWhileVisibleWantedAndSomethingToShow) {
    struct Case {
        IconAnimationState state;
        bool animates;
    };
    const std::vector<Case> cases = {
        {{false, true, false, true}, true},   {{true, true, false, true}, false}, // reduced motion
        {{false, false, false, true}, false},                                     // nothing to show
        {{false, true, true, true}, false},                                       // screen locked
        {{false, true, false, false}, false},                                     // session inactive
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iconAnimates(c.state), c.animates)
            << c.state.reduceMotion << c.state.hasGauge << c.state.screenLocked << c.state.sessionActive;
    }
}

TEST(IconAnimationTest, ShakeGrowsBelowAThirdOfTheWeekAndDrawsRadialThenAngle) {
    struct Case {
        double weekly;
        double radial;
        double angleDegrees;
    };
    // The random source answers the top of each range, so the shake is at its strongest for that week.
    const UniformRandom top = [](double, double high) { return high; };
    // The expected values fit a linear ramp from no shake at 0.35 to full strength at 0. So 0.175
    // is halfway and gives 0.45 of 0.9 and 4.5 of 9 degrees. Weeks below zero stay at full
    // strength, and NaN gives no shake.
    const std::vector<Case> cases = {
        {1.0, 0, 0}, {0.35, 0, 0}, {0.175, 0.45, 4.5}, {0.0, 0.9, 9}, {-3.0, 0.9, 9}, {NAN, 0, 0},
    };
    for (const auto& c : cases) {
        const MenuBarIcon::Shake shake = menuBarShake(c.weekly, top);
        EXPECT_NEAR(shake.radial, c.radial, 1e-9) << c.weekly;
        EXPECT_NEAR(shake.angle, c.angleDegrees * std::numbers::pi / 180, 1e-9) << c.weekly;
    }
    // At 0.1 the ranges asked for are still the full ±0.9 and ±9, so the week's strength scales
    // the drawn value after the draw. The radial value is drawn before the angle.
    std::vector<std::pair<double, double>> ranges;
    menuBarShake(0.1, [&](double low, double high) {
        ranges.emplace_back(low, high);
        return 0.0;
    });
    EXPECT_EQ(ranges, (std::vector<std::pair<double, double>>{{-0.9, 0.9}, {-9, 9}}));
}

TEST(IconAnimationTest, StaticFrameWithReducedMotionOrNoGaugeMovingFrameOtherwise) {
    const UniformRandom top = [](double, double high) { return high; };
    MenuBarMotion motion;
    motion.angle = 1.25;

    // Reduced motion draws the remaining fraction as a still angle, 2π × 0.66, and ignores both
    // motion.angle and the shake.
    const MenuBarIcon reduced = iconFrame({0.66, 0.1}, motion, true, top);
    EXPECT_DOUBLE_EQ(reduced.remaining, 0.66);
    EXPECT_DOUBLE_EQ(reduced.angle, 2 * std::numbers::pi * 0.66);
    EXPECT_EQ(reduced.shake.radial, 0);

    const MenuBarIcon empty = iconFrame({std::nullopt, 1.0}, motion, false, top);
    EXPECT_EQ(empty.remaining, 0);
    EXPECT_EQ(empty.angle, 0);

    // In motion the frame takes motion.angle, and a weekly 0.1 is low enough to shake.
    const MenuBarIcon moving = iconFrame({0.66, 0.1}, motion, false, top);
    EXPECT_DOUBLE_EQ(moving.angle, 1.25);
    EXPECT_GT(moving.shake.radial, 0);
}

TEST(PopoverPlacementTest, BelowTheAnchorWhenThereIsRoomElseAboveAlwaysInsideTheScreen) {
    const QRect screen(0, 30, 1280, 770); // a 30-pixel panel along the top
    const QSize popover(270, 300);
    struct Case {
        const char* what;
        QRect anchor;
        QSize size;
        QPoint expected;
    };
    // The expected x centres the popover on the anchor, 640 − 135 = 505, then clamps it so the
    // popover fits, 1280 − 270 = 1010 at the right. The expected y is the anchor's bottom plus 4
    // (30 + 4 = 34), or its top minus 4 minus the height (770 − 4 − 300 = 466). Y is clamped the
    // same way, so a click at y 12 lands at 30.
    const std::vector<Case> cases = {
        {"centred below a click in the top panel", {640, 12, 1, 1}, popover, {505, 30}},
        {"below an icon's rectangle", {600, 0, 24, 30}, popover, {477, 34}},
        {"pulled in from the right edge", {1270, 10, 1, 1}, popover, {1010, 30}},
        {"pulled in from the left edge", {2, 10, 1, 1}, popover, {0, 30}},
        {"above a click in a bottom panel, clear of the panel", {640, 790, 1, 1}, popover, {505, 470}},
        {"above an icon whose top is the panel's", {628, 770, 24, 30}, popover, {505, 466}},
        {"taller than the screen: top-left corner kept inside", {640, 12, 1, 1}, {270, 2000}, {505, 30}},
        {"wider than the screen", {640, 12, 1, 1}, {3000, 100}, {0, 30}},
        {"an anchor on another screen's edge", {-500, -500, 1, 1}, popover, {0, 30}},
    };
    const QRect bottomScreen(0, 0, 1280, 770);
    for (const auto& c : cases) {
        // Anchors low on the screen use an area without the top panel, ending at 770 to leave room
        // for a bottom panel.
        const QRect available = c.anchor.y() > 700 ? bottomScreen : screen;
        EXPECT_EQ(popoverPosition(c.size, c.anchor, available), c.expected) << c.what;
    }
}

} // namespace
} // namespace brimlow
