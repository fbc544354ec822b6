#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// The folder every path of the system is built on: the value of "BRIMLOW_HOME" when it is set and not
// empty, else the user's home folder. Read from the environment at every call; nothing is checked or
// created.
std::filesystem::path homeDirectoryURL();

// ".brimlow/limits" under homeDirectoryURL(), the folder of the limits files. Not created here.
std::filesystem::path limitsDirectoryURL();

// The announcement that a limits file was written.
inline constexpr std::string_view limitsChangedNotificationName = "net.quillonworks.brimlow.limitsChanged";

// The account name of a configuration folder, never empty. `path` is the folder (its last component
// counts; no path, or an empty last component, means the base name itself) and `baseName` is ".claude"
// or ".codex": ".claude-work" gives "work", ".claude" and "claude" give "default"; leading dots are
// dropped, every scalar that is not a letter, mark or number (Unicode L, M, N) or ".", "_", "-" becomes
// "-", dashes are trimmed at both ends and an empty result gives "default".
std::string accountIdentifier(const std::optional<std::string>& path, std::string_view baseName);

// The first 12 lower-case hexadecimal digits of the SHA-256 digest of the path's bytes; added to an
// account's name where two folders could otherwise share one.
std::string shortPathDigest(std::string_view path);

// True when `key` can name an account in a file name: not empty, valid UTF-8 and made only of Unicode
// letters, marks and numbers (general categories L, M, N), ".", "_" and "-".
bool isValidAccountKey(std::string_view key) noexcept;

} // namespace brimlow
