#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace brimlow {

// The percentage drawn as a square tray icon, for hosts that do not draw an item's label: the text in
// the panel's label colour, as large as the square's width allows (at most 60 % of its height), centred.
// A transparent square for an empty text.
QImage renderTitleIcon(const QString& text, const QColor& ink, int pixels);

} // namespace brimlow
