/*
 * Declares a QObject subclass with Q_OBJECT and no members of its own.
 */
#pragma once

#include <QObject>

namespace brimlow {

class LimitsChangedListener : public QObject {
    Q_OBJECT
};

} // namespace brimlow
