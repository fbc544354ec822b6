#pragma once

#include <optional>
#include <string>

namespace brimlow {

// The path of the running executable as the kernel knows it (/proc/self/exe), or nothing where that
// cannot be read.
std::optional<std::string> runningExecutablePath();

// The folder that holds it; the libraries and modules installed beside it are found from here, so a
// copy installed under any prefix works.
std::optional<std::string> runningExecutableFolder();

} // namespace brimlow
