/*
 * Checks that a model made on empty in-memory stores starts with empty lists, Codex on, remaining
 * usage shown, recent usage off and the system theme.
 */
#include "app/AppTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

TEST(HelperModelTest, FirstLaunchGivesTheDefaults) {
    ModelFixture fixture;
    const auto model = fixture.makeModel();
    EXPECT_TRUE(model->menuOrder().empty());
    EXPECT_TRUE(model->claudeManualDirectories().empty());
    EXPECT_TRUE(model->usageNames().empty());
    EXPECT_FALSE(model->claudeUsagePaused());
    EXPECT_EQ(model->codexSelection(), CodexAccounts::Selection{});
    EXPECT_TRUE(model->memory().files.empty());
    EXPECT_TRUE(model->recentHistory().accounts.empty());
    EXPECT_TRUE(model->codexEnabled());
    EXPECT_EQ(model->usageDisplay(), UsageDisplay::remaining);
    EXPECT_EQ(model->recentUsagePeriod(), RecentUsagePeriod::off);
    EXPECT_EQ(model->appTheme(), AppTheme::system);
    // Nothing set this key beforehand, so building the model is what writes it.
    EXPECT_TRUE(fixture.defaults.dataValue("claudeAutoConnect").has_value());
}

} // namespace
} // namespace brimlow::testing
