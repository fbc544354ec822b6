/*
 * Checks relativeTimeText, which tells how long ago a time was in a given ICU locale, against a
 * fixed Seoul instant from CardTextFixtures.
 */
#include "menubar/RelativeTimeText.h"

#include "CardTextFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace brimlow {
namespace {

using namespace brimlow::testing;

TEST(RelativeTimeTextTest, RelativeAges) {
    const double now = seoulMondayThree;
    // Ages under a minute, including negative ones for times after now, share one text; longer
    // ages are cut to whole units, so 119 s is one minute and 25 hours one day.
    const std::pair<double, const char*> cases[] = {
        {0, "방금"},
        {59, "방금"},
        {59.999, "방금"},
        {-3600, "방금"},
        {60, "1분 전"},
        {119, "1분 전"},
        {3 * 3600 + 1, "3시간 전"},
        {25 * 3600, "1일 전"},
        {8 * 86'400, "1주 전"},
        {40 * 86'400, "1개월 전"},
        {400 * 86'400, "1년 전"},
    };
    for (const auto& [age, text] : cases) {
        SCOPED_TRACE(age);
        EXPECT_EQ(relativeTimeText(now - age, now, korean), QString::fromUtf8(text));
    }
    EXPECT_EQ(relativeTimeText(now - 300, now, icu::Locale("en_US")), "5 minutes ago");
    // Absurd ages are told in years, not failed.
    EXPECT_TRUE(relativeTimeText(-std::numeric_limits<double>::infinity(), now, korean)
                    .endsWith(QString::fromUtf8("년 전")));
    EXPECT_TRUE(relativeTimeText(-1e300, now, korean).endsWith(QString::fromUtf8("년 전")));
    // NaN still yields some text rather than an empty string.
    EXPECT_FALSE(relativeTimeText(std::numeric_limits<double>::quiet_NaN(), now, korean).isEmpty());
}

} // namespace
} // namespace brimlow
