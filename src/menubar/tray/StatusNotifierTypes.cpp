/*
 * Converts between QImage and the StatusNotifierItem pixmap wire form: a width, a height and width
 * × height × 4 bytes of ARGB32 pixels, each stored big-endian so alpha comes first.
 */
#include "menubar/tray/StatusNotifierTypes.h"

#include <QtEndian>

namespace brimlow {

StatusNotifierPixmap StatusNotifierPixmap::fromImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap{argb.width(), argb.height(), QByteArray()};
    // The size is computed in qsizetype before multiplying; a 22×22 icon takes 1936 bytes.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            *out++ = qToBigEndian(line[x]);
        }
    }
    return pixmap;
}

QImage StatusNotifierPixmap::toImage() const {
    // Rejects a zero or negative size or a byte count that does not match, e.g. 16×16 with 1000
    // bytes gives a null image.
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const quint32*>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qFromBigEndian(*in++);
        }
    }
    return image;
}

} // namespace brimlow
