#include "limits/MenuBarMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brimlow {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// How much the speed stutters: 0 from 35 % weekly remaining up, rising to 0.85 when nothing is left.
double judderStrength(double weekly) {
    const double shortfall = (0.35 - weekly) / 0.35;
    return shortfall <= 0 ? 0 : 0.85 * std::min(shortfall, 1.0);
}

// The share of full speed at judder pattern index `k`; never below 0.08.
double speedFactor(double strength, double k) {
    const double factor = 1 - strength * (std::sin(1.7 * k) * 0.5 * std::sin(0.63 * k) + 0.5);
    return std::isnan(factor) || factor < 0.08 ? 0.08 : factor;
}

// Half the time of one turn at full speed: 1 s with the whole week left, 60 s with nothing left.
double halfTurnSeconds(double weekly) {
    const double clamped = weekly <= 0 ? 0 : weekly > 1 ? 1 : weekly;
    return std::pow(60.0, std::pow(1 - clamped, 1.1));
}

} // namespace

double finiteWeeklyFraction(double weekly) noexcept {
    if (std::isnan(weekly)) {
        return 0;
    }
    return std::clamp(weekly, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}

void MenuBarMotion::advance(double step, double weekly) noexcept {
    const double dt = std::isnan(step) ? 0 : std::clamp(step, 0.0, maximumStep);
    const double w = finiteWeeklyFraction(weekly);
    elapsed += dt;
    // The pattern index changes twelve times a second of animation time, whatever the timer's rate.
    const double k = std::round(elapsed * 12);
    const double f = speedFactor(judderStrength(w), k);
    const double p = halfTurnSeconds(w);
    angle = std::fmod(angle + f * (dt * (twoPi / (p + p))), twoPi);
}

} // namespace brimlow
