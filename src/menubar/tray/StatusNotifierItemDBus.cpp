/*
 * Serves the item's bus properties and methods from a QObject that lives as a child of the
 * StatusNotifierItem. Getters read the item through a reference each time they are asked. Activate
 * and SecondaryActivate forward the host's coordinates, while ContextMenu and Scroll are ignored.
 * The constructor repeats five of the item's change signals as its own.
 */
#include "menubar/tray/StatusNotifierItemDBus.h"

#include "menubar/tray/StatusNotifierItem.h"

#include "StatusNotifierItemAdaptor.h"

namespace brimlow {

// Parented to the item, so it is destroyed with the item and the item_ reference stays valid for
// its whole life.
StatusNotifierItemDBus::StatusNotifierItemDBus(StatusNotifierItem& item) : QObject(&item), item_(item) {
    // The adaptor relays this object's signals of the same name to the bus.
    new StatusNotifierItemAdaptor(this);
    connect(&item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemDBus::NewIcon);
    connect(&item, &StatusNotifierItem::titleChanged, this, &StatusNotifierItemDBus::NewTitle);
    connect(&item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemDBus::NewToolTip);
    connect(&item, &StatusNotifierItem::labelChanged, this, &StatusNotifierItemDBus::XAyatanaNewLabel);
    connect(&item, &StatusNotifierItem::statusChanged, this, &StatusNotifierItemDBus::NewStatus);
}

QString StatusNotifierItemDBus::id() const {
    return item_.id();
}

QString StatusNotifierItemDBus::status() const {
    return item_.status();
}

QString StatusNotifierItemDBus::title() const {
    return item_.title();
}

StatusNotifierPixmaps StatusNotifierItemDBus::iconPixmap() const {
    return item_.icon();
}

StatusNotifierToolTip StatusNotifierItemDBus::toolTip() const {
    return item_.toolTip();
}

// Reports shownLabel(), the label as the item displays it.
QString StatusNotifierItemDBus::label() const {
    return item_.shownLabel();
}

void StatusNotifierItemDBus::Activate(int x, int y) {
    item_.activate(x, y);
}

void StatusNotifierItemDBus::SecondaryActivate(int x, int y) {
    item_.secondaryActivate(x, y);
}

void StatusNotifierItemDBus::ContextMenu(int, int) {
    // The item has no menu; the popover is opened by a plain click.
}

// Scrolling over the item has no effect.
void StatusNotifierItemDBus::Scroll(int, const QString&) {}

} // namespace brimlow
