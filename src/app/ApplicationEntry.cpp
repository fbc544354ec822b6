#include "app/ApplicationEntry.h"

#include "app/SingleInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <exception>

namespace brimlow {

namespace {

int runApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brimlow"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brimlow"));
    QApplication::setDesktopFileName(QStringLiteral("net.quillonworks.brimlow"));
    // The tray item keeps the application alive; closing the settings window only hides it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.claim(QDBusConnection::sessionBus(), SingleInstance::defaultRuntimeFolder())) {
    case SingleInstance::Outcome::first:
        break;
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::alreadyRunning:
        std::fputs("brimlow: already running in this session.\n", stderr);
        return 1;
    case SingleInstance::Outcome::failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.failure()));
        return 1;
    }

    return QApplication::exec();
}

} // namespace

} // namespace brimlow

extern "C" int brimlow_run_application(int argc, char** argv) {
    try {
        return brimlow::runApplication(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brimlow: %s\n", error.what());
    } catch (...) {
        std::fputs("brimlow: the application stopped on an unknown error.\n", stderr);
    }
    return 1;
}
