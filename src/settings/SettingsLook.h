#pragma once

#include "menubar/BrandPalette.h"
#include "menubar/ViewAppearance.h"

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QWidget;

namespace brimlow {

// The settings window's colours, fonts and control styles for one appearance. Colours that depend
// on the appearance are applied as the widgets' palette and style sheet, so switching the theme
// re-colours the window and its sheets without rebuilding them.
struct SettingsLook {
    // The kinds of text the sections show.
    enum class Font { body, headline, callout, footnote, caption, code };
    // Text colours by purpose; labels carry one as their "tone" property.
    enum class Tone { primary, secondary, teal, orange, red };

    AppearanceMatch appearance = AppearanceMatch::light;
    QColor window;
    QColor rowFill;
    QColor text;
    QColor secondaryText;
    QColor divider;
    QColor controlFill;
    QColor controlBorder;

    static SettingsLook forAppearance(AppearanceMatch appearance);

    QColor tone(Tone tone) const;
    QString styleSheet() const;
    void apply(QWidget& root) const;

    static QFont font(Font font);
};

// Marks a label (or any widget the style sheet colours) with a tone and re-polishes it.
void setTone(QWidget& widget, SettingsLook::Tone tone);

// Draws a push button in the shared secondary style, red when destructive; or as the prominent,
// deep-teal filled action.
void setSecondary(QAbstractButton& button);
void setDestructive(QAbstractButton& button);
void setProminent(QAbstractButton& button);

} // namespace brimlow
