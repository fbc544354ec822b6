/*
 * Picks between a dark and a light brand colour; none counts as light, so surfaceOpaqueColor gives
 * paper unless dark.
 */
#include "menubar/BrandPalette.h"

namespace brimlow {

QColor resolveForAppearance(AppearanceMatch appearance, const QColor& dark, const QColor& light) noexcept {
    return appearance == AppearanceMatch::dark ? dark : light;
}

QColor surfaceOpaqueColor(AppearanceMatch appearance) noexcept {
    return resolveForAppearance(appearance, brandDeepNavy, brandPaper);
}

} // namespace brimlow
