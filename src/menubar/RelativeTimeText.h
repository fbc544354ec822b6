#pragma once

#include <QString>
#include <unicode/locid.h>

namespace brimlow {

// How long ago `time` was, as of `now` (seconds since 1970): "방금" under a minute (also for a time
// later than now), otherwise the locale's numeric relative wording in its largest whole calendar unit
// ("5분 전", "3시간 전", "2일 전").
QString relativeTimeText(double time, double now, const icu::Locale& locale);

} // namespace brimlow
