/*
 * Builds the settings window's colours for light or dark and re-colours widgets from them. Labels
 * with a "tone" property get their text colour written into their palette. Widgets flagged as
 * settings controls or prominent buttons, and scroll bars, get a style sheet whose @placeholders
 * are filled from the look. `restyle` builds a fresh look from a widget's parent's appearance,
 * while `apply` pushes one look through a whole tree. `setTone` installs a ToneKeeper once per
 * widget so later palette or parent changes re-colour it; `setSettingsControl` and `setProminent`
 * set the property that `restyleIn` checks, then restyle at once.
 */
#include "settings/SettingsLook.h"

#include "menubar/SecondaryButtonStyle.h"
#include "menubar/ViewFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace brimlow {

namespace {

// Formats a colour as a style-sheet rgba() with alpha as a fraction to three places, e.g.
// QColor(255, 255, 255, 26) gives "rgba(255, 255, 255, 0.102)".
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

// The colour is taken by value, so the caller's colour is untouched; alpha is replaced, not
// multiplied, so a colour at alpha 0.8 given 0.35 ends at 0.35.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

SettingsLook SettingsLook::forAppearance(AppearanceMatch appearance) {
    SettingsLook look;
    // Any value other than dark is stored as light, so every later check only needs to compare
    // against dark.
    look.appearance = appearance == AppearanceMatch::dark ? AppearanceMatch::dark : AppearanceMatch::light;
    const bool dark = look.appearance == AppearanceMatch::dark;
    look.window = surfaceOpaqueColor(look.appearance);
    look.rowFill = settingsRowFill.resolved(look.appearance);
    look.text = labelColor.resolved(look.appearance);
    look.secondaryText = secondaryLabelColor.resolved(look.appearance);
    look.divider = separatorColor.resolved(look.appearance);
    // Dark controls are white at alpha 26 (about 10%) laid over the row fill; light controls are
    // opaque white.
    look.controlFill = dark ? QColor(255, 255, 255, 26) : QColor(255, 255, 255);
    look.controlBorder = dark ? QColor(255, 255, 255, 40) : QColor(9, 34, 68, 45);
    return look;
}

// Primary and secondary use the colours resolved in forAppearance; the brand tones are resolved
// for this look's appearance on each call.
QColor SettingsLook::tone(Tone tone) const {
    switch (tone) {
    case Tone::primary:
        return text;
    case Tone::secondary:
        return secondaryText;
    case Tone::teal:
        return brandTeal.resolved(appearance);
    case Tone::orange:
        return brandOrange.resolved(appearance);
    case Tone::red:
        return brandRed.resolved(appearance);
    }
    // Reached only for a value outside the enum, which can come from the int cast of a label's
    // "tone" property in restyleIn.
    return text;
}

// The widget kinds are checked in order: the "prominent" property wins over the widget's class,
// and a horizontal scroll bar falls through to an empty sheet.
QString SettingsLook::styleSheetFor(const QWidget& widget) const {
    const bool dark = appearance == AppearanceMatch::dark;
    // Taken without `resolved`, so the prominent fill does not depend on this look's appearance.
    const QColor prominent = brandDeepTeal;
    QString sheet;
    if (widget.property("prominent").toBool()) {
        sheet = QStringLiteral(R"(
QPushButton {
  color: white; background: @prominent; border: 1px solid @prominent; border-radius: 6px;
  padding: 4px 14px; min-height: 18px; font-weight: 600;
}
QPushButton:hover { border-color: @hoverBorder; }
QPushButton:pressed { background: @prominentPressed; }
QPushButton:disabled {
  color: rgba(255, 255, 255, 0.6); background: @prominentDisabled; border-color: @prominentDisabled;
}
)");
    } else if (qobject_cast<const QLineEdit*>(&widget)) {
        // On focus the border grows from 1 to 2px and the padding shrinks from 4/8 to 3/7, so the
        // text stays put (1 + 4 = 2 + 3).
        sheet = QStringLiteral(R"(
QLineEdit {
  color: @text; background: @field; border: 1px solid @border; border-radius: 6px; padding: 4px 8px;
  selection-background-color: @teal;
}
QLineEdit:focus { border: 2px solid @teal; padding: 3px 7px; }
)");
    } else if (qobject_cast<const QComboBox*>(&widget)) {
        // The 22px right padding leaves room for the 20px drop-down area, and @chevron picks the
        // light or dark arrow resource.
        sheet = QStringLiteral(R"(
QComboBox {
  color: @text; background: @control; border: 1px solid @border; border-radius: 6px;
  padding: 2px 22px 2px 9px; min-height: 18px;
}
QComboBox:hover { border-color: @hoverBorder; }
QComboBox:disabled { color: @disabled; }
QComboBox::drop-down { border: none; width: 20px; }
QComboBox::down-arrow { image: url(:/settings/@chevron); width: 9px; height: 9px; }
QComboBox QAbstractItemView {
  color: @text; background: @rowFill; border: 1px solid @border; selection-background-color: @teal;
  selection-color: white; outline: none; padding: 4px;
}
)");
    } else if (auto* bar = qobject_cast<const QScrollBar*>(&widget);
               bar && bar->orientation() == Qt::Vertical) {
        // The add-line and sub-line heights of 0 remove the arrow buttons, leaving only the handle
        // on a transparent track.
        sheet = QStringLiteral(R"(
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 3px; min-height: 30px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)");
    }
    // Every other widget gets an empty sheet, which restyleIn applies as is and so clears any
    // earlier sheet.
    if (sheet.isEmpty())
        return sheet;
    // Each name is replaced at all its occurrences, in array order. @disabled, @hoverBorder and
    // @scrollHandle are the text colour at 35%, 40% and 30% alpha, so they follow the appearance.
    const std::pair<const char*, QString> values[] = {
        {"@text", css(text)},
        {"@disabled", css(withAlpha(text, 0.35))},
        {"@teal", css(tone(Tone::teal))},
        {"@rowFill", css(rowFill)},
        {"@border", css(controlBorder)},
        {"@hoverBorder", css(withAlpha(text, 0.4))},
        {"@prominentPressed", css(prominent.darker(120))},
        {"@prominentDisabled", css(withAlpha(prominent, 0.45))},
        {"@prominent", css(prominent)},
        {"@field", css(dark ? QColor(255, 255, 255, 20) : QColor(255, 255, 255))},
        {"@control", css(controlFill)},
        {"@chevron", dark ? QStringLiteral("chevron-dark.svg") : QStringLiteral("chevron-light.svg")},
        {"@scrollHandle", css(withAlpha(text, 0.3))},
    };
    // Longer names first where one is the prefix of another ("@prominentPressed" before "@prominent").
    for (const auto& [name, value] : values)
        sheet.replace(QLatin1String(name), value);
    return sheet;
}

// findChildren searches recursively, so every descendant gets this same look rather than one built
// from its own palette.
void SettingsLook::apply(QWidget& root) const {
    // One look for the whole tree: while a new palette spreads, some widgets still hold the old one.
    restyleIn(root);
    for (QWidget* child : root.findChildren<QWidget*>())
        restyleIn(*child);
}

// Builds a new look on every call from the source widget's appearance; a window or a parentless
// widget uses its own.
void SettingsLook::restyle(QWidget& widget) {
    // A control with a style sheet of its own no longer inherits the window's palette, so its
    // appearance is its parent's.
    const QWidget* source = widget.parentWidget() && !widget.isWindow() ? widget.parentWidget() : &widget;
    forAppearance(appearanceOf(*source)).restyleIn(widget);
}

void SettingsLook::restyleIn(QWidget& widget) const {
    const SettingsLook& look = *this;
    const QVariant tone = widget.property("tone");
    if (tone.isValid()) {
        QPalette palette = widget.palette();
        const QColor color = look.tone(static_cast<Tone>(tone.toInt()));
        // Only Active is compared, but Active and Inactive are both set. Calling setPalette only
        // on a difference also stops a loop: setPalette sends the PaletteChange that ToneKeeper
        // answers with another restyle, which then finds the colour already set.
        if (palette.color(QPalette::Active, QPalette::WindowText) != color) {
            palette.setColor(QPalette::Active, QPalette::WindowText, color);
            palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
            widget.setPalette(palette);
        }
    }
    // A widget gets a sheet only when it is flagged or is a scroll bar; one flagged for a kind
    // styleSheetFor does not know receives an empty sheet.
    if (widget.property("settingsControl").toBool() || widget.property("prominent").toBool() ||
        qobject_cast<QScrollBar*>(&widget)) {
        const QString sheet = look.styleSheetFor(widget);
        // The comparison skips re-applying an identical sheet each time restyle runs.
        if (widget.styleSheet() != sheet)
            widget.setStyleSheet(sheet);
    }
}

// Footnote and caption are the same size; code text uses the system fixed-pitch family at the size
// viewFont gives for 11, not the fixed font's own size.
QFont SettingsLook::font(Font font) {
    switch (font) {
    case Font::body:
        return viewFont(13);
    case Font::headline:
        return viewFont(13, QFont::Bold);
    case Font::callout:
        return viewFont(12);
    case Font::footnote:
        return viewFont(10.5);
    case Font::caption:
        return viewFont(10.5);
    case Font::code: {
        QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        code.setPointSizeF(viewFont(11).pointSizeF());
        return code;
    }
    }
    // Fallback for a value outside the enum.
    return viewFont(13);
}

namespace {

// Keeps a toned label's colour in step with the appearance it inherits.
class ToneKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    // PaletteChange covers an inherited appearance change, and ParentChange covers reparenting,
    // since restyle reads the parent's appearance. Returning false lets the event continue to the
    // widget. The cast relies on setTone installing this filter only on a QWidget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
            SettingsLook::restyle(*static_cast<QWidget*>(watched));
        }
        return false;
    }
};

} // namespace

void setTone(QWidget& widget, SettingsLook::Tone tone) {
    // Checked before the property is written, so repeated calls (StatusLabel::setStatus makes one
    // per status) install only one filter.
    const bool first = !widget.property("tone").isValid();
    widget.setProperty("tone", static_cast<int>(tone));
    if (first)
        widget.installEventFilter(new ToneKeeper(&widget));
    SettingsLook::restyle(widget);
}

void setSettingsControl(QWidget& control) {
    control.setProperty("settingsControl", true);
    SettingsLook::restyle(control);
}

void setSecondary(QAbstractButton& button) {
    // No property is set, so restyleIn leaves these buttons' look to SecondaryButtonStyle.
    SecondaryButtonStyle::apply(button);
}

void setDestructive(QAbstractButton& button) {
    SecondaryButtonStyle::apply(button, SecondaryButtonStyle::Role::destructive);
}

void setProminent(QAbstractButton& button) {
    // styleSheetFor checks this property before the widget's class.
    button.setProperty("prominent", true);
    SettingsLook::restyle(button);
}

} // namespace brimlow
