#pragma once

namespace brimlow {

// The rocket's place on the menu-bar ring and the animation time behind it. It circles fast while much
// of the week is left, crawls as it runs out, and stutters below 35 % weekly remaining.
struct MenuBarMotion {
    // Clock angle in radians, clockwise from twelve o'clock, within [0, 2π).
    double angle = 0;
    // Seconds of animation time summed over all steps.
    double elapsed = 0;

    // The longest step taken at once: a late timer tick must not fling the rocket round the ring.
    static constexpr double maximumStep = 0.25;

    // One animation step of `step` seconds (capped to 0...maximumStep; not a number counts as 0) at the
    // gauge's weekly remaining fraction (not a number counts as nothing left).
    void advance(double step, double weekly) noexcept;
};

// The weekly fraction as the motion may use it: a finite number, whatever came in. Not a number counts
// as nothing left, the infinities become the largest finite numbers of their sign.
double finiteWeeklyFraction(double weekly) noexcept;

} // namespace brimlow
