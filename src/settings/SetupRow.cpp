/*
 * Lays out a label and a value by hand, without a layout: side by side when their size hints fit
 * the width, otherwise stacked. heightForWidth reports the height of whichever mode a width
 * produces, so parent layouts can give a stacked row more room. place() runs on each resize and
 * layout request; it first switches the mode, which changes a QLabel value's font, alignment and
 * wrapping, then sets both geometries.
 */
#include "settings/SetupRow.h"

#include "menubar/AccessibleTree.h"
#include "settings/SettingsLook.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace brimlow {

namespace {

// Wrapping labels answer heightForWidth, so their stacked height grows as the width shrinks.
int preferredHeight(const QWidget* widget, int width) {
    if (widget->hasHeightForWidth())
        return widget->heightForWidth(width);
    return widget->sizeHint().height();
}

} // namespace

SetupRow::SetupRow(QWidget* label, QWidget* value, QWidget* parent)
    : QWidget(parent), label_(label), value_(value) {
    // The row becomes the parent of both, so it owns and deletes them.
    label_->setParent(this);
    value_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The lambda builds a parentless label that the main constructor then reparents to the row.
SetupRow::SetupRow(const QString& label, QWidget* value, QWidget* parent)
    : SetupRow(
          [&] {
              auto* text = new QLabel(label);
              text->setTextFormat(Qt::PlainText);
              text->setFont(SettingsLook::font(SettingsLook::Font::body));
              // The value is the accessible control; the visible label is not read twice.
              hideFromAccessibility(*text);
              return text;
          }(),
          value, parent) {}

bool SetupRow::fitsSideBySide(int width) const {
    // For example, a label hint of 80 and a value hint of 100 need 80 + 12 + 100 = 192, which fits
    // a width of 200 but not 190.
    return label_->sizeHint().width() + spacing + value_->sizeHint().width() <= width;
}

QSize SetupRow::sizeHint() const {
    const QSize l = label_->sizeHint();
    const QSize v = value_->sizeHint();
    return {l.width() + spacing + v.width(), std::max(l.height(), v.height())};
}

// The minimum width is the wider of the two, which is what stacking needs; the height given is the
// side-by-side height.
QSize SetupRow::minimumSizeHint() const {
    return {std::max(label_->minimumSizeHint().width(), value_->minimumSizeHint().width()),
            sizeHint().height()};
}

int SetupRow::heightForWidth(int width) const {
    if (fitsSideBySide(width)) {
        return std::max(label_->sizeHint().height(), value_->sizeHint().height());
    }
    // The stacked height is label, 2px gap, then value, each measured at the full width.
    return preferredHeight(label_, width) + stackedSpacing + preferredHeight(value_, width);
}

void SetupRow::applyMode(bool stacked) {
    // Skipping an unchanged mode avoids resetting fonts and geometry on every resize.
    if (stacked == stacked_)
        return;
    stacked_ = stacked;
    // Only a QLabel value is restyled: callout font, top-leading alignment and wrapping when
    // stacked; body font and trailing vertical centring otherwise.
    if (auto* text = qobject_cast<QLabel*>(value_)) {
        text->setFont(SettingsLook::font(stacked ? SettingsLook::Font::callout : SettingsLook::Font::body));
        text->setAlignment(stacked ? (Qt::AlignLeading | Qt::AlignTop)
                                   : (Qt::AlignTrailing | Qt::AlignVCenter));
        text->setWordWrap(stacked);
    }
    // The font change alters the size hints, so the parent layout is told to ask again.
    updateGeometry();
}

void SetupRow::place() {
    const int w = width();
    // The mode is chosen afresh from the current width each time.
    applyMode(!fitsSideBySide(w));
    if (!stacked_) {
        const QSize l = label_->sizeHint();
        const QSize v = value_->sizeHint();
        const int h = height();
        label_->setGeometry(0, (h - l.height()) / 2, l.width(), l.height());
        const int valueWidth = std::min(v.width(), w - l.width() - spacing);
        value_->setGeometry(w - valueWidth, (h - v.height()) / 2, valueWidth, v.height());
    } else {
        const int lh = preferredHeight(label_, w);
        label_->setGeometry(0, 0, w, lh);
        const int vh = preferredHeight(value_, w);
        // A label value spans the whole width so it can wrap; other controls keep their hint
        // width, capped at the row's width.
        const int vw = qobject_cast<QLabel*>(value_) ? w : std::min(w, value_->sizeHint().width());
        value_->setGeometry(0, lh + stackedSpacing, vw, vh);
    }
}

void SetupRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool SetupRow::event(QEvent* event) {
    // A child's updateGeometry sends this event to the row, because the row has no layout; the row
    // then passes the change up and re-places both children.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

} // namespace brimlow
