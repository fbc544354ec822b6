#pragma once

#include <string>

namespace brimlow {

// A point in time (seconds since 1970) as a time of day in the Korean short style ("오후 9:41") in the
// user's time zone, without the date, whatever the session's language; the status lines of the phone
// publishers and the Codex accounts' "받음" caption use it. Empty for a time that is not finite.
std::string shortTimeOfDay(double time);

} // namespace brimlow
