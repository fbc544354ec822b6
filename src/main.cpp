#include "connectors/StatusLineCommand.h"
#include "platform/RunningExecutable.h"
#include "update/PrivateUpdateMode.h"
#include "update/UpdateTrial.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Opens the app library (Qt and everything above it) and hands the process to its entry `entryName`.
// Only the application's modes load it, so the status-line mode never pays for Qt.
int runLibraryEntry(const std::string& folder, const char* entryName, int argc, char** argv) {
    const std::string library = folder + "/" BRIMLOW_GUI_LIBRARY;
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "brimlow: cannot load the application library: %s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "brimlow: the application library %s has no entry point\n", library.c_str());
        return 1;
    }
    return entry(argc, argv);
}

int runApplication(int argc, char** argv) {
    const std::string folder = brimlow::runningExecutableFolder().value_or(".");
    // The watcher's channel goes to the application alone, never to what this start runs instead.
    std::optional<brimlow::FileDescriptor> report = brimlow::UpdateTrial::takeReportChannel();
    // An update cut short is settled before anything of this release runs, since this release may be
    // the one that cannot start.
    const brimlow::InstallFolder installed(folder);
    switch (
        brimlow::UpdateTrial::resumeAtStart(installed, std::getenv(brimlow::UpdateTrial::restartVariable))) {
    case brimlow::UpdateTrial::Start::proceed:
        break;
    case brimlow::UpdateTrial::Start::handedToWatcher:
        return 0;
    case brimlow::UpdateTrial::Start::startAgain:
        ::execv(installed.executable().c_str(), argv);
        std::fprintf(stderr, "brimlow: cannot start %s: %s\n", installed.executable().c_str(),
                     std::strerror(errno));
        return 1;
    case brimlow::UpdateTrial::Start::leave:
        std::fprintf(stderr,
                     "brimlow: this version is being rolled back while another update holds %s; start "
                     "Brimlow again in a moment.\n",
                     installed.parent().c_str());
        return 1;
    }
    if (report) {
        ::setenv(brimlow::UpdateTrial::reportVariable, std::to_string(report->release()).c_str(), 1);
    }
    return runLibraryEntry(folder, "brimlow_run_application", argc, argv);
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

    // Asked by an update's watcher whether this release opens the platform here: only the application
    // object is made, and nothing of an update is looked at.
    if (argc > 1 && std::strcmp(argv[1], brimlow::UpdateTrial::openPlatformOption) == 0) {
        return runLibraryEntry(brimlow::runningExecutableFolder().value_or("."), "brimlow_open_platform",
                               argc, argv);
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
