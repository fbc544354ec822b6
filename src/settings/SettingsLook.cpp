#include "settings/SettingsLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace brimlow {

namespace {

QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

SettingsLook SettingsLook::forAppearance(AppearanceMatch appearance) {
    SettingsLook look;
    look.appearance = appearance == AppearanceMatch::dark ? AppearanceMatch::dark : AppearanceMatch::light;
    const bool dark = look.appearance == AppearanceMatch::dark;
    look.window = dark ? QColor(11, 26, 46) : QColor(241, 235, 223);
    look.rowFill = settingsRowFill.resolved(look.appearance);
    look.text = dark ? QColor(246, 239, 226) : QColor(26, 30, 38);
    look.secondaryText = dark ? QColor(246, 239, 226, 150) : QColor(26, 30, 38, 145);
    look.divider = dark ? QColor(255, 255, 255, 28) : QColor(9, 34, 68, 30);
    look.controlFill = dark ? QColor(255, 255, 255, 26) : QColor(255, 255, 255);
    look.controlBorder = dark ? QColor(255, 255, 255, 40) : QColor(9, 34, 68, 45);
    return look;
}

QColor SettingsLook::tone(Tone tone) const {
    switch (tone) {
    case Tone::primary: return text;
    case Tone::secondary: return secondaryText;
    case Tone::teal: return brandTeal.resolved(appearance);
    case Tone::orange: return brandOrange.resolved(appearance);
    case Tone::red: return brandRed.resolved(appearance);
    }
    return text;
}

QString SettingsLook::styleSheet() const {
    const bool dark = appearance == AppearanceMatch::dark;
    const QColor red = tone(Tone::red);
    const QColor disabledText = withAlpha(text, 0.35);
    const QColor pressed = dark ? QColor(255, 255, 255, 46) : QColor(9, 34, 68, 20);
    const QColor prominent = brandDeepTeal;
    const QColor prominentPressed = prominent.darker(120);
    return QStringLiteral(R"(
QLabel { color: %1; background: transparent; }
QLabel[tone="secondary"] { color: %2; }
QLabel[tone="teal"] { color: %3; }
QLabel[tone="orange"] { color: %4; }
QLabel[tone="red"] { color: %5; }
QToolTip { color: %1; background: %6; border: 1px solid %7; padding: 4px; }
QPushButton {
  color: %1; background: %8; border: 1px solid %7; border-radius: 6px;
  padding: 3px 11px; min-height: 18px;
}
QPushButton:hover { border-color: %9; }
QPushButton:pressed { background: %10; }
QPushButton:disabled { color: %11; }
QPushButton:focus { outline: none; }
QPushButton[destructive="true"] { color: %5; }
QPushButton[destructive="true"]:disabled { color: %12; }
QPushButton[prominent="true"] { color: white; background: %13; border: 1px solid %13; }
QPushButton[prominent="true"]:pressed { background: %14; }
QPushButton[prominent="true"]:disabled { color: rgba(255,255,255,0.55); background: %15; border-color: %15; }
QLineEdit {
  color: %1; background: %16; border: 1px solid %7; border-radius: 6px; padding: 4px 8px;
  selection-background-color: %3;
}
QLineEdit:focus { border: 2px solid %3; padding: 3px 7px; }
QComboBox {
  color: %1; background: %8; border: 1px solid %7; border-radius: 6px; padding: 2px 22px 2px 9px;
  min-height: 18px;
}
QComboBox:disabled { color: %11; }
QComboBox::drop-down { border: none; width: 20px; }
QComboBox::down-arrow { image: url(:/settings/%17); width: 9px; height: 9px; }
QComboBox QAbstractItemView {
  color: %1; background: %6; border: 1px solid %7; selection-background-color: %3;
  selection-color: white; outline: none; padding: 4px;
}
QScrollArea, QScrollArea > QWidget > QWidget#setupList { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %18; border-radius: 3px; min-height: 30px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)")
        .arg(css(text), css(secondaryText), css(tone(Tone::teal)), css(tone(Tone::orange)), css(red),
             css(rowFill), css(controlBorder), css(controlFill), css(withAlpha(text, 0.4)))
        .arg(css(pressed), css(disabledText), css(withAlpha(red, 0.4)), css(prominent), css(prominentPressed),
             css(withAlpha(prominent, 0.45)), css(dark ? QColor(255, 255, 255, 20) : QColor(255, 255, 255)),
             dark ? QStringLiteral("chevron-dark.svg") : QStringLiteral("chevron-light.svg"),
             css(withAlpha(text, 0.3)));
}

void SettingsLook::apply(QWidget& root) const {
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, rowFill);
    palette.setColor(QPalette::AlternateBase, rowFill);
    palette.setColor(QPalette::Button, controlFill);
    palette.setColor(QPalette::Highlight, tone(Tone::teal));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::ToolTipBase, rowFill);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(text, 0.35));
    palette.setColor(QPalette::Disabled, QPalette::Text, withAlpha(text, 0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(text, 0.35));
    root.setPalette(palette);
    root.setStyleSheet(styleSheet());
}

QFont SettingsLook::font(Font font) {
    QFont result = font == Font::code ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    switch (font) {
    case Font::body: result.setPixelSize(13); break;
    case Font::headline:
        result.setPixelSize(13);
        result.setWeight(QFont::Bold);
        break;
    case Font::callout: result.setPixelSize(12); break;
    case Font::footnote: result.setPixelSize(11); break;
    case Font::caption: result.setPixelSize(11); break;
    case Font::code: result.setPixelSize(11); break;
    }
    return result;
}

AppearanceMatch appearanceOf(const QWidget& widget) {
    return widget.palette().color(QPalette::Window).lightness() < 128 ? AppearanceMatch::dark
                                                                       : AppearanceMatch::light;
}

namespace {

void repolish(QWidget& widget) {
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

} // namespace

void setTone(QWidget& widget, SettingsLook::Tone tone) {
    static constexpr const char* names[] = {"primary", "secondary", "teal", "orange", "red"};
    const char* name = names[static_cast<int>(tone)];
    if (widget.property("tone").toString() == QLatin1String(name)) return;
    widget.setProperty("tone", QString::fromLatin1(name));
    repolish(widget);
}

void setDestructive(QWidget& button) {
    button.setProperty("destructive", true);
    repolish(button);
}

void setProminent(QWidget& button) {
    button.setProperty("prominent", true);
    repolish(button);
}

} // namespace brimlow
