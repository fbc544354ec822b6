/*
 * Tests SecondaryButtonStyle: colors picks fill and label colours by role, dark appearance and
 * button state, and apply, applyToAll and the role and size readers attach the style to real
 * buttons. The colour checks use the loose reddish and gray helpers rather than exact values.
 */
#include "menubar/SecondaryButtonStyle.h"

#include "WidgetTestSupport.h"
#include "menubar/ViewAppearance.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Role = SecondaryButtonStyle::Role;

bool reddish(const QColor& color) {
    // Red means a red channel above 150 with green and blue both below 130.
    return color.red() > 150 && color.green() < 130 && color.blue() < 130;
}

bool gray(const QColor& color) {
    // Gray means the three channels lie within 12 of each other, whatever the brightness.
    return std::abs(color.red() - color.green()) < 12 && std::abs(color.green() - color.blue()) < 12;
}

TEST(SecondaryButtonStyleTest, OnlyDestructiveButtonsAreRed) {
    for (const bool dark : {false, true}) {
        const AppearanceMatch appearance = dark ? AppearanceMatch::dark : AppearanceMatch::light;
        const auto destructive = SecondaryButtonStyle::colors(Role::destructive, dark, true, false, false);
        EXPECT_TRUE(reddish(destructive.fill)) << dark;
        EXPECT_TRUE(reddish(destructive.label)) << dark;
        for (const Role role : {Role::normal, Role::cancel}) {
            const auto colors = SecondaryButtonStyle::colors(role, dark, true, false, false);
            EXPECT_TRUE(gray(colors.fill)) << dark;
            EXPECT_EQ(colors.label, labelColor.resolved(appearance)) << dark;
        }
    }
}

TEST(SecondaryButtonStyleTest, PressedIsStrongerAndDisabledFainter) {
    // Each call changes one flag from the normal case: the third false gives the disabled colours,
    // the fourth true the pressed ones.
    const auto normal = SecondaryButtonStyle::colors(Role::normal, false, true, false, false);
    const auto pressed = SecondaryButtonStyle::colors(Role::normal, false, true, true, false);
    const auto disabled = SecondaryButtonStyle::colors(Role::normal, false, false, false, false);
    EXPECT_GT(pressed.fill.alphaF(), normal.fill.alphaF());
    EXPECT_LT(disabled.fill.alphaF(), normal.fill.alphaF());
    EXPECT_LT(disabled.label.alphaF(), normal.label.alphaF());
}

TEST(SecondaryButtonStyleTest, AppliedButtonsKeepRoleAndSize) {
    widgetApplication();
    QWidget container;
    auto* quit = new QPushButton(QStringLiteral("종료"), &container);
    auto* remove = new QPushButton(QStringLiteral("모두 지우기"), &container);
    SecondaryButtonStyle::apply(*remove, Role::destructive);
    // applyToAll gives every button in the container the shared style and the small size; a button
    // with no role set reads as normal.
    SecondaryButtonStyle::applyToAll(container, SecondaryButtonStyle::ControlSize::small);
    EXPECT_EQ(quit->style(), &SecondaryButtonStyle::shared());
    EXPECT_EQ(SecondaryButtonStyle::role(*quit), Role::normal);
    EXPECT_EQ(SecondaryButtonStyle::role(*remove), Role::destructive);
    EXPECT_EQ(SecondaryButtonStyle::controlSize(*remove), SecondaryButtonStyle::ControlSize::small);
    // The small size gives a hinted height of 22.
    EXPECT_EQ(quit->sizeHint().height(), 22);
    EXPECT_FALSE(quit->grab().isNull());
}

} // namespace
} // namespace brimlow::testing
