/*
 * Each lookup falls back in a chain: XDG_CONFIG_HOME, then HOME plus "/.config", then the password
 * entry's folder, and "/" when even that entry is missing.
 */
#include "platform/UserHome.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace brimlow {

std::string realUserHomeDirectory() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

std::string userHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    return realUserHomeDirectory();
}

std::string userConfigDirectory() {
    // An empty or relative value fails the leading-slash check.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return config;
    }
    return userHomeDirectory() + "/.config";
}

} // namespace brimlow
