#include "support/RefusedCalls.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// No file system swaps two names in one step for this process: the filter is set before anything else
// runs, so every thread and child process has it. The settings window's widgets need a QApplication.
int main(int argc, char** argv) {
    if (!brimlow::testing::RefusedCalls::nameExchange().set()) {
        std::fprintf(stderr, "cannot set the seccomp filter: %s\n", std::strerror(errno));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
