#pragma once

#include <QString>
#include <optional>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace brimlow {

// When a window resets, as the card shows and speaks it. Times are seconds since 1970.

// How long until `reset`, as of `now`: a countdown "H:MM:SS" under one day ("M:SS" under one hour,
// "0:00" once passed), updated by the caller every second; from one day on the whole days and hours
// in the locale's words ("2일 3시간", no hours at a whole day). Empty when the difference is not a number.
QString resetLabel(double reset, double now, const icu::Locale& locale);

// An absolute reset date for speech: abbreviated month, day, abbreviated weekday and the hour with the
// locale's am/pm marker, plus the minute unless it is a full hour; ordered the locale's way.
QString resetDateText(double time, const icu::TimeZone& zone, const icu::Locale& locale);

// The primary window's reset on the status line ("<label> 후 초기화"); nothing unless `reset` is later
// than `now`.
std::optional<QString> primaryResetText(double reset, double now, const icu::Locale& locale);
// Its spoken form: the absolute date, then "에 초기화".
QString primaryResetSpokenText(double reset, const icu::TimeZone& zone, const icu::Locale& locale);

// The second window's reset on its line ("· <label> 후"); nothing unless `reset` is later than `now`.
std::optional<QString> secondaryResetText(double reset, double now, const icu::Locale& locale);
// Its spoken form: the hour and minute when the reset falls on today's date in `zone`, else the absolute
// date; then "에 초기화".
QString secondaryResetSpokenText(double reset, double now, const icu::TimeZone& zone,
                                 const icu::Locale& locale);

} // namespace brimlow
