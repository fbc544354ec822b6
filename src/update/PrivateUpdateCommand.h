#pragma once

#include "update/PrivateUpdateStore.h"
#include "update/PrivateUpdates.h"

#include <cstdio>
#include <exception>

namespace brimlow {

// Carries out a private-update command on the store. Configure reads and parses the whole file
// before the store is touched, so a bad file leaves stored credentials as they were. Throws
// PrivateUpdateFailure.
void configurePrivateUpdates(const PrivateUpdates::Command& command, PrivateUpdateStore& store);

// The command-line mode's outcome for a command: runs configurePrivateUpdates and writes
// "Private update configuration updated. Restart the app to apply it." to `out` (exit status 0), or
// reports the failure on `err` (exit status 2).
int runPrivateUpdateCommand(const PrivateUpdates::Command& command, PrivateUpdateStore& store, std::FILE* out,
                            std::FILE* err) noexcept;

// Writes the failure's text, or "Private update configuration failed." for anything that is not a
// PrivateUpdateFailure, and a line feed to `err`; gives the exit status 2. Nothing goes to
// standard output.
int reportPrivateUpdateFailure(const std::exception_ptr& failure, std::FILE* err) noexcept;

} // namespace brimlow
