// Writes pictures of the popover and the rename sheet (light and dark) into the folder given as the only
// argument, for the screenshot script and for people reviewing the look. Runs offscreen.
#include "PopoverGrab.h"
#include "WidgetTestSupport.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    brimlow::testing::widgetApplication();
    return brimlow::testing::writePopoverGrabs(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
