#pragma once

#include "support/QtEventLoop.h"

#include <QWidget>

namespace brimlow::testing {

// Whether a widget is drawn when its window is: shown itself and every ancestor up to the window.
inline bool isShownIn(const QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

} // namespace brimlow::testing
