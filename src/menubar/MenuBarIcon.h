#pragma once

namespace brimlow {

// The values of one frame of the menu-bar icon.
struct MenuBarIcon {
    // An offset of the rocket from its place on the ring; the arc ignores it.
    struct Shake {
        // Points away from the ring's centre.
        double radial = 0;
        // Extra clock angle, radians.
        double angle = 0;
    };

    // The share of the ring covered by the arc, normally 0...1.
    double remaining = 0;
    // Clock angle of the arc's head in radians: from twelve o'clock, increasing clockwise.
    double angle = 0;
    Shake shake;
};

} // namespace brimlow
