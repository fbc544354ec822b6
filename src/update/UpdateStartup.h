#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QObject;

namespace brimlow {

// What a Brimlow started from a release folder does about updates once it is the one instance, before
// anything else. Nothing happens for a folder without a release marker.
namespace UpdateStartup {

// Clears the folders that a killed update or test of the file system left beside the folder, and
// installs a release kept for this start (see SoftwareUpdater): a newer build than `runningBuild` that may
// be installed is swapped in and started on trial, and this process should then leave at once so the new
// one can take over; whether it should. A kept release that is not newer, or whose build could not start
// here, is removed; one kept while the running release is still on trial, while another session's update
// holds the folder or while a rollback stays open, waits for a later start. Nothing here waits for the
// update lock: while another process holds it, the start goes on and leaves all that to a later one.
bool prepare(const QString& folder, std::uint64_t runningBuild);

// Runs `launch` once the event loop runs, then confirms (below) counting from the end of it: a start
// that is slow to finish launching has not shown yet that it runs.
void launchThenConfirm(const QString& folder, QObject* context, const std::function<void()>& launch);

// Once this process has run its event loop for UpdateTrial::confirmAfter, ends the trial of the release
// in `folder`, if it is on trial, and so removes the folder it replaced. While another process holds the
// update lock, it tries again on the event loop for as long as the watcher waits (the trial's bound). A
// release folder swapped in without a trial (by an updater that kept none) has the release it replaced
// removed after that time too.
void confirmWhenRunning(const QString& folder, QObject* context);

} // namespace UpdateStartup

} // namespace brimlow
