/*
 * A proxy over Fusion that redraws push buttons as rounded, tinted boxes and sizes them from a
 * small table of metrics per control size. apply stores the role and the control size as dynamic
 * properties, sets the font and hover tracking, and then points the button at the one shared
 * style. The drawing and sizing overrides read those properties back on every call. The bevel and
 * the label both take their colours from colors, using the state flags of the style option passed
 * in. Every other element, and any call without a widget, is passed on to Fusion.
 */
#include "menubar/SecondaryButtonStyle.h"

#include "menubar/ViewAppearance.h"
#include "menubar/ViewFont.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace brimlow {

namespace {

// These are the dynamic property names under which apply stores the role and the size as ints;
// role() and controlSize() read them back.
constexpr const char* roleProperty = "brimlowButtonRole";
constexpr const char* sizeProperty = "brimlowControlSize";

struct Metrics {
    double fontSize;
    int height;
    int horizontalPadding;
    double radius;
};

// Anything other than small gets the regular values: font size, minimum height, padding on each
// side, and corner radius.
Metrics metricsFor(SecondaryButtonStyle::ControlSize size) {
    return size == SecondaryButtonStyle::ControlSize::small ? Metrics{11.5, 22, 9, 5.5}
                                                            : Metrics{13, 28, 13, 6.5};
}

} // namespace

SecondaryButtonStyle::SecondaryButtonStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

SecondaryButtonStyle& SecondaryButtonStyle::shared() {
    // Lives as long as the process; buttons keep pointing at it.
    static auto* style = new SecondaryButtonStyle;
    return *style;
}

void SecondaryButtonStyle::apply(QAbstractButton& button, Role role, ControlSize size) {
    button.setProperty(roleProperty, static_cast<int>(role));
    button.setProperty(sizeProperty, static_cast<int>(size));
    button.setFont(viewFont(metricsFor(size).fontSize));
    // Without WA_Hover, Qt sets no State_MouseOver, and colors() would never lighten the fill on
    // hover.
    button.setAttribute(Qt::WA_Hover);
    button.setStyle(&shared());
    // A new font and these metrics change the size hint, so layouts must be told to ask again.
    button.updateGeometry();
}

void SecondaryButtonStyle::applyToAll(QWidget& container, ControlSize size) {
    // findChildren searches recursively, so nested buttons are restyled as well. Each keeps its
    // stored role, or normal if none was ever set.
    for (QAbstractButton* button : container.findChildren<QAbstractButton*>()) {
        apply(*button, role(*button), size);
    }
}

SecondaryButtonStyle::Role SecondaryButtonStyle::role(const QWidget& button) {
    const QVariant value = button.property(roleProperty);
    // A button that never went through apply reads as normal; controlSize likewise falls back to
    // regular.
    return value.isValid() ? static_cast<Role>(value.toInt()) : Role::normal;
}

SecondaryButtonStyle::ControlSize SecondaryButtonStyle::controlSize(const QWidget& button) {
    const QVariant value = button.property(sizeProperty);
    return value.isValid() ? static_cast<ControlSize>(value.toInt()) : ControlSize::regular;
}

SecondaryButtonStyle::Colors SecondaryButtonStyle::colors(Role role, bool dark, bool enabled, bool pressed,
                                                          bool hovered) {
    const AppearanceMatch appearance = dark ? AppearanceMatch::dark : AppearanceMatch::light;
    const bool destructive = role == Role::destructive;
    // Gray tint, or red for a destructive button.
    QColor tint =
        destructive ? systemRed.resolved(appearance) : (dark ? QColor(152, 152, 157) : QColor(142, 142, 147));
    // For example, a light button that is hovered and pressed gets 0.16 + 0.05 + 0.12 = 0.33 fill
    // alpha. When disabled, that is halved to 0.165.
    double fillAlpha = dark ? 0.26 : 0.16;
    if (hovered) {
        fillAlpha += 0.05;
    }
    if (pressed) {
        fillAlpha += 0.12;
    }
    Colors colors;
    colors.fill = tint;
    colors.fill.setAlphaF(enabled ? fillAlpha : fillAlpha * 0.5);
    colors.border = tint;
    // The border ignores hover and press. A disabled button gets 0.08 in both appearances.
    colors.border.setAlphaF(enabled ? (dark ? 0.22 : 0.18) : 0.08);
    colors.label = destructive ? systemRed.resolved(appearance) : labelColor.resolved(appearance);
    if (!enabled) {
        colors.label.setAlphaF(colors.label.alphaF() * 0.4);
    }
    return colors;
}

void SecondaryButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                         QPainter* painter, const QWidget* widget) const {
    // Focus frames on widgets that are not buttons still come from the base style.
    if (element == PE_FrameFocusRect && widget && qobject_cast<const QAbstractButton*>(widget)) {
        return; // The focus ring is drawn with the bevel.
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SecondaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const {
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!buttonOption || !widget || (element != CE_PushButton && element != CE_PushButtonBevel)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (element == CE_PushButton) {
        // The bevel goes back through this same override. The label is then drawn by the base
        // style in the role's colour, computed from the same state.
        drawControl(CE_PushButtonBevel, option, painter, widget);
        QStyleOptionButton label = *buttonOption;
        label.rect = subElementRect(SE_PushButtonContents, option, widget);
        const bool dark = appearanceOf(option->palette) == AppearanceMatch::dark;
        const Colors c = colors(role(*widget), dark, option->state & State_Enabled,
                                option->state & State_Sunken, option->state & State_MouseOver);
        label.palette.setColor(QPalette::ButtonText, c.label);
        label.state &= ~State_HasFocus;
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
        return;
    }
    const bool dark = appearanceOf(option->palette) == AppearanceMatch::dark;
    // A checked button (State_On) is filled as if pressed here. The label call passes only
    // State_Sunken, which does not affect the label colour for either role.
    const bool pressed = option->state & (State_Sunken | State_On);
    const Colors c =
        colors(role(*widget), dark, option->state & State_Enabled, pressed, option->state & State_MouseOver);
    const Metrics metrics = metricsFor(controlSize(*widget));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel antialiased border on whole pixels, so it is not
    // clipped at the widget's edge.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, metrics.radius, metrics.radius);
    painter->fillPath(path, c.fill);
    painter->setPen(QPen(c.border, 1));
    painter->drawPath(path);
    // The ring needs both flags, so focus gained by a mouse click draws none. The ring is inset
    // one pixel, with the radius reduced by one to stay parallel to the border.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
        QColor ring = brandTeal.resolved(dark ? AppearanceMatch::dark : AppearanceMatch::light);
        ring.setAlphaF(0.7);
        painter->setPen(QPen(ring, 2));
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), metrics.radius - 1, metrics.radius - 1);
    }
    painter->restore();
}

QSize SecondaryButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                             const QSize& contentsSize, const QWidget* widget) const {
    if (type != CT_PushButton || !widget) {
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    }
    const Metrics metrics = metricsFor(controlSize(*widget));
    // For example, a small button with a 40-pixel label becomes 58 wide and at least 22 high.
    // Contents taller than that keep their own height.
    return {contentsSize.width() + 2 * metrics.horizontalPadding,
            std::max(contentsSize.height(), metrics.height)};
}

int SecondaryButtonStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                      const QWidget* widget) const {
    // No shift, so the label stays still when pressed and only the colours show the press.
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical) {
        return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace brimlow
