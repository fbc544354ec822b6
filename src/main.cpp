#include "connectors/StatusLineCommand.h"
#include "update/PrivateUpdateMode.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void printUsage() {
    std::puts("brimlow: usage limits of Claude Code and Codex accounts.\n"
              "  brimlow --statusline [--account KEY]   run as the Claude Code status-line command");
}

} // namespace

int main(int argc, char** argv) {
    // The private-update options (--configure-private-updates, --clear-private-updates) are examined
    // here first, before any other mode; they exit 0 on success and 2 on failure.
    if (const auto status =
            brimlow::runPrivateUpdateMode(std::vector<std::string>(argv + (argc > 0), argv + argc))) {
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

    // The tray application starts here. Its Qt layer is to be loaded at run time, so that the
    // status-line mode above never loads Qt; until then the executable describes its command line.
    printUsage();
    return 0;
}
