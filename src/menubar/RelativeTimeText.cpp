#include "menubar/RelativeTimeText.h"

#include "menubar/CardText.h"
#include "menubar/IcuText.h"

#include <cmath>
#include <memory>
#include <unicode/reldatefmt.h>

namespace brimlow {

namespace {

// Older readings are told as this old: ten thousand years keeps every calendar step in range.
constexpr double oldestAge = 10'000 * 365.2425 * 86'400;

struct UnitStep {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
};

// From the largest unit down; the first that differs by at least one describes the age.
constexpr UnitStep unitSteps[] = {
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
};

} // namespace

QString relativeTimeText(double time, double now, const icu::Locale& locale) {
    const double age = now - time;
    if (age < 60) {
        return cardText("방금");
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    std::unique_ptr<icu::GregorianCalendar> calendar = gregorianCalendar(*icu::TimeZone::getGMT(), locale);
    if (U_FAILURE(status) || !calendar) {
        return QString();
    }
    // Not a number is told as no time at all; the end is moved into range when `now` is not finite.
    const double seconds = std::isnan(age) ? 0 : std::min(age, oldestAge);
    UDate end = 0;
    toIcuDate(std::isfinite(now) ? now : 0, end);
    calendar->setTime(end - seconds * 1000, status);
    double amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const UnitStep& step : unitSteps) {
        const std::int32_t difference = calendar->fieldDifference(end, step.field, status);
        if (difference != 0) {
            amount = difference;
            unit = step.unit;
            break;
        }
    }
    icu::UnicodeString text;
    formatter.formatNumeric(-amount, unit, text, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

} // namespace brimlow
