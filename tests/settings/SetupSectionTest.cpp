// A section's help button: a new help text reaches the button that is already there.
#include "settings/SetupSection.h"

#include "settings/SettingsTestSupport.h"
#include "settings/SetupHelpButton.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Changing the help text keeps the same button object, gives it the new text, keeps the accessible
// name built from the section title and closes the open popup; the close lands through the event
// loop, so the test waits for it before clicking again to check that a fresh popup opens.
TEST(SetupSectionTest, NewHelpKeepsTheButtonAndClosesTheOpenPopup) {
    SetupSection section(QStringLiteral("일반"), QStringLiteral("처음 설명"));
    section.show();
    SetupHelpButton* button = section.helpButton();
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(button->showsHelp());

    section.setHelp(QStringLiteral("바뀐 설명"));
    EXPECT_EQ(section.helpButton(), button);
    EXPECT_EQ(button->help(), QStringLiteral("바뀐 설명"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("일반 설명"));
    EXPECT_TRUE(runEventLoopUntil([&] { return !button->showsHelp(); }));

    button->click();
    ASSERT_NE(button->popup(), nullptr);
    EXPECT_TRUE(button->popup()->isVisible());
    button->popup()->close();
}

} // namespace
} // namespace brimlow::testing
