// The module that the private-update command-line mode loads: the command on the build's secret item
// in the Secret Service.
#include "update/PrivateUpdateModule.h"

#include "platform/secrets/SecretServiceItemStore.h"
#include "update/MacPrivateUpdateKeychainStore.h"
#include "update/PrivateUpdateCommand.h"
#include "update/UpdateBuildSettings.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int brimlow_private_updates_carry_out(int kind,
                                                                                        const char* path) {
    using namespace brimlow;
    try {
        const UpdateBuildSettings& settings = UpdateBuildSettings::current();
        MacPrivateUpdateKeychainStore store(SecretServiceItemStore::shared(),
                                            settings.privateUpdatesKeychainGroup, settings.bundleIdentifier);
        const MacPrivateUpdates::Command command =
            kind == PrivateUpdateCommandKind::clear ? MacPrivateUpdates::Command(MacPrivateUpdates::Clear{})
                                                    : MacPrivateUpdates::Configure{path ? path : ""};
        return runPrivateUpdateCommand(command, store, stdout, stderr);
    } catch (...) {
        return reportPrivateUpdateFailure(std::current_exception(), stderr);
    }
}
