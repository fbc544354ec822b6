#pragma once

#include "menubar/BrandPalette.h"
#include "menubar/MenuBarIcon.h"
#include "menubar/MenuBarRocket.h"

#include <QColor>
#include <QImage>
#include <optional>
#include <vector>

namespace brimlow {

// Draws the menu-bar icon, 20 × 20 points: a faint ring, a teal arc for the share left, and the rocket
// at the arc's head with a clear gap cut into the ring around it. The bitmap is reused from frame to
// frame while the scale stays the same, and the rocket is tinted at most once per ink colour.
class MenuBarRenderer {
public:
    // The rocket tinted in one ink colour.
    struct Tint {
        QColor ink;
        QImage rocket;
    };

    static constexpr QColor progressInk = brandBrightTeal;

    explicit MenuBarRenderer(MenuBarRocket rocket);

    // One frame, round(20 × scale) pixels square with that device pixel ratio; the rocket and track in
    // `ink` (the menu bar's label colour). Nothing when the bitmap or the tinted rocket cannot be made.
    std::optional<QImage> render(const QColor& ink, const MenuBarIcon& frame, double scale);

    const MenuBarRocket& rocket() const { return rocket_; }
    // The reusable bitmap, absent before the first frame or when the last one could not be made.
    const std::optional<QImage>& context() const { return context_; }
    // The scale `context` was made for; 0 before the first frame.
    double scale() const { return scale_; }
    // At most two, the most recent last.
    const std::vector<Tint>& tints() const { return tints_; }

private:
    void prepareContext(double scale);
    const QImage* tintFor(const QColor& ink) const;

    MenuBarRocket rocket_;
    std::optional<QImage> context_;
    double scale_ = 0;
    std::vector<Tint> tints_;
};

} // namespace brimlow
