#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QWidget;

namespace brimlow {

// The secondary buttons of the popover, the settings window and the link sheet: a bordered, gray-tinted
// rounded button with a primary label; a destructive button is tinted and labelled red. Control size and
// enablement come from the surroundings.
class SecondaryButtonStyle : public QProxyStyle {
    Q_OBJECT

public:
    enum class Role { normal, cancel, destructive };
    enum class ControlSize { small, regular };

    // The style every such button shares for the life of the process (made on first use, after the
    // application object exists).
    static SecondaryButtonStyle& shared();

    // Draws `button` in this style with a role and a control size (which also sets its font size).
    static void apply(QAbstractButton& button, Role role = Role::normal,
                      ControlSize size = ControlSize::regular);
    // Every button inside `container` (made so far), with the given control size and their own roles.
    static void applyToAll(QWidget& container, ControlSize size = ControlSize::regular);

    static Role role(const QWidget& button);
    static ControlSize controlSize(const QWidget& button);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // The button's fill and label colours in a state, for `dark` appearances or light ones.
    struct Colors {
        QColor fill;
        QColor border;
        QColor label;
    };
    static Colors colors(Role role, bool dark, bool enabled, bool pressed, bool hovered);

private:
    SecondaryButtonStyle();
};

} // namespace brimlow
