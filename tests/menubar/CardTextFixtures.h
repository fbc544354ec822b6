#pragma once

#include <memory>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace brimlow::testing {

// Fixed points in time and places for the card texts.

inline const icu::Locale korean("ko_KR");

inline std::unique_ptr<icu::TimeZone> zone(const char* id) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

// 2025-01-06 (Monday) 15:00 in Seoul.
constexpr double seoulMondayThree = 1736143200;
// New York: 2025-03-09 00:30 EST, the day clocks go forward; 23:30 EDT the same day; 2025-03-10 15:00 EDT;
// 2025-03-08 15:00 EST.
constexpr double newYorkSwitchDayStart = 1741498200;
constexpr double newYorkSwitchDayEnd = 1741577400;
constexpr double newYorkMondayThree = 1741633200;
constexpr double newYorkSaturdayThree = 1741464000;

} // namespace brimlow::testing
