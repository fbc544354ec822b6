#pragma once

#include <QSize>
#include <optional>

namespace brimlow {

// The settings window's size, decided once when it is built: its natural size when the screen has room
// for it, else a column of the screen's height that scrolls and can only be resized in height.
struct SetupWindowLayout {
    static constexpr int width = 460;
    static constexpr int measuringHeight = 10000;
    static constexpr int screenMargin = 60;
    static constexpr int heightWithoutScreen = 740;
    static constexpr int scrollingAllowance = 120;
    static constexpr int minimumScrollingHeight = 360;

    bool scrolls = false;
    QSize size;
    QSize minimum;
    // Unbounded height is QWIDGETSIZE_MAX.
    QSize maximum;

    // `screenHeight` is the available height of the screen the window opens on, absent without one;
    // `natural` is the content's preferred size, measured within width × measuringHeight.
    static SetupWindowLayout make(std::optional<int> screenHeight, QSize natural);
};

} // namespace brimlow
