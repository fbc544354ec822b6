// The module that the private-update command-line mode loads: the command on the build's secret item
// in the Secret Service.
#include "update/PrivateUpdateModule.h"

#include "platform/secrets/SecretServiceItemStore.h"
#include "update/PrivateUpdateCommand.h"
#include "update/PrivateUpdateSecretStore.h"
#include "update/UpdateBuildSettings.h"

#include <cstdio>

// Exported with C linkage and default visibility so that dlsym finds it by
// privateUpdateCarryOutSymbol. The whole body sits in a try, so no C++ exception crosses into the
// executable.
extern "C" __attribute__((visibility("default"))) int brimlow_private_updates_carry_out(int kind,
                                                                                        const char* path) {
    using namespace brimlow;
    try {
        const UpdateBuildSettings& settings = UpdateBuildSettings::current();
        PrivateUpdateSecretStore store(SecretServiceItemStore::shared(), settings.privateUpdatesKeychainGroup,
                                       settings.bundleIdentifier);
        // Any kind but clear is taken as configure. A null path becomes an empty one, which open
        // rejects, so it ends as fileUnreadable.
        const PrivateUpdates::Command command = kind == PrivateUpdateCommandKind::clear
                                                    ? PrivateUpdates::Command(PrivateUpdates::Clear{})
                                                    : PrivateUpdates::Configure{path ? path : ""};
        return runPrivateUpdateCommand(command, store, stdout, stderr);
    } catch (...) {
        return reportPrivateUpdateFailure(std::current_exception(), stderr);
    }
}
