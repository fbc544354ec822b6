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
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK KR"), font.family()});
    QApplication::setFont(font);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
