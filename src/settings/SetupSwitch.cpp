/*
 * Draws the on/off switch and builds the switch row around it. ToggleSwitch paints itself from its
 * checked, enabled and focus state and from the settings look for its appearance. SetupSwitch lays
 * out the label, a stretch and the switch, and keeps the switch showing `on_`, which only setOn
 * changes. A user flip reaches the toggled handler, which puts the switch back to `on_` and emits
 * toggledByUser with the wished value.
 */
#include "settings/SetupSwitch.h"

#include "menubar/AccessibleTree.h"
#include "settings/SettingsLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace brimlow {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click flips the switch without giving it focus, while keyboard users reach
    // it with Tab and flip it with the space bar.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsLook look = SettingsLook::forAppearance(appearanceOf(*this));
    const bool dark = look.appearance == AppearanceMatch::dark;
    // For the 36×20 size hint the track is 35×19, and the radius of half its height (9.5) makes
    // both ends half circles.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isChecked() ? look.tone(SettingsLook::Tone::teal)
                              : (dark ? QColor(255, 255, 255, 46) : QColor(9, 34, 68, 38));
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 2 points from each side. At height 19 it is 15 across, placed at x 2.5 when
    // off and at 35.5 − 2 − 15 = 18.5 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    // A faint shadow is drawn 0.6 lower first, and the knob covers it, so only its lower edge
    // shows.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2.6, knob, knob));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(245, 245, 245));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.tone(SettingsLook::Tone::teal), 1.5));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

SetupSwitch::SetupSwitch(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(SettingsLook::font(SettingsLook::Font::body));
    hideFromAccessibility(*label_);
    layout->addWidget(label_);
    layout->addStretch(1);
    switch_ = new ToggleSwitch(this);
    switch_->setAccessibleName(label);
    layout->addWidget(switch_);
    // The switch only reports the wish; what it shows follows the owner's value. A flip by any means
    // (a click, the space bar, the accessibility action "Toggle") changes the checked state, which the
    // owner's own setOn never does without setting `on_` first.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool checked) {
        // After the owner's setOn, `on_` already matches, so that toggle stops here without a
        // report.
        if (checked == on_)
            return;
        // Setting it back emits toggled again, now with `on_`, which the check above ends.
        switch_->setChecked(on_);
        emit toggledByUser(checked);
    });
}

void SetupSwitch::setOn(bool on) {
    on_ = on;
    switch_->setChecked(on);
}

} // namespace brimlow
