#include <cstdio>

int main(int /*argc*/, char** /*argv*/) {
    std::puts("brimlow: usage limits of Claude Code and Codex accounts.\n"
              "  brimlow --statusline [--account KEY]   run as the Claude Code status-line command");
    return 0;
}
