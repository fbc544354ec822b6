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
// frame while the scale stays the same, the rocket is tinted at most once per ink colour, and the faint
// ring, the same in every frame, is drawn once per ink and scale and copied into each frame.
//
// A frame runs ten times a second all day, so it is drawn in a way that keeps Qt from handing fills to
// its thread pool (which it does for any fill of many spans, tiny bitmaps included): the opaque arc is
// filled in Source mode, which Qt fills in place and which gives the same pixels as SourceOver for an
// opaque colour, and the turned halo and rocket are drawn a few rows at a time.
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
    // The faint ring in `ink` at the context's size and scale, made when the ink or the scale changes.
    const QImage& trackFor(const QColor& ink);

    MenuBarRocket rocket_;
    std::optional<QImage> context_;
    double scale_ = 0;
    std::vector<Tint> tints_;
    // The ring of the last ink at the context's scale; null when none is drawn yet.
    QColor trackInk_;
    QImage track_;
};

} // namespace brimlow
