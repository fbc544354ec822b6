#pragma once

#include <QFont>

namespace brimlow {

// A font of the given size in logical pixels (the designer's points) and weight, in the application's
// font family. Qt sizes fonts in typographic points; this converts at the screen's logical resolution so a
// size of 12 draws glyphs 12 pixels tall on a standard screen.
QFont viewFont(double size, QFont::Weight weight = QFont::Normal);

// The user's text size, relative to the default: the application font against the desktop's usual 10
// points. Views multiply their scaled sizes by it; from `accessibilityScale` on, layouts that only work
// for ordinary sizes switch to their stacked form.
struct UserTextSize {
    double scale = 1;
    bool isAccessibilitySize() const noexcept { return scale >= accessibilityScale; }

    static constexpr double accessibilityScale = 1.6;
    static UserTextSize current();
};

} // namespace brimlow
