#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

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

} // namespace brimlow
