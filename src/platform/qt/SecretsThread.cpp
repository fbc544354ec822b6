#include "platform/qt/SecretsThread.h"

#include <QThreadPool>

namespace brimlow {

QThreadPool& secretsThread() {
    // Kept for the life of the process; at exit it waits for a call under way, which the store bounds.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace brimlow
