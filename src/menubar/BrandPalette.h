#pragma once

#include <QColor>

namespace brimlow {

// What an appearance best matches among the two system appearances; `none` when it matches neither.
enum class AppearanceMatch { none, light, dark };

// Fixed brand colours, sRGB, fully opaque.
inline constexpr QColor brandNavy{9, 34, 68};
inline constexpr QColor brandCream{246, 239, 226};
inline constexpr QColor brandPaper{251, 247, 239};
inline constexpr QColor brandBrightTeal{47, 181, 165};
inline constexpr QColor brandDeepTeal{23, 112, 102};
inline constexpr QColor brandDeepNavy{18, 36, 58};

// The dark value when the appearance is dark; the light value for a light appearance and for one that
// matches neither.
QColor resolveForAppearance(AppearanceMatch appearance, const QColor& dark, const QColor& light) noexcept;

// A colour with one value for light appearances and one for dark ones, resolved when it is drawn so that
// a view follows appearance changes without being rebuilt.
struct AppearanceColor {
    QColor light;
    QColor dark;

    QColor resolved(AppearanceMatch appearance) const noexcept {
        return resolveForAppearance(appearance, dark, light);
    }
};

inline constexpr AppearanceColor brandTeal{brandDeepTeal, brandBrightTeal};
inline constexpr AppearanceColor brandInk{brandNavy, brandCream};
inline constexpr AppearanceColor brandOrange{QColor(168, 83, 0), QColor(255, 177, 78)};
inline constexpr AppearanceColor brandRed{QColor(179, 38, 30), QColor(255, 122, 112)};
inline constexpr AppearanceColor menuCardFill{brandPaper, brandNavy};
inline constexpr AppearanceColor settingsRowFill{brandPaper, brandDeepNavy};

// The flat window background used when transparency is reduced.
QColor surfaceOpaqueColor(AppearanceMatch appearance) noexcept;

} // namespace brimlow
