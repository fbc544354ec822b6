#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brimlow {

// The private-update command-line mode, examined before every other mode. `arguments` are the
// process's arguments without the executable path. Gives nothing when neither private-update option
// is present, which costs no more than comparing the arguments. Otherwise it carries the command out,
// writes the outcome line and gives the exit status (0 or 2).
//
// The secret store (libsecret and GLib) lives in a module next to the executable that is loaded only
// here, so that the other modes never pay for loading it.
std::optional<int> runPrivateUpdateMode(const std::vector<std::string>& arguments) noexcept;

} // namespace brimlow
