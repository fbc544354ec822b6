/*
 * Checks the brand colours. Fixed colours must be opaque RGB with the given hex names, and
 * light/dark pairs must pick the right member for each appearance.
 */
#include "menubar/BrandPalette.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(BrandPaletteTest, FixedColoursAreOpaqueSrgbValues) {
    const std::pair<QColor, const char*> colours[] = {
        {brandNavy, "#092244"},       {brandCream, "#f6efe2"},    {brandPaper, "#fbf7ef"},
        {brandBrightTeal, "#2fb5a5"}, {brandDeepTeal, "#177066"}, {brandDeepNavy, "#12243a"},
    };
    for (const auto& [colour, hex] : colours) {
        EXPECT_EQ(colour.name(), hex);
        EXPECT_EQ(colour.alpha(), 255);
        EXPECT_EQ(colour, colour.toRgb()); // held as plain RGB, not another colour model
    }
}

TEST(BrandPaletteTest, LightDarkColoursResolvePerAppearance) {
    const struct {
        AppearanceColor colour;
        const char* light;
        const char* dark;
    } cases[] = {
        {brandTeal, "#177066", "#2fb5a5"},    {brandInk, "#092244", "#f6efe2"},
        {brandOrange, "#a85300", "#ffb14e"},  {brandRed, "#b3261e", "#ff7a70"},
        {menuCardFill, "#fbf7ef", "#092244"}, {settingsRowFill, "#fbf7ef", "#12243a"},
    };
    // SCOPED_TRACE tags any failure with the row's light value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.light);
        EXPECT_EQ(c.colour.resolved(AppearanceMatch::light).name(), c.light);
        EXPECT_EQ(c.colour.resolved(AppearanceMatch::dark).name(), c.dark);
        EXPECT_EQ(c.colour.resolved(AppearanceMatch::none).name(), c.light) << "no match counts as light";
    }
    // resolveForAppearance takes the dark colour before the light one, so dark picks black here
    // and light picks white.
    EXPECT_EQ(resolveForAppearance(AppearanceMatch::dark, Qt::black, Qt::white), QColor(Qt::black));
    EXPECT_EQ(resolveForAppearance(AppearanceMatch::light, Qt::black, Qt::white), QColor(Qt::white));
}

TEST(BrandPaletteTest, OpaqueSurfaceIsPaperOrDeepNavy) {
    // The opaque surface is deep navy in dark appearance and paper otherwise, including when no
    // appearance matches.
    EXPECT_EQ(surfaceOpaqueColor(AppearanceMatch::dark), brandDeepNavy);
    EXPECT_EQ(surfaceOpaqueColor(AppearanceMatch::light), brandPaper);
    EXPECT_EQ(surfaceOpaqueColor(AppearanceMatch::none), brandPaper);
}

} // namespace
} // namespace brimlow
