#include "app/PlatformOpening.h"

#include "update/UpdateTrial.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace brimlow {

namespace {

QtMessageHandler qtHandler = nullptr;

void endWithoutPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's reason goes where Qt would have put it.
    if (qtHandler) {
        qtHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(UpdateTrial::noPlatformStatus);
    }
}

} // namespace

PlatformOpening::PlatformOpening() {
    qtHandler = qInstallMessageHandler(endWithoutPlatform);
}

PlatformOpening::~PlatformOpening() {
    opened();
}

void PlatformOpening::opened() noexcept {
    if (opening_) {
        qInstallMessageHandler(qtHandler);
        opening_ = false;
    }
}

} // namespace brimlow
