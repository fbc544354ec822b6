#include "menubar/HaloMask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace brimlow {
namespace {

// A plane drawn from rows of characters: '#' = 255, '+' = 128, '-' = 127, '.' = 0.
AlphaPlane planeFrom(const std::vector<std::string>& rows) {
    AlphaPlane plane{static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), {}};
    for (const std::string& row : rows) {
        for (const char pixel : row) {
            plane.values.push_back(pixel == '#' ? 255 : pixel == '+' ? 128 : pixel == '-' ? 127 : 0);
        }
    }
    return plane;
}

AlphaPlane emptyPlane(int width, int height) {
    return AlphaPlane{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
}

TEST(HaloMaskTest, OnePixelGrowsIntoASoftDisc) {
    AlphaPlane plane = emptyPlane(15, 15);
    plane.values[7 * 15 + 7] = 255;
    const AlphaPlane halo = haloMask(plane);
    ASSERT_EQ(halo.width, 15);
    ASSERT_EQ(halo.height, 15);
    int solid = 0;
    int touched = 0;
    for (const std::uint8_t value : halo.values) {
        solid += value == 255;
        touched += value > 0;
    }
    EXPECT_EQ(solid, 45);
    EXPECT_EQ(touched, 69);
    EXPECT_EQ(halo.at(7 + 3, 7 + 2), 255); // distance 3.61: full weight
    EXPECT_EQ(halo.at(7 + 4, 7 + 1), 198); // distance 4.12: weight 0.777
    EXPECT_EQ(halo.at(7 + 4, 7), 230);     // distance 4: weight 0.9
    EXPECT_EQ(halo.at(7 + 4, 7 + 3), 0);   // distance 5: outside
    EXPECT_EQ(halo.at(7, 7 + 5), 0);       // distance 5: outside
}

TEST(HaloMaskTest, EnclosedHolesFillButOpenNotchesDoNot) {
    // The same outline, once closed and once with a gap to the outside at the top.
    std::vector<std::string> closed = {
        "..........................", "..........................", "..######################..",
        "..#....................#..", "..#....................#..", "..#....................#..",
        "..#....................#..", "..#....................#..", "..#....................#..",
        "..#....................#..", "..#....................#..", "..#....................#..",
        "..#....................#..", "..#....................#..", "..#....................#..",
        "..#....................#..", "..######################..", "..........................",
    };
    std::vector<std::string> open = closed;
    open[2] = "..#....................#..";

    const AlphaPlane closedHalo = haloMask(planeFrom(closed));
    const AlphaPlane openHalo = haloMask(planeFrom(open));
    EXPECT_EQ(closedHalo.at(13, 9), 255) << "a hole inside the outline is cut out with the rocket";
    EXPECT_EQ(openHalo.at(13, 9), 0) << "a notch open to the outside stays";
    EXPECT_EQ(openHalo.at(5, 9), 255) << "near the wall it is covered by the disc";
}

TEST(HaloMaskTest, HalfAlphaWallsEncloseAndLesserOnesLeak) {
    const auto ring = [](char wall) {
        std::vector<std::string> rows(16, std::string(16, '.'));
        for (int i = 1; i < 15; ++i) {
            rows[1][i] = rows[14][i] = rows[i][1] = rows[i][14] = wall;
        }
        return planeFrom(rows);
    };
    // Walls of 128 count as solid: the inside is filled and the disc spreads from it at full strength.
    EXPECT_EQ(haloMask(ring('+')).at(7, 7), 255);
    // Walls of 127 let the outside in; the inside keeps its own alpha and only the walls' soft glow
    // reaches the centre region, far below full.
    EXPECT_EQ(haloMask(ring('-')).at(7, 7), 0);
    EXPECT_EQ(haloMask(ring('-')).at(1, 1), 127);
}

TEST(HaloMaskTest, EdgesAndBadPlanes) {
    EXPECT_TRUE(haloMask(AlphaPlane{}).values.empty());
    // A solid pixel at the very border spreads only inside the plane.
    AlphaPlane corner = emptyPlane(4, 4);
    corner.values[0] = 255;
    const AlphaPlane cornerHalo = haloMask(corner);
    EXPECT_EQ(cornerHalo.at(2, 2), 255);
    EXPECT_EQ(cornerHalo.at(3, 3), 168); // distance 4.24: weight 0.657
    EXPECT_THROW(haloMask(AlphaPlane{3, 3, std::vector<std::uint8_t>(8, 0)}), std::invalid_argument);
}

} // namespace
} // namespace brimlow
