#include "menubar/tray/TitleIcon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace brimlow {

QImage renderTitleIcon(const QString& text, const QColor& ink, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (text.isEmpty() || pixels <= 0) {
        return image;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::DemiBold);
    // Narrow glyphs where the family has them, so "100%" still reads at panel size.
    font.setStretch(QFont::SemiCondensed);
    constexpr double probe = 100;
    font.setPixelSize(int(probe));
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    const double fitted = width > 0 ? probe * pixels * 0.98 / width : probe;
    font.setPixelSize(std::max(1, int(std::min(fitted, pixels * 0.6))));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.tightBoundingRect(text);
    // Centred on the ink of the glyphs, not on the line's ascent and descent.
    const QPointF origin((pixels - metrics.horizontalAdvance(text)) / 2.0,
                         (pixels - bounds.height()) / 2.0 - bounds.top());
    painter.drawText(origin, text);
    return image;
}

} // namespace brimlow
