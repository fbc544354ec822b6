#pragma once

#include <QString>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace brimlow {

// Small bridges between the card texts and ICU.

QString toQString(const icu::UnicodeString& text);

// A point in time (seconds since 1970) as an ICU date, kept within the range ICU's calendars accept.
// Not a number gives nothing.
bool toIcuDate(double seconds, UDate& date) noexcept;

// A Gregorian calendar in `zone`, whatever calendar the locale prefers; nothing when ICU cannot make one.
std::unique_ptr<icu::GregorianCalendar> gregorianCalendar(const icu::TimeZone& zone,
                                                          const icu::Locale& locale);

// `seconds` formatted with the locale's best pattern for `skeleton` (the locale orders and punctuates the
// fields) on a Gregorian calendar in `zone`; empty when the time cannot be formatted.
QString formatWithSkeleton(const char* skeleton, double seconds, const icu::TimeZone& zone,
                           const icu::Locale& locale);

} // namespace brimlow
