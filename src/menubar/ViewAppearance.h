#pragma once

#include "limits/SubscriptionLimits.h"
#include "menubar/BrandPalette.h"

#include <QColor>
#include <QPalette>

class QWidget;

namespace brimlow {

// The appearance a widget draws in, taken from its palette: a dark window colour means dark. Views set
// the palette of viewPalette() on their top widget, so every child resolves the brand's light/dark colours
// when it paints and follows a theme change without being rebuilt.
AppearanceMatch appearanceOf(const QPalette& palette) noexcept;
AppearanceMatch appearanceOf(const QWidget& widget) noexcept;

// The palette of the popover and the settings window in an appearance: labels, fields and accents.
QPalette viewPalette(AppearanceMatch appearance);

// The desktop's neutral colours: text, secondary text, the faint fill of tracks and badges, dividers.
inline constexpr AppearanceColor labelColor{QColor(0, 0, 0, 217), QColor(255, 255, 255, 230)};
inline constexpr AppearanceColor secondaryLabelColor{QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
inline constexpr AppearanceColor tertiaryFillColor{QColor(0, 0, 0, 20), QColor(255, 255, 255, 31)};
inline constexpr AppearanceColor separatorColor{QColor(0, 0, 0, 26), QColor(255, 255, 255, 38)};

// The system accent colours the cards use beside the brand palette.
inline constexpr AppearanceColor systemIndigo{QColor(88, 86, 214), QColor(94, 92, 230)};
inline constexpr AppearanceColor systemTeal{QColor(48, 176, 199), QColor(64, 200, 224)};
inline constexpr AppearanceColor systemOrange{QColor(255, 149, 0), QColor(255, 159, 10)};
inline constexpr AppearanceColor systemRed{QColor(255, 59, 48), QColor(255, 69, 58)};

// The colour that marks an account's provider wherever its card is listed: indigo for Claude, teal for
// Codex.
constexpr AppearanceColor providerColor(SubscriptionLimits::Provider provider) noexcept {
    return provider == SubscriptionLimits::Provider::claude ? systemIndigo : systemTeal;
}

} // namespace brimlow
