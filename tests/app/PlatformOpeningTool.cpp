// Makes the application object as Brimlow does, then, given "fatal", gives a fatal message as a crash
// of the running application would.
#include "app/PlatformOpening.h"

#include <QtGlobal>

#include <cstring>

int main(int argc, char** argv) {
    const bool fatal = argc > 1 && std::strcmp(argv[1], "fatal") == 0;
    const auto application = brimlow::openPlatform(argc, argv);
    if (fatal) {
        qFatal("a fatal message once the application stands");
    }
    return 0;
}
