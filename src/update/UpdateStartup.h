#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
// `context`: what a step left for when the lock is free is tried again on the event loop while it lives.
bool prepare(const QString& folder, std::uint64_t runningBuild, QObject* context);

// Runs `launch` once the event loop runs, then confirms (below) counting from the end of it: a start
// that is slow to finish launching has not shown yet that it runs.
void launchThenConfirm(const QString& folder, std::uint64_t runningBuild,
                       std::optional<FileDescriptor> report, QObject* context,
                       const std::function<void()>& launch);

// Settles what a start had to leave beside `folder` while another process held the update lock, once it
// is free (InstallFolder::settle). Once this process, which runs `runningBuild`, has run its event loop
// for UpdateTrial::confirmAfter, tells its watcher on `report` that it runs, and ends its trial, if it is
// on trial, and so removes the folder it replaced; while another process holds the update lock, it tries
// again on the event loop until the trial is ended, by it or its watcher. A trial of another build (one
// that never ran) is not this process's to end. A release folder swapped in without a trial (by an
// updater that kept none) has the release it replaced removed after that time too.
void confirmWhenRunning(const QString& folder, std::uint64_t runningBuild,
                        const std::shared_ptr<FileDescriptor>& report, QObject* context);

} // namespace UpdateStartup

} // namespace brimlow
