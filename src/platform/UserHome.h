#pragma once

#include <string>

namespace brimlow {

// The user's home folder: $HOME when set and not empty, else the password database's entry.
std::string userHomeDirectory();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path (a relative one is
// ignored, as the base-directory rules ask), else ".config" in userHomeDirectory().
std::string userConfigDirectory();

// The home folder of the password database, whatever the environment says.
std::string realUserHomeDirectory();

} // namespace brimlow
