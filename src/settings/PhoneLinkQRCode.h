#pragma once

#include <QImage>
#include <QWidget>

#include <string>

namespace brimlow {

// The QR code of the link code: dark modules on white, with a quiet zone and a white rounded
// background that do not follow the appearance, so phones read it in dark mode too.
class PhoneLinkQRCode : public QWidget {
    Q_OBJECT

public:
    // Modules of light border that the bitmap carries on every side.
    static constexpr int quietZone = 2;

    explicit PhoneLinkQRCode(QWidget* parent = nullptr);

    // One pixel per module (quiet zone included), error correction level M, from the UTF-8 bytes of
    // the text; a null image when the text cannot be encoded.
    static QImage makeBitmap(const std::string& text);
    // How many points one bitmap pixel takes: max(floor(200 / width), 2).
    static int scale(int bitmapWidth) noexcept;

    void setText(const std::string& text);
    const QImage& bitmap() const noexcept { return bitmap_; }
    // The code as drawn: the enlarged bitmap on its white rounded background.
    QImage rendered() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCode(QPainter& painter) const;

    std::string text_;
    QImage bitmap_;
};

} // namespace brimlow
