/*
 * Builds the clearance mask cut around the rocket. A flood fill from the image border finds the
 * background, every other pixel becomes fully opaque, and a soft-edged disc dilation grows that
 * solid shape outward. The disc kernel is computed once and reused for every call.
 */
#include "menubar/HaloMask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace brimlow {

namespace {

// Alpha at or above this blocks the flood fill, so antialiased edge pixels below it stay
// background.
constexpr std::uint8_t opaqueFrom = 128;

struct KernelTap {
    int dx;
    int dy;
    double weight;
};

// A disc of radius 4.9 pixels with a linear one-pixel edge: 69 taps, 45 of them at full weight.
std::vector<KernelTap> dilationKernel() {
    std::vector<KernelTap> taps;
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            // The weight is 4.9 minus the tap's distance, clamped to 0...1: (4,0) at distance 4
            // gets 0.9, (3,3) at about 4.24 gets about 0.66, and (5,0) at 5 is left out.
            const double weight = std::min(std::max(4.9 - std::sqrt(double(dx * dx + dy * dy)), 0.0), 1.0);
            if (weight > 0) {
                taps.push_back({dx, dy, weight});
            }
        }
    }
    return taps;
}

// Marks the pixels reachable from the border through see-through pixels (4-neighbours, explicit stack).
std::vector<bool> outsidePixels(const AlphaPlane& plane) {
    const int w = plane.width;
    const int h = plane.height;
    std::vector<bool> outside(static_cast<std::size_t>(w) * h, false);
    std::vector<std::pair<int, int>> pending;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return;
        }
        const std::size_t index = static_cast<std::size_t>(y) * w + x;
        if (outside[index] || plane.values[index] >= opaqueFrom) {
            return;
        }
        outside[index] = true;
        pending.emplace_back(x, y);
    };
    // Seeds come only from see-through border pixels; an opaque border pixel starts nothing, and a
    // plane with no rows or columns seeds nothing.
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    // A pending stack in place of recursion keeps large fills from exhausting the call stack.
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
    return outside;
}

} // namespace

AlphaPlane haloMask(const AlphaPlane& rocketAlpha) {
    const int w = rocketAlpha.width;
    const int h = rocketAlpha.height;
    if (w < 0 || h < 0 || rocketAlpha.values.size() != static_cast<std::size_t>(w) * h) {
        throw std::invalid_argument("alpha plane size does not match its values");
    }
    AlphaPlane solid = rocketAlpha;
    const std::vector<bool> outside = outsidePixels(rocketAlpha);
    for (std::size_t i = 0; i < solid.values.size(); ++i) {
        // Enclosed pixels become 255. Background pixels keep their own alpha, so the soft outer
        // edge of the rocket carries into the dilation.
        if (!outside[i]) {
            solid.values[i] = 255;
        }
    }

    static const std::vector<KernelTap> kernel = dilationKernel();
    AlphaPlane halo{w, h, std::vector<std::uint8_t>(solid.values.size(), 0)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double strongest = 0;
            for (const KernelTap& tap : kernel) {
                const int sx = x + tap.dx;
                const int sy = y + tap.dy;
                if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                    // This is a grey-scale dilation: each output is the strongest weighted alpha
                    // within the disc, so a pixel 4 pixels from an opaque one gets round(0.9 ×
                    // 255) = 230.
                    strongest = std::max(strongest, tap.weight * solid.at(sx, sy));
                }
            }
            halo.values[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(std::round(strongest));
        }
    }
    return halo;
}

} // namespace brimlow
