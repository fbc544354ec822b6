#include "support/KoreanFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

// Widget tests need a QApplication made before any test runs; fonts come from the system, with a
// CJK family first so the Korean texts measure and draw as they will for the user.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    brimlow::testing::preferKoreanFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
