#pragma once

#include <string>

namespace brimlow {

// The user's home folder: $HOME when set and not empty, else the password database's entry.
std::string userHomeDirectory();

// The home folder of the password database, whatever the environment says.
std::string realUserHomeDirectory();

} // namespace brimlow
