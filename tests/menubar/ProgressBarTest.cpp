/*
 * Tests ProgressBar: fillWidth clamps the fraction times the track width into 0...width, and a
 * grabbed bar shows the tint over that leading share only.
 */
#include "menubar/ProgressBar.h"

#include "WidgetTestSupport.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace brimlow::testing {
namespace {

TEST(ProgressBarTest, FillIsTheClampedShareOfTheTrack) {
    const struct {
        double fraction;
        double width;
    } cases[] = {{0, 0},
                 {0.34, 68},
                 {1, 200},
                 {1.7, 200},
                 {-0.5, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 200}};
    // 0.34 of 200 gives 68; 1.7 and infinity clamp to the full 200, while -0.5 and NaN give no
    // fill.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ProgressBar::fillWidth(c.fraction, 200), c.width) << c.fraction;
    }
}

TEST(ProgressBarTest, DrawsTheTintOverTheLeadingShare) {
    widgetApplication();
    const AppearanceColor red{QColor(200, 0, 0), QColor(255, 100, 100)};
    ProgressBar bar(0.5, red, 10);
    bar.resize(200, 10);
    const QImage image = bar.grab().toImage();
    // Half of 200 fills 100 pixels, so x = 50 lies in the tint and x = 150 in the track; the first
    // colour of the pair is the one drawn here.
    EXPECT_EQ(image.pixelColor(50, 5).rgb(), QColor(200, 0, 0).rgb());
    EXPECT_NE(image.pixelColor(150, 5).rgb(), QColor(200, 0, 0).rgb());
    EXPECT_EQ(bar.sizeHint().height(), 10);
}

} // namespace
} // namespace brimlow::testing
