#pragma once

#include "menubar/BrandPalette.h"

#include <QColor>
#include <QFont>
#include <QString>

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

// The look a widget was given, read from its palette: dark when its window colour is dark.
AppearanceMatch appearanceOf(const QWidget& widget);

// Marks a label (or any widget the style sheet colours) with a tone and re-polishes it.
void setTone(QWidget& widget, SettingsLook::Tone tone);

// Marks a push button as destructive (red label) or as the prominent, teal-filled action.
void setDestructive(QWidget& button);
void setProminent(QWidget& button);

} // namespace brimlow
