#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

namespace brimlow {

// One bitmap of a StatusNotifierItem icon: ARGB32 pixels, not premultiplied, in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    // The bitmap of an image in the wire form (any format; converted first). An empty pixmap for a null
    // image.
    static StatusNotifierPixmap fromImage(const QImage& image);
    // The bitmap as an image again (ARGB32); a null image when the bytes don't fill the size.
    QImage toImage() const;

    bool operator==(const StatusNotifierPixmap&) const = default;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The item's tooltip: icon name, icon bitmaps, title and description (which hosts may read as markup).
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString description;
};

// Makes the three types known to QtDBus; safe to call more than once.
void registerStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

} // namespace brimlow

Q_DECLARE_METATYPE(brimlow::StatusNotifierPixmap)
Q_DECLARE_METATYPE(brimlow::StatusNotifierToolTip)
