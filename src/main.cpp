#include "connectors/StatusLineCommand.h"
#include "platform/RunningExecutable.h"
#include "update/PrivateUpdateMode.h"
#include "update/UpdateTrial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

// Opens the app library (Qt and everything above it) and hands the process to it. Only this mode
// loads it, so the status-line mode never pays for Qt.
int runApplication(int argc, char** argv) {
    const std::string folder = brimlow::runningExecutableFolder().value_or(".");
    const std::string library = folder + "/" BRIMLOW_GUI_LIBRARY;
    // A release that cannot start while it is on trial without a watcher puts the previous one back.
    const auto cannotStart = [&folder] {
        brimlow::UpdateTrial::giveWayUnwatched(brimlow::InstallFolder(folder));
        return 1;
    };
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "brimlow: cannot load the application library: %s\n", ::dlerror());
        return cannotStart();
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "brimlow_run_application"));
    if (!entry) {
        std::fprintf(stderr, "brimlow: the application library %s has no entry point\n", library.c_str());
        return cannotStart();
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    // The private-update options (--configure-private-updates, --clear-private-updates) are examined
    // here first, before any other mode; they exit 0 on success and 2 on failure.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (const auto status = brimlow::runPrivateUpdateMode(arguments)) {
        return *status;
    }
    // Started by an update from the release it replaced, to watch the new release start.
    if (const auto status = brimlow::UpdateTrial::runMode(arguments)) {
        return *status;
    }

    if (argc > 1 && std::strcmp(argv[1], "--statusline") == 0) {
        try {
            brimlow::runStatusline(std::vector<std::string>(argv, argv + argc));
        } catch (...) {
            // Claude Code shows whatever was printed; the mode always ends with status 0.
        }
        return 0;
    }

    return runApplication(argc, argv);
}
