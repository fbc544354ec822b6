/*
 * A queued call on the application object hands the resume to the event loop. Without an
 * application there is no loop to run it, so this throws instead.
 */
#include "platform/qt/SharedTask.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace brimlow::detail {

void resumeOnNextTurn(std::coroutine_handle<> coroutine) {
    auto* application = QCoreApplication::instance();
    if (!application) {
        throw std::logic_error("asynchronous work needs a running application");
    }
    QMetaObject::invokeMethod(
        application, [coroutine] { coroutine.resume(); }, Qt::QueuedConnection);
}

} // namespace brimlow::detail
