/*
 * Decides whether the command line asks for the private-update mode. If it does, loads the
 * secret-store module beside the executable and hands it the command through a plain C function
 * pointer.
 */
#include "update/PrivateUpdateMode.h"

#include "platform/RunningExecutable.h"
#include "update/PrivateUpdateCommand.h"
#include "update/PrivateUpdateModule.h"
#include "update/PrivateUpdates.h"

#include <cstdio>
#include <dlfcn.h>

namespace brimlow {

namespace {

PrivateUpdateCarryOut loadCarryOut() {
    // The module is installed beside the executable.
    const std::optional<std::string> folder = runningExecutableFolder();
    if (!folder) {
        return nullptr;
    }
    // RTLD_NOW resolves every symbol while loading, so a missing library fails here rather than
    // mid-command. RTLD_LOCAL keeps the module's symbols out of later lookups. The handle stays
    // open because the returned pointer is called afterwards.
    void* module = ::dlopen((*folder + "/" + privateUpdateModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<PrivateUpdateCarryOut>(::dlsym(module, privateUpdateCarryOutSymbol))
                  : nullptr;
}

} // namespace

std::optional<int> runPrivateUpdateMode(const std::vector<std::string>& arguments) noexcept {
    std::optional<PrivateUpdates::Command> command;
    try {
        command = PrivateUpdates::parseCommandLine(arguments);
    } catch (...) {
        return reportPrivateUpdateFailure(std::current_exception(), stderr);
    }
    if (!command) {
        return std::nullopt;
    }
    const PrivateUpdateCarryOut carryOut = loadCarryOut();
    if (!carryOut) {
        return reportPrivateUpdateFailure(nullptr, stderr);
    }
    // Flushed so that anything the executable buffered comes out before the module's own line.
    std::fflush(stdout);
    const auto* configure = std::get_if<PrivateUpdates::Configure>(&*command);
    return configure ? carryOut(PrivateUpdateCommandKind::configure, configure->path.c_str())
                     : carryOut(PrivateUpdateCommandKind::clear, nullptr);
}

} // namespace brimlow
