/*
 * Runs writePopoverGrabs into a temporary folder and checks that the ordinary and rename pictures
 * load with more than 400×300 pixels, which at the grab's pixel ratio of 2 is above 200×150
 * logical pixels.
 */
#include "PopoverGrab.h"

#include "WidgetTestSupport.h"
#include "support/TemporaryHome.h"

#include <QImage>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

TEST(PopoverGrabTest, WritesThePictures) {
    widgetApplication();
    TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.string());
    ASSERT_TRUE(writePopoverGrabs(path));
    for (const char* name :
         {"popover-light.png", "popover-dark.png", "rename-light.png", "rename-dark.png"}) {
        const QImage image(path + QLatin1Char('/') + QString::fromLatin1(name));
        EXPECT_GT(image.width(), 400) << name;
        EXPECT_GT(image.height(), 300) << name;
    }
}

} // namespace
} // namespace brimlow::testing
