#pragma once

#include "update/SoftwareUpdater.h"
#include "update/UpdateUserDriver.h"

#include <memory>

namespace brimlow {

// The updater together with its windows, as the app holds them. The updater is made without being
// started.
class UpdaterController {
public:
    // `userDriver`: none gives the Korean message boxes.
    UpdaterController(UpdaterDelegate& delegate, UpdateUserDriverDelegate& userDriverDelegate,
                      SoftwareUpdater::Environment environment,
                      std::unique_ptr<UpdateUserDriver> userDriver = {});

    SoftwareUpdater& updater() noexcept { return *updater_; }
    UpdateUserDriver& userDriver() noexcept { return *userDriver_; }

    // The check the user asks for ("지금 확인").
    void checkForUpdates();

private:
    std::unique_ptr<UpdateUserDriver> userDriver_;
    std::unique_ptr<SoftwareUpdater> updater_;
};

} // namespace brimlow
