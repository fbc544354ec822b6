#pragma once

#include <QCoreApplication>
#include <QString>

namespace brimlow {

// A fixed text of the usage card, looked up in the application's translations with the Korean text
// itself as the key (texts with insertions use %1, %2 at the insertion points).
inline QString cardText(const char* korean) {
    return QCoreApplication::translate("UsageCard", korean);
}

} // namespace brimlow
