/*
 * Builds the views' QPalette for one appearance and reads an appearance back from any palette or
 * widget. viewPalette resolves the neutral and brand colours once, writes the full set into the
 * Active and Inactive groups, then gives the Disabled group faded text over the same window and
 * field colours.
 */
#include "menubar/ViewAppearance.h"

#include <QWidget>

namespace brimlow {

AppearanceMatch appearanceOf(const QPalette& palette) noexcept {
    // QColor::lightness runs from 0 to 255, so a window colour below the midpoint counts as dark;
    // a lightness of exactly 128 counts as light.
    return palette.color(QPalette::Window).lightness() < 128 ? AppearanceMatch::dark : AppearanceMatch::light;
}

AppearanceMatch appearanceOf(const QWidget& widget) noexcept {
    return appearanceOf(widget.palette());
}

QPalette viewPalette(AppearanceMatch appearance) {
    const bool dark = appearance == AppearanceMatch::dark;
    const QColor window = surfaceOpaqueColor(appearance);
    const QColor text = labelColor.resolved(appearance);
    const QColor secondary = secondaryLabelColor.resolved(appearance);
    // In dark mode a field is a faint white wash over the window; in light mode it is solid white.
    const QColor field = dark ? QColor(255, 255, 255, 20) : QColor(255, 255, 255);
    const QColor accent = brandTeal.resolved(appearance);

    QPalette palette(window);
    // Active and Inactive get the same colours, so a window keeps its look when it loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, tertiaryFillColor.resolved(appearance));
        palette.setColor(group, QPalette::Button, dark ? brandDeepNavy.lighter(130) : QColor(255, 255, 255));
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, dark ? brandNavy : QColor(255, 255, 255));
        palette.setColor(group, QPalette::Link, accent);
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Mid, separatorColor.resolved(appearance));
    }
    // Disabled text is black or white at about a quarter opacity. Window and Base match the other
    // groups, so a disabled field keeps its background and only its text fades.
    const QColor disabled = dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64);
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, field);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return palette;
}

} // namespace brimlow
