#pragma once

#include "update/UpdateError.h"
#include "update/UpdateItem.h"
#include "update/UpdateRequest.h"

#include <QString>

#include <functional>
#include <optional>

namespace brimlow {

// What the updater asks the app while it checks, downloads and installs. Called on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // The feed to read; nothing: the build's public feed.
    virtual std::optional<QString> feedURL() = 0;
    // Whether the found update may be offered and downloaded. On false, `refusal` says why.
    virtual bool shouldProceedWithUpdate(const UpdateItem& item, std::optional<UpdateError>& refusal) = 0;
    // Whether release notes may be fetched. This updater shows none, so it fetches none either way.
    virtual bool shouldDownloadReleaseNotes() = 0;
    // The download request of the update, which the app may change before it is sent.
    virtual void willDownloadUpdate(const UpdateItem& item, UpdateRequest& request) = 0;
    // The update is downloaded and will be installed when the app quits; `installNow` installs it at
    // once and starts the new version. True: the app decides when, and the user is not asked.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
};

// What the updater's windows ask the app.
class UpdateUserDriverDelegate {
public:
    virtual ~UpdateUserDriverDelegate() = default;

    // Whether the app brings a found update to the user's attention itself (through willShowUpdate),
    // so that the window need not take the focus by itself.
    virtual bool supportsGentleReminders() = 0;
    // Whether the updater's window shows updates found by a scheduled check.
    virtual bool handlesScheduledUpdateShowing() = 0;
    // Told before a found update is shown (true) or, for a scheduled check, left unshown (false).
    virtual void willShowUpdate(const UpdateItem& item, bool willShow) = 0;
};

} // namespace brimlow
