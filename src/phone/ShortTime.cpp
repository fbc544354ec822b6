#include "phone/ShortTime.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace brimlow {

std::string shortTimeOfDay(double time) {
    const auto milliseconds = static_cast<qint64>(std::floor(time * 1000.0));
    const QTime timeOfDay = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().time();
    return QLocale::system().toString(timeOfDay, QLocale::ShortFormat).toStdString();
}

} // namespace brimlow
