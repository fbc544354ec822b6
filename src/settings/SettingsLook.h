#pragma once

#include "menubar/BrandPalette.h"
#include "menubar/ViewAppearance.h"

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QWidget;

namespace brimlow {

// The settings window's colours, fonts and control styles for one appearance. The application's look
// (AppAppearance) is laid on its palette, which carries it to every widget (whose painting resolves the
// brand's light/dark colours from it); text tones and the few controls drawn from a style sheet of their
// own are re-coloured from it, so a new look re-colours the window and its sheets without rebuilding
// them. No style sheet is set on a container: one would replace the palettes its children inherit.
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
    // The style sheet of a control that draws from one (fields, pickers, the prominent button,
    // scroll bars); empty for every other widget.
    QString styleSheetFor(const QWidget& widget) const;
    // Re-colours `root` and everything inside it, child windows included, in this look: the toned texts
    // and the controls drawn from a style sheet. Sets no palette: the look's palette is inherited.
    void apply(QWidget& root) const;
    // Re-colours one widget for the look its palette holds.
    static void restyle(QWidget& widget);
    // Re-colours one widget in this look.
    void restyleIn(QWidget& widget) const;

    static QFont font(Font font);
};

// Gives a label's text a tone; the colour follows the label's appearance from then on.
void setTone(QWidget& widget, SettingsLook::Tone tone);
// A field or picker drawn in the window's style.
void setSettingsControl(QWidget& control);

// Draws a push button in the shared secondary style, red when destructive; or as the prominent,
// deep-teal filled action.
void setSecondary(QAbstractButton& button);
void setDestructive(QAbstractButton& button);
void setProminent(QAbstractButton& button);

} // namespace brimlow
