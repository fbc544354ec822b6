/*
 * Owns the updater and its windows, hands the updater a reference to those windows, and passes the
 * user's check on to it.
 */
#include "update/UpdaterController.h"

#include "update/UpdateDialogs.h"

namespace brimlow {

// userDriver_ is declared, and so set, before updater_, which needs it; when no driver is given,
// UpdateDialogs is used.
UpdaterController::UpdaterController(UpdaterDelegate& delegate, UpdateUserDriverDelegate& userDriverDelegate,
                                     SoftwareUpdater::Environment environment,
                                     std::unique_ptr<UpdateUserDriver> userDriver)
    : userDriver_(userDriver ? std::move(userDriver) : std::make_unique<UpdateDialogs>()),
      updater_(std::make_unique<SoftwareUpdater>(delegate, *userDriver_, userDriverDelegate,
                                                 std::move(environment))) {}

void UpdaterController::checkForUpdates() {
    updater_->checkForUpdates();
}

} // namespace brimlow
