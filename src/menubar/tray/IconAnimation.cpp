/*
 * Decides whether the tray icon animates and builds each frame. That frame is the static arc or
 * the moving rocket, with a random jitter that grows as the weekly share runs out.
 */
#include "menubar/tray/IconAnimation.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace brimlow {

bool iconAnimates(const IconAnimationState& state) noexcept {
    return !state.reduceMotion && state.hasGauge && !state.screenLocked && state.sessionActive;
}

MenuBarIcon::Shake menuBarShake(double weekly, const UniformRandom& random) {
    // k is 1 with nothing left and 0 at 35 %. A weekly share of 0.175 gives k = 0.5, which allows
    // up to 0.45 points of jitter and 4.5 degrees.
    const double k = (0.35 - weekly) / 0.35;
    if (!(k > 0)) {
        return {};
    }
    const double strength = std::min(k, 1.0);
    const double a = random(-0.9, 0.9);
    const double b = random(-9.0, 9.0);
    return {strength * a, strength * b * std::numbers::pi / 180};
}

MenuBarIcon iconFrame(const MenuBarGauge& gauge, const MenuBarMotion& motion, bool reduceMotion,
                      const UniformRandom& random) {
    const double r = gauge.remaining.value_or(0);
    if (reduceMotion || !gauge.remaining) {
        // The arc sweeps a full turn times the share left. Without a gauge, r is 0, so both the
        // share and the angle are 0.
        return {r, 2 * std::numbers::pi * r, {}};
    }
    return {r, motion.angle, menuBarShake(gauge.weekly, random)};
}

UniformRandom systemUniformRandom() {
    return [](double low, double high) {
        // bounded() excludes the upper end; the difference from a closed range is below any pixel.
        return low + QRandomGenerator::system()->bounded(high - low);
    };
}

} // namespace brimlow
