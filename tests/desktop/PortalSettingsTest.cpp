#include "desktop/PortalSettings.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(PortalSettingsTest, ColorSchemeValues) {
    EXPECT_EQ(PortalSettings::darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(PortalSettings::darkFromColorScheme(1), true);
    EXPECT_EQ(PortalSettings::darkFromColorScheme(2), false);
    EXPECT_EQ(PortalSettings::darkFromColorScheme(7), std::nullopt);
}

TEST(PortalSettingsTest, ContrastSettingsAskForReducedTransparency) {
    const struct {
        std::optional<QVariant> contrast;
        std::optional<QVariant> highContrast;
        bool reduces;
    } cases[] = {
        {std::nullopt, std::nullopt, false},  {QVariant(0u), std::nullopt, false},
        {QVariant(1u), std::nullopt, true},   {QVariant(2u), std::nullopt, false},
        {std::nullopt, QVariant(true), true}, {std::nullopt, QVariant(false), false},
        {QVariant(0u), QVariant(true), true}, {QVariant(QStringLiteral("1")), std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortalSettings::reducesTransparency(c.contrast, c.highContrast), c.reduces);
    }
}

} // namespace
} // namespace brimlow
