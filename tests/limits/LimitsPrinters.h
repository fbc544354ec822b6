#pragma once

// Readable test failure messages for the window types (GoogleTest finds PrintTo by argument lookup).
#include "limits/LimitsFile.h"
#include "limits/SubscriptionLimits.h"

#include <ostream>

namespace brimlow {

inline void PrintTo(const LimitsFile::Window& window, std::ostream* out) {
    *out << "{used " << window.usedPercentage << ", resets ";
    window.resetsAt ? *out << *window.resetsAt : *out << "never";
    *out << "}";
}

inline void PrintTo(const SubscriptionLimits::Window& window, std::ostream* out) {
    *out << "{used " << window.usedPercentage << ", resets ";
    window.resetsAt ? *out << *window.resetsAt : *out << "never";
    *out << "}";
}

} // namespace brimlow
