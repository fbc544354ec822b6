/*
 * Parses the private-update command line and reads the configuration file under strict owner,
 * type, mode and size checks. Validates the user name and password. Decides whether a download
 * address is acceptable: only https, with an authority exactly equal to the feed's host and a path
 * naming a release artifact for this architecture.
 */
#include "update/PrivateUpdates.h"

#include "limits/Utf8Scalars.h"
#include "platform/FileDescriptor.h"
#include "update/PrivateUpdateFailure.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::PrivateUpdates {

namespace {

using Failure = PrivateUpdateFailure;

constexpr std::size_t maximumFileBytes = 8192;

bool hasControlOrFormatCharacter(std::string_view text) {
    bool found = false;
    // A negative scalar also counts as found, so text that does not decode to scalars is refused.
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view) {
        if (scalar < 0) {
            found = true;
            return;
        }
        const utf8proc_category_t category = utf8proc_category(scalar);
        // Cc covers controls such as tab and line feed; Cf covers invisible format characters such
        // as U+200B. Once set, the flag stays set.
        found = found || category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF;
    });
    return found;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes one or more digits at the front of `text`.
bool takeNumber(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && isDigit(text[count])) {
        ++count;
    }
    text.remove_prefix(count);
    return count > 0;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// "/brimlow/mac/Brimlow-" version "-" build, then ".dmg" or "-linux-<architecture>.tar.gz".
bool isArtifactPath(std::string_view path) {
    if (!takePrefix(path, "/brimlow/mac/Brimlow-") || !takeNumber(path)) {
        return false;
    }
    // A dot counts only when a digit follows. "1.2.3" is taken whole, while "1..2" leaves its dot
    // for the "-" check to fail.
    while (path.size() > 1 && path[0] == '.' && isDigit(path[1])) {
        path.remove_prefix(1);
        takeNumber(path);
    }
    if (!takePrefix(path, "-") || !takeNumber(path)) {
        return false;
    }
    const std::string linuxSuffix = "-linux-" + std::string(artifactArchitecture()) + ".tar.gz";
    // "/brimlow/mac/Brimlow-1.2.3-45.dmg" passes. So does
    // "/brimlow/mac/Brimlow-1.2-45-linux-x86_64.tar.gz" on x86_64. Any trailing text fails.
    return path == ".dmg" || path == linuxSuffix;
}

} // namespace

std::optional<Command> parseCommandLine(const std::vector<std::string>& arguments) {
    // The mode starts only when some argument equals an option exactly. After that, anything but
    // the two exact forms is a syntax failure, such as an extra argument or a value starting with
    // "--".
    const bool mentioned = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == configureOption || argument == clearOption;
    });
    if (!mentioned) {
        return std::nullopt;
    }
    if (arguments.size() == 2 && arguments[0] == configureOption && !arguments[1].empty() &&
        !arguments[1].starts_with("--")) {
        return Configure{arguments[1]};
    }
    if (arguments.size() == 1 && arguments[0] == clearOption) {
        return Clear{};
    }
    throw Failure(Failure::Case::syntax);
}

std::string readConfigurationFile(const std::string& path) {
    // Non-blocking, so that a named pipe is opened and then refused instead of waiting for a writer.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        throw Failure(Failure::Case::fileUnreadable);
    }
    struct stat status {};
    // fstat reads the opened descriptor, so the checks apply to the very file that is read.
    // O_NOFOLLOW has already refused a final symbolic link.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Failure(Failure::Case::fileUnreadable);
    }
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so the mode must be exactly
    // 0600.
    if (status.st_uid != ::getuid() || (status.st_mode & 07777) != 0600) {
        throw Failure(Failure::Case::filePermissions);
    }
    if (status.st_size < 1 || status.st_size > static_cast<off_t>(maximumFileBytes)) {
        throw Failure(Failure::Case::inputTooLarge);
    }
    // One byte more than allowed, so that a file that grew since fstat is noticed.
    std::string buffer(maximumFileBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Failure(Failure::Case::fileUnreadable);
        }
        filled += static_cast<std::size_t>(count);
    }
    // Catches a file that shrank to nothing or grew past the limit since fstat.
    if (filled < 1 || filled > maximumFileBytes) {
        throw Failure(Failure::Case::inputTooLarge);
    }
    buffer.resize(filled);
    return buffer;
}

PrivateUpdateCredentials validateCredentials(const std::string& username, const std::string& password) {
    // Lengths are in bytes. The user name may hold no ':' because Basic authentication splits at
    // the first colon.
    const bool valid = !username.empty() && username.size() <= 128 &&
                       username.find(':') == std::string::npos && !password.empty() &&
                       password.size() <= 1024 && !hasControlOrFormatCharacter(username) &&
                       !hasControlOrFormatCharacter(password);
    if (!valid) {
        throw Failure(Failure::Case::invalidCredentials);
    }
    return {username, password};
}

bool isAllowedDownloadURL(std::optional<std::string_view> url, std::string_view serverHost) {
    if (!url || serverHost.empty()) {
        return false;
    }
    std::string_view rest = *url;
    if (!takePrefix(rest, "https://")) {
        return false;
    }
    // The authority must be the host alone: any "@" (user, password) or ":" (port, even 443 or empty)
    // makes it differ.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    // The comparison is exact and case-sensitive, so "Host" fails against "host".
    if (rest.substr(0, authorityEnd) != serverHost) {
        return false;
    }
    const std::string_view path = rest.substr(authorityEnd);
    // A path with a query, fragment or percent-escape is refused, so the artifact check sees it
    // exactly as written.
    if (path.find_first_of("?#%") != std::string_view::npos) {
        return false;
    }
    return isArtifactPath(path);
}

// Chosen at compile time; a build for any other architecture stops at the #error.
std::string_view artifactArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
#error "Name the release artifacts of this architecture"
#endif
}

} // namespace brimlow::PrivateUpdates
