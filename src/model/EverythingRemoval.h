#pragma once

#include <qcoro/qcorotask.h>

namespace brimlow {

class HelperModel;

// Removing everything this system set up outside itself (Claude Code folders, both phone records, the
// login item), and the two switches whose failure the settings window shows: the login item and
// iPhone publishing.
class EverythingRemoval {
public:
    explicit EverythingRemoval(HelperModel& model) : model_(model) {}

    QCoro::Task<void> removeEverything();
    void setLaunchAtLogin(bool enabled);
    QCoro::Task<void> setCloudEnabled(bool enabled);

private:
    // Nothing may connect again by itself, and no account stays active.
    void stopEverything();
    // Restores every connected Claude Code folder; one report line per folder that failed.
    void disconnectFolders(std::vector<std::string>& report);
    // Shows the report, or that everything was removed.
    void finish(const std::vector<std::string>& report);

    HelperModel& model_;
};

} // namespace brimlow
