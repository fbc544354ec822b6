#pragma once

#include "menubar/BrandPalette.h"

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <utility>

class QPainter;

namespace brimlow {

class DesktopTransparency;

// The background that windows host their content on: a see-through surface tinted with a faint diagonal
// brand gradient where a compositor draws the window, and the flat brand surface colour where none does or
// the user asked for reduced transparency. The content fills the whole surface and takes every click.
// Switching between the two makes the window see-through or opaque; an appearance change only recolours.
class PopupSurface : public QWidget {
    Q_OBJECT

public:
    enum class Backdrop { translucent, opaque };

    // Hosts `content`. With `transparency`, follows the desktop's compositor and contrast setting;
    // without, the surface is opaque until told otherwise.
    explicit PopupSurface(QWidget* content, DesktopTransparency* transparency = nullptr,
                          QWidget* parent = nullptr);

    QWidget* content() const noexcept { return content_; }

    void setCompositing(bool compositing);
    void setReducedTransparency(bool reduced);
    Backdrop backdrop() const noexcept;

    // Rounded corners (the popover) or square ones (a window, the default); the rounded form also gets a
    // hairline edge.
    void setCornerRadius(double radius);

    // The see-through surface's base colour and the gradient's start (upper left) and end (lower right).
    static QColor translucentBase(AppearanceMatch appearance);
    static std::pair<QColor, QColor> tintColors(AppearanceMatch appearance);

    // The edge a card filled with `fill` needs on the surface it lies on: where that surface is opaque
    // and of the card's own colour (the light look), a hairline of the ink at low alpha; none elsewhere.
    static std::optional<QColor> cardEdge(const QWidget& card, const QColor& fill);
    // Paints a card: a rounded rectangle over `area` filled with `fill`, and the edge it needs.
    static void paintCard(QPainter& painter, const QWidget& card, const QRectF& area, double radius,
                          const QColor& fill);

    // Makes this surface's top-level window see-through or opaque to match the backdrop. Call it before the
    // window is first shown; later switches recreate the native window, keeping it shown.
    void applyToWindow();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void backdropChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild(bool compositing, bool reduced);

    QWidget* content_;
    bool compositing_ = false;
    bool reduced_ = false;
    double cornerRadius_ = 0;
};

} // namespace brimlow
