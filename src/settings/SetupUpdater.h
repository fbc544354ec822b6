#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace brimlow {

class AppUpdater;

// What the general section reads of the application's updater and the calls it makes, in one place.
// Without an updater (null) updates are not available: automatic updates read off, nothing is
// checked, and the version line still shows this build's version.
class SetupUpdater {
public:
    explicit SetupUpdater(AppUpdater* updater) : updater_(updater) {}

    // Whether updates are available, and if not, why not.
    // settingUp: not known yet (see AppUpdater::isSettingUp).
    enum class Availability { available, settingUp, notInThisBuild, byItsInstaller, folderRefused };
    Availability availability() const;
    // For folderRefused, the updater's sentence on why its folder cannot be replaced; else empty.
    QString refusal() const;
    bool isAvailable() const;
    bool automaticallyUpdates() const;
    void setAutomaticallyUpdates(bool value);
    // The short version, a space and the build number in parentheses.
    QString versionText() const;
    // Starts an update check that the user asked for; nothing without an updater.
    void checkForUpdates();
    // Calls `changed` on `context`'s thread whenever one of the values above changes.
    void observe(QObject* context, std::function<void()> changed);

private:
    AppUpdater* updater_;
};

} // namespace brimlow
