/*
 * Turns a reset time and the current time, both seconds since 1970, into the card's reset texts.
 * Under a day it gives a digital countdown; from a day on it gives ICU measure wording in days and
 * hours. The spoken forms use ICU date skeletons. The primary and secondary functions differ only
 * in their wrappers, and in speech the secondary one drops the date for a same-day reset.
 * Calendars come from gregorianCalendar and times go through toIcuDate; a failure in either gives
 * an empty string or false.
 */
#include "menubar/ResetTexts.h"

#include "menubar/CardText.h"
#include "menubar/IcuText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

namespace brimlow {

namespace {

constexpr double secondsPerDay = 86'400;
constexpr double secondsPerHour = 3'600;

// "H:MM:SS", or "M:SS" under one hour, of a non-negative whole number of seconds below one day.
QString countdownText(long long seconds) {
    // For example, 3725 seconds gives 1 hour, 2 minutes and 5 seconds, shown as "1:02:05". With no
    // hours, minutes take one digit, so 125 seconds gives "2:05".
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

// Whole days and hours in the locale's words, e.g. "2일 3시간"; the hours are left out when there are
// none.
QString daysAndHoursText(double seconds, const icu::Locale& locale) {
    // Beyond the largest count of days the hours say nothing.
    const double largestDays = std::numeric_limits<std::int32_t>::max();
    // For example, 183,600 seconds is 2 whole days with 10,800 seconds left over, which is 3
    // hours.
    const double wholeDays = std::floor(seconds / secondsPerDay);
    // The clamp keeps the int32 cast in range for huge or infinite inputs, and the hours are then
    // forced to 0.
    const auto days = static_cast<std::int32_t>(std::min(wholeDays, largestDays));
    const auto hours =
        wholeDays < largestDays
            ? static_cast<std::int32_t>(std::floor(std::fmod(seconds, secondsPerDay) / secondsPerHour))
            : 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_WIDE, status);
    icu::Measure measures[] = {
        icu::Measure(icu::Formattable(days), icu::MeasureUnit::createDay(status), status),
        icu::Measure(icu::Formattable(hours), icu::MeasureUnit::createHour(status), status),
    };
    icu::UnicodeString text;
    icu::FieldPosition position;
    // A count of 1 formats only the days measure, so an exact number of days reads without a
    // zero-hours part.
    format.formatMeasures(measures, hours > 0 ? 2 : 1, text, position, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

bool sameCalendarDay(double first, double second, const icu::TimeZone& zone, const icu::Locale& locale) {
    UDate firstDate = 0;
    UDate secondDate = 0;
    std::unique_ptr<icu::GregorianCalendar> calendar = gregorianCalendar(zone, locale);
    // Any failure counts as different days, so the caller falls back to the full date.
    if (!calendar || !toIcuDate(first, firstDate) || !toIcuDate(second, secondDate)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(firstDate, status);
    // The extended year and the day of year together name one calendar day in the zone, without
    // any month arithmetic.
    const std::int32_t firstYear = calendar->get(UCAL_EXTENDED_YEAR, status);
    const std::int32_t firstDay = calendar->get(UCAL_DAY_OF_YEAR, status);
    calendar->setTime(secondDate, status);
    const bool same = calendar->get(UCAL_EXTENDED_YEAR, status) == firstYear &&
                      calendar->get(UCAL_DAY_OF_YEAR, status) == firstDay;
    return U_SUCCESS(status) && same;
}

} // namespace

QString resetLabel(double reset, double now, const icu::Locale& locale) {
    const double remaining = reset - now;
    // Only NaN is rejected here. Plus infinity takes the day branch, where the days clamp to the
    // int32 maximum. Minus infinity is floored to 0 and gives "0:00".
    if (std::isnan(remaining)) {
        return QString();
    }
    if (remaining >= secondsPerDay) {
        return daysAndHoursText(remaining, locale);
    }
    // Negative time left is held at 0 and fractions are dropped, so 59.9 seconds shows "0:59".
    return countdownText(static_cast<long long>(std::floor(std::max(remaining, 0.0))));
}

QString resetDateText(double time, const icu::TimeZone& zone, const icu::Locale& locale) {
    UDate date = 0;
    std::unique_ptr<icu::GregorianCalendar> calendar = gregorianCalendar(zone, locale);
    if (!calendar || !toIcuDate(time, date)) {
        return QString();
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date, status);
    // Only the minute decides the choice: 14:00 picks the skeleton without minutes and 14:30 the
    // one with them. Seconds are not looked at.
    const bool fullHour = calendar->get(UCAL_MINUTE, status) == 0;
    if (U_FAILURE(status)) {
        return QString();
    }
    return formatWithSkeleton(fullHour ? "MMMdEEEj" : "MMMdEEEjm", time, zone, locale);
}

std::optional<QString> primaryResetText(double reset, double now, const icu::Locale& locale) {
    // The negated test also gives nothing when either time is NaN, and when the reset equals now.
    if (!(reset > now)) {
        return std::nullopt;
    }
    return cardText("%1 후 초기화").arg(resetLabel(reset, now, locale));
}

QString primaryResetSpokenText(double reset, const icu::TimeZone& zone, const icu::Locale& locale) {
    return cardText("%1에 초기화").arg(resetDateText(reset, zone, locale));
}

std::optional<QString> secondaryResetText(double reset, double now, const icu::Locale& locale) {
    if (!(reset > now)) {
        return std::nullopt;
    }
    return cardText("· %1 후").arg(resetLabel(reset, now, locale));
}

QString secondaryResetSpokenText(double reset, double now, const icu::TimeZone& zone,
                                 const icu::Locale& locale) {
    // The zone decides what counts as the same day. A same-day reset speaks only its hour and
    // minute.
    const QString time = sameCalendarDay(reset, now, zone, locale)
                             ? formatWithSkeleton("jm", reset, zone, locale)
                             : resetDateText(reset, zone, locale);
    return cardText("%1에 초기화").arg(time);
}

} // namespace brimlow
