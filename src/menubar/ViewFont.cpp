/*
 * Makes fonts sized in logical pixels, and measures the user's text size against the desktop
 * default.
 */
#include "menubar/ViewFont.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace brimlow {

namespace {

constexpr double standardDpi = 96;
constexpr double desktopDefaultPoints = 10;

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : standardDpi;
    return dpi > 0 ? dpi : standardDpi;
}

} // namespace

QFont viewFont(double size, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // Points are pixels times 72 over the DPI: a size of 12 at 96 DPI gives 9 points. Sizes below
    // 1 are raised to 1.
    font.setPointSizeF(std::max(1.0, size) * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

UserTextSize UserTextSize::current() {
    const double points = QGuiApplication::font().pointSizeF();
    if (!(points > 0)) {
        return {};
    }
    // An application font of 12 points gives a scale of 1.2. A missing or zero size keeps the
    // default of 1.
    return {std::clamp(points / desktopDefaultPoints, 0.75, 3.0)};
}

} // namespace brimlow
