#pragma once

#include "menubar/BrandPalette.h"

#include <QWidget>

namespace brimlow {

// The small glyphs of the cards, drawn by hand: a filled circle with a check, a half-filled circle, a
// warning triangle, a stop octagon and a laptop.
enum class CardSymbolShape { checkmarkCircle, halfCircle, warningTriangle, stopOctagon, laptop };

// A glyph as a widget, `size` pixels square, in a light/dark colour.
class CardSymbol : public QWidget {
    Q_OBJECT

public:
    CardSymbol(CardSymbolShape shape, AppearanceColor color, double size, QWidget* parent = nullptr);

    void setSymbol(CardSymbolShape shape, AppearanceColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardSymbolShape shape_;
    AppearanceColor color_;
    double size_;
};

} // namespace brimlow
