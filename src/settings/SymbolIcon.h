#pragma once

#include <QColor>
#include <QPixmap>

namespace brimlow {

// The small symbols of the settings window, drawn as vectors so they stay sharp at any scale.
enum class Symbol {
    checkmarkCircleFill,
    pauseCircle,
    exclamationmarkCircle,
    exclamationmarkTriangleFill,
    questionmarkCircle,
    folder,
    pencil,
    dragHandle,
};

// The symbol in a square of `size` device-independent pixels, for the given device pixel ratio.
QPixmap symbolPixmap(Symbol symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);

} // namespace brimlow
