#include "update/PrivateUpdateMode.h"

#include "update/MacPrivateUpdates.h"
#include "update/PrivateUpdateCommand.h"
#include "update/PrivateUpdateModule.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace brimlow {

namespace {

// The folder of the running executable, where the module is installed beside it.
std::optional<std::string> executableFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return std::nullopt;
    }
    std::string folder(path, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/'));
    return folder;
}

PrivateUpdateCarryOut loadCarryOut() {
    const std::optional<std::string> folder = executableFolder();
    if (!folder) {
        return nullptr;
    }
    void* module = ::dlopen((*folder + "/" + privateUpdateModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<PrivateUpdateCarryOut>(::dlsym(module, privateUpdateCarryOutSymbol))
                  : nullptr;
}

} // namespace

std::optional<int> runPrivateUpdateMode(const std::vector<std::string>& arguments) noexcept {
    std::optional<MacPrivateUpdates::Command> command;
    try {
        command = MacPrivateUpdates::parseCommandLine(arguments);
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
    std::fflush(stdout);
    const auto* configure = std::get_if<MacPrivateUpdates::Configure>(&*command);
    return configure ? carryOut(PrivateUpdateCommandKind::configure, configure->path.c_str())
                     : carryOut(PrivateUpdateCommandKind::clear, nullptr);
}

} // namespace brimlow
