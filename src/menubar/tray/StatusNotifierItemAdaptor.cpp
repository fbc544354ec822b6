/*
 * Answers the org.kde.StatusNotifierItem interface for one StatusNotifierItem. Each property
 * getter reads the item's current value. Activate and SecondaryActivate pass the host's
 * coordinates to the item, and ContextMenu and Scroll do nothing. The constructor turns five of
 * the item's change signals into the matching bus signals.
 */
#include "menubar/tray/StatusNotifierItemAdaptor.h"

#include "menubar/tray/StatusNotifierItem.h"

namespace brimlow {

// QDBusAbstractAdaptor takes the item as its Qt parent, so the adaptor is deleted with the item
// and item_ stays valid for the adaptor's whole life. The item must not be null, since every
// getter dereferences it.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    // The adaptor must not relay property changes on its own: hosts expect only the item's signals.
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::titleChanged, this, &StatusNotifierItemAdaptor::NewTitle);
    connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &StatusNotifierItem::labelChanged, this, &StatusNotifierItemAdaptor::XAyatanaNewLabel);
    connect(item, &StatusNotifierItem::statusChanged, this, &StatusNotifierItemAdaptor::NewStatus);
}

QString StatusNotifierItemAdaptor::id() const {
    return item_->id();
}

QString StatusNotifierItemAdaptor::status() const {
    return item_->status();
}

QString StatusNotifierItemAdaptor::title() const {
    return item_->title();
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::iconPixmap() const {
    return item_->icon();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const {
    return item_->toolTip();
}

QString StatusNotifierItemAdaptor::label() const {
    // XAyatanaLabel reports the label as the item shows it, read from shownLabel().
    return item_->shownLabel();
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    item_->activate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) {
    item_->secondaryActivate(x, y);
}

void StatusNotifierItemAdaptor::ContextMenu(int, int) {
    // The item has no menu; the popover is opened by a plain click.
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

} // namespace brimlow
