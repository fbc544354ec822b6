#pragma once

#include "update/UpdateError.h"
#include "update/UpdateItem.h"

#include <qcoro/qcorotask.h>

namespace brimlow {

// The updater's windows.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;

    // Tells the user about the update and gives true for "install now", false for "later". The item
    // must outlive the awaited task.
    virtual QCoro::Task<bool> offerUpdate(const UpdateItem& item) = 0;
    // The check the user asked for found nothing newer.
    virtual void showUpToDate() = 0;
    virtual void showFailure(const UpdateError& error) = 0;
    // The install the user chose waits for another session's update: the next start installs the item.
    virtual void showInstallsAtNextStart(const UpdateItem& item) = 0;
    // Brings the updater's window to the front, now or as soon as one is shown.
    virtual void activate() = 0;
};

} // namespace brimlow
