/*
 * Converts ICU text to Qt strings and turns a time in seconds into a localized date string on a
 * Gregorian calendar. Each failure is reported as an empty result rather than an error.
 */
#include "menubar/IcuText.h"

#include <algorithm>
#include <cmath>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace brimlow {

namespace {

// Slightly inside the span of ICU's calendars (about ±5.8 million years).
constexpr double earliestIcuDate = -1.8e17;
constexpr double latestIcuDate = 1.8e17;

} // namespace

QString toQString(const icu::UnicodeString& text) {
    // Copies the UTF-16 code units directly, since QChar and ICU's UChar are both 16-bit units.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

bool toIcuDate(double seconds, UDate& date) noexcept {
    if (std::isnan(seconds)) {
        return false;
    }
    // Seconds become milliseconds before clamping: 1e15 s would be 1e18 ms and is held at 1.8e17,
    // and infinities are clamped the same way.
    date = std::clamp(seconds * 1000, earliestIcuDate, latestIcuDate);
    return true;
}

std::unique_ptr<icu::GregorianCalendar> gregorianCalendar(const icu::TimeZone& zone,
                                                          const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return calendar;
}

QString formatWithSkeleton(const char* skeleton, double seconds, const icu::TimeZone& zone,
                           const icu::Locale& locale) {
    UDate date = 0;
    if (!toIcuDate(seconds, date)) {
        return QString();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        return QString();
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    // A failed pattern lookup leaves status failed; the check below catches that together with a
    // failed calendar.
    icu::SimpleDateFormat format(pattern, locale, status);
    std::unique_ptr<icu::GregorianCalendar> calendar = gregorianCalendar(zone, locale);
    if (U_FAILURE(status) || !calendar) {
        return QString();
    }
    format.setCalendar(*calendar);
    format.setTimeZone(zone);
    icu::UnicodeString text;
    format.format(date, text);
    return toQString(text);
}

} // namespace brimlow
