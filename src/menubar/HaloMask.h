#pragma once

#include <cstdint>
#include <vector>

namespace brimlow {

// One byte per pixel, row by row from the top.
struct AlphaPlane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;

    std::uint8_t at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// The cut-out around the rocket, from the rocket's alpha: everything not reachable from the border
// through pixels with alpha below 128 counts as solid (so holes inside the outline are filled, notches
// open to the outside are not), then the shape grows by a soft disc of radius 4.9 pixels, full weight
// out to 3.9. The result has the plane's size. Throws std::invalid_argument when the values do not fill
// the plane.
AlphaPlane haloMask(const AlphaPlane& rocketAlpha);

} // namespace brimlow
