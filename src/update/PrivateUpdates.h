#pragma once

#include "update/PrivateUpdateCredentials.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brimlow::PrivateUpdates {

// Store the credentials read from the configuration file at `path`.
struct Configure {
    std::string path;
    friend bool operator==(const Configure&, const Configure&) = default;
};
// Remove the stored credentials.
struct Clear {
    friend bool operator==(const Clear&, const Clear&) = default;
};
using Command = std::variant<Configure, Clear>;

inline constexpr std::string_view configureOption = "--configure-private-updates";
inline constexpr std::string_view clearOption = "--clear-private-updates";

// The process's arguments without the executable path. Nothing when neither option appears anywhere
// (the other arguments are not looked at); else exactly "--configure-private-updates PATH" (PATH not
// empty and not starting with "--") or exactly "--clear-private-updates"; any other use throws
// PrivateUpdateFailure syntax.
std::optional<Command> parseCommandLine(const std::vector<std::string>& arguments);

// The bytes of the configuration file: a regular file, not a symbolic link, owned by the real user
// with mode exactly 0600, holding 1 to 8192 bytes. Throws PrivateUpdateFailure fileUnreadable,
// filePermissions or inputTooLarge.
std::string readConfigurationFile(const std::string& path);

// The credentials unchanged when the user name has 1 to 128 UTF-8 bytes and no ":", the password 1 to
// 1024 bytes, and neither holds a control or format character (Unicode Cc, Cf) or bytes that are not
// UTF-8. Throws PrivateUpdateFailure invalidCredentials otherwise.
PrivateUpdateCredentials validateCredentials(const std::string& username, const std::string& password);

// Whether the URL text may receive the credentials: "https" on exactly `serverHost` with no port,
// user, password, query, fragment or percent escape, and a path naming one release artifact:
// "/brimlow/mac/Brimlow-<version>-<build>.dmg" or this platform's
// "/brimlow/mac/Brimlow-<version>-<build>-linux-<architecture>.tar.gz" (version: numbers joined by
// dots; build: a number). Checked on the raw text; nothing is resolved or normalised.
bool isAllowedDownloadURL(std::optional<std::string_view> url, std::string_view serverHost);

// The architecture word of this build's release artifacts ("x86_64", "aarch64").
std::string_view artifactArchitecture();

} // namespace brimlow::PrivateUpdates
