#pragma once

// The plain C entry of the private-update module: the executable and the module each carry their own
// C++ runtime, so nothing but C types crosses between them.

namespace brimlow {

enum PrivateUpdateCommandKind : int {
    configure = 0, // with the configuration file's path
    clear = 1,     // path is null
};

// Carries out one command on the build's secret item, writes the outcome line to standard output or
// standard error, and gives the exit status.
using PrivateUpdateCarryOut = int (*)(int kind, const char* path);

inline constexpr const char* privateUpdateCarryOutSymbol = "brimlow_private_updates_carry_out";
// The module's file name, set by the build.
inline constexpr const char* privateUpdateModuleFileName = BRIMLOW_PRIVATE_UPDATE_MODULE;

} // namespace brimlow
