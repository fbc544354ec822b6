#pragma once

#include "menubar/BrandPalette.h"

#include <QImage>
#include <QString>

namespace brimlow::testing {

// Pictures of the popover for people to look at: two Korean cards on the popover's surface, drawn
// offscreen over a plain desktop backdrop, at a device pixel ratio of 2.
QImage grabPopover(AppearanceMatch appearance);
// The popover with fifty accounts of long right-to-left and combining names and out-of-range numbers.
QImage grabHostilePopover(AppearanceMatch appearance);
// The rename sheet for a Korean account name.
QImage grabRenameSheet(AppearanceMatch appearance);

// Writes popover-, popover-stress- and rename- with light.png and dark.png into `folder`;
// false when one could not be written.
bool writePopoverGrabs(const QString& folder);

} // namespace brimlow::testing
