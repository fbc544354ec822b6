#pragma once

#include <QApplication>

namespace brimlow::testing {

// The application object that widgets need; made once per test binary, before anything asks for a
// plain QCoreApplication (qtApplication() then returns this one).
inline QApplication& widgetsApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "brimlow-tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

} // namespace brimlow::testing
