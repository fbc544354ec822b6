#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <optional>

namespace brimlow {

// The rocket that orbits the menu-bar ring, with the soft cut-out it leaves in the ring around itself.
struct MenuBarRocket {
    // The rocket drawing as loaded, untinted, in its own pixel size.
    QImage image;
    // Black, its alpha marks what is erased from the ring; 4 pixels per point.
    QImage halo;
    // The rocket's drawn size in points: 8.28 points tall, width from the image's aspect.
    QSizeF size;
    // The halo's drawn size in points: its pixel width / 4 by 12.5.
    QSizeF haloSize;

    // The process-wide rocket, built on first use; absent when the drawing is missing or unusable.
    // A failed build is not retried. Main thread only.
    static const std::optional<MenuBarRocket>& shared();
    // Loads the application's rocket drawing "MenuBarRocket" and builds the rocket from it.
    static std::optional<MenuBarRocket> load();
    // Builds the sizes and the halo from a drawing; nothing when a bitmap cannot be made.
    static std::optional<MenuBarRocket> make(const QImage& image);

    // The rocket in one colour, keeping its alpha; nothing when the bitmap cannot be made.
    std::optional<QImage> tinted(const QColor& colour) const;
};

} // namespace brimlow
