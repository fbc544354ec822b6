#pragma once

#include "menubar/BrandPalette.h"

#include <QImage>
#include <QString>

namespace brimlow::testing {

// Pictures of the popover for people to look at: two Korean cards on the popover's surface, drawn
// offscreen over a plain desktop backdrop, at a device pixel ratio of 2.
QImage grabPopover(AppearanceMatch appearance);
// The rename sheet for a Korean account name.
QImage grabRenameSheet(AppearanceMatch appearance);

// Writes popover-light.png, popover-dark.png, rename-light.png and rename-dark.png into `folder`;
// false when one could not be written.
bool writePopoverGrabs(const QString& folder);

} // namespace brimlow::testing
