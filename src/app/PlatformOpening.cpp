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

// Qt's own handler is back when this goes, however the making ends.
class OpeningWindow {
public:
    OpeningWindow() { qtHandler = qInstallMessageHandler(endWithoutPlatform); }
    ~OpeningWindow() { qInstallMessageHandler(qtHandler); }
    OpeningWindow(const OpeningWindow&) = delete;
    OpeningWindow& operator=(const OpeningWindow&) = delete;
};

} // namespace

std::unique_ptr<QApplication> openPlatform(int& argc, char** argv) {
    const OpeningWindow opening;
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace brimlow
