#pragma once

#include "support/QtEventLoop.h"
#include "update/AppUpdater.h"

namespace brimlow::testing {

// Runs the real event loop until the updater has finished setting up, so that whether it updates itself
// is known; whether it finished within `milliseconds`. Setting up goes on on the event loop after the
// updater is made whenever it has to wait: for the Secret Service's answer, or for the update lock while
// another process holds it.
inline bool finishesSettingUp(const AppUpdater& updater, int milliseconds = 20000) {
    return runEventLoopUntil([&updater] { return !updater.isSettingUp(); }, milliseconds);
}

} // namespace brimlow::testing
