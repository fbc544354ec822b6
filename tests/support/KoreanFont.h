#pragma once

#include <QApplication>
#include <QFont>

namespace brimlow::testing {

// Puts a CJK family first in the application's font, so that the Korean texts measure and draw as they
// will for the user whatever the system's default family is.
inline void preferKoreanFont() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK KR"), font.family()});
    QApplication::setFont(font);
}

} // namespace brimlow::testing
