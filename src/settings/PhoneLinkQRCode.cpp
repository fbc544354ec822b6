/*
 * Encodes a text into a QR bitmap with one grayscale pixel per module and draws it enlarged on a
 * white rounded card. setText rebuilds the bitmap only when the text changes. sizeHint, paintCode,
 * rendered and paintEvent all derive the card's size from the bitmap width through scale, so the
 * widget and the exported image agree.
 */
#include "settings/PhoneLinkQRCode.h"

#include "settings/SetupTexts.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace brimlow {

namespace {

constexpr qreal backgroundRadius = 10;

// Lets unique_ptr release the encoder's result with the library's own free function.
struct QRcodeDeleter {
    void operator()(QRcode* code) const noexcept { QRcode_free(code); }
};

} // namespace

PhoneLinkQRCode::PhoneLinkQRCode(QWidget* parent) : QWidget(parent) {
    setAccessibleName(setupText(setupTexts::linkQRCodeLabel));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setVisible(false);
}

QImage PhoneLinkQRCode::makeBitmap(const std::string& text) {
    if (text.empty())
        return {};
    // Version 0 lets the encoder pick the smallest symbol that fits the bytes.
    std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return {};
    const int modules = code->width;
    // For example, a 33-module symbol becomes a 37-pixel bitmap when quietZone is 2.
    const int size = modules + 2 * quietZone;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        uchar* line = image.scanLine(y + quietZone);
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each byte tells a dark module.
            if (code->data[y * modules + x] & 1)
                line[x + quietZone] = 0;
        }
    }
    return image;
}

int PhoneLinkQRCode::scale(int bitmapWidth) noexcept {
    if (bitmapWidth <= 0)
        return 2;
    // Integer division aims at about 200 points: a 37-pixel bitmap gives 200 / 37 = 5, and any
    // width over 100 falls to the minimum of 2.
    return std::max(200 / bitmapWidth, 2);
}

void PhoneLinkQRCode::setText(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    bitmap_ = makeBitmap(text);
    // Without an image the code takes no space.
    setVisible(!bitmap_.isNull());
    updateGeometry();
    update();
}

QSize PhoneLinkQRCode::sizeHint() const {
    if (bitmap_.isNull())
        return {0, 0};
    const int s = scale(bitmap_.width());
    // The enlarged bitmap plus a margin of three bitmap pixels on each side: scale 5 and width 37
    // give 185 + 30 = 215 points.
    return {s * bitmap_.width() + 6 * s, s * bitmap_.height() + 6 * s};
}

void PhoneLinkQRCode::paintCode(QPainter& painter) const {
    if (bitmap_.isNull())
        return;
    const int s = scale(bitmap_.width());
    const QSize size = sizeHint();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath background;
    background.addRoundedRect(QRectF(0, 0, size.width(), size.height()), backgroundRadius, backgroundRadius);
    painter.fillPath(background, Qt::white);
    // Every module stays a sharp square when enlarged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(3 * s, 3 * s, s * bitmap_.width(), s * bitmap_.height()), bitmap_);
}

QImage PhoneLinkQRCode::rendered() const {
    QImage image(sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCode(painter);
    return image;
}

void PhoneLinkQRCode::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Centred in whatever width the layout gives.
    const QSize size = sizeHint();
    // Integer halves of the spare space; a widget smaller than the hint gives a negative offset,
    // so the card is clipped on both sides.
    painter.translate((width() - size.width()) / 2, (height() - size.height()) / 2);
    paintCode(painter);
}

} // namespace brimlow
