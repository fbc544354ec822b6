#include "settings/SetupHelpButton.h"

#include "settings/FocusRing.h"
#include "settings/SettingsLook.h"
#include "settings/SetupTexts.h"
#include "settings/SymbolIcon.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace brimlow {

namespace {

constexpr int popupTextWidth = 280;
constexpr int popupPadding = 14;

// The popup's card: the row fill with a hairline edge. A window of its own, it takes the application's
// look from the application's palette, also while it is open.
class HelpPopup : public QFrame {
public:
    explicit HelpPopup(QWidget* anchor) : QFrame(anchor, Qt::Popup) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const SettingsLook look = SettingsLook::forAppearance(appearanceOf(*this));
        painter.fillRect(rect(), look.rowFill);
        painter.setPen(look.controlBorder);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

SetupHelpButton::SetupHelpButton(QString help, const QString& name, QWidget* parent)
    : QAbstractButton(parent), help_(std::move(help)) {
    setAccessibleName(name + setupText(setupTexts::helpSuffix));
    // A reader hears the help with the button, before it is opened.
    setAccessibleDescription(help_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &SetupHelpButton::showHelp);
}

void SetupHelpButton::setHelp(QString help) {
    help_ = std::move(help);
    setAccessibleDescription(help_);
    if (popup_)
        popup_->close();
}

void SetupHelpButton::showHelp() {
    if (popup_)
        return;
    auto* popup = new HelpPopup(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("helpPopup"));
    popup->setAccessibleName(accessibleName());
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(popupPadding, popupPadding, popupPadding, popupPadding);
    auto* text = new QLabel(help_, popup);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(SettingsLook::font(SettingsLook::Font::callout));
    text->setFixedWidth(popupTextWidth);
    text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // The text takes the focus, so a screen reader reads it when the popup opens; Escape closes it and
    // the focus goes back to the button.
    text->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(text);
    popup->adjustSize();
    // Below the button, kept on its screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - popup->width() / 2, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
        if (at.y() + popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height() - 4);
    }
    popup->move(at);
    popup_ = popup;
    text->setFocus(Qt::PopupFocusReason);
    popup->show();
}

void SetupHelpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SettingsLook look = SettingsLook::forAppearance(appearanceOf(*this));
    QColor color = look.secondaryText;
    if (isDown())
        color = look.text;
    const int size = std::min(width(), height()) - 2;
    painter.drawPixmap((width() - size) / 2, (height() - size) / 2,
                       symbolPixmap(Symbol::questionmarkCircle, color, size, devicePixelRatioF()));
    if (hasFocus())
        paintFocusRing(painter, *this, QRectF(rect()), std::min(width(), height()) / 2.0);
}

} // namespace brimlow
