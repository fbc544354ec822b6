#pragma once

#include <string>

namespace brimlow {

// A point in time (seconds since 1970) as a time of day in the user's short time style, in the
// user's locale and time zone, without the date; the status lines of the phone publishers use it.
std::string shortTimeOfDay(double time);

} // namespace brimlow
