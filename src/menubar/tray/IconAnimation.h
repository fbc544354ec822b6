#pragma once

#include "limits/MenuBarGauge.h"
#include "limits/MenuBarMotion.h"
#include "menubar/MenuBarIcon.h"

#include <functional>

namespace brimlow {

// What decides whether the tray icon animates.
struct IconAnimationState {
    bool reduceMotion = false;
    bool hasGauge = false;
    bool screenLocked = false;
    bool sessionActive = true;
};

// The icon moves only while somebody can see it move, motion is welcome and there is something to show.
bool iconAnimates(const IconAnimationState& state) noexcept;

// A source of uniformly distributed numbers within a closed range.
using UniformRandom = std::function<double(double low, double high)>;

// The rocket's jitter at a weekly remaining fraction: none from 35 % up, growing to 0.9 points off the
// ring and 9 degrees along it when nothing is left. Draws the radial, then the angular part.
MenuBarIcon::Shake menuBarShake(double weekly, const UniformRandom& random);

// The frame to draw now: the static frame (arc from twelve o'clock over the share left, no shake) when
// motion is reduced or there is nothing to show, else the moving rocket with its jitter.
MenuBarIcon iconFrame(const MenuBarGauge& gauge, const MenuBarMotion& motion, bool reduceMotion,
                      const UniformRandom& random);

// The system's random source as a UniformRandom.
UniformRandom systemUniformRandom();

} // namespace brimlow
