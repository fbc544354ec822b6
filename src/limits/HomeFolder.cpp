/*
 * Finds the folder the program builds its paths on, and turns a configuration folder's path into
 * an account name. accountIdentifier takes the path's last component, strips the base name's
 * prefix and leading dots, and rewrites every scalar outside the allowed set. isValidAccountKey
 * accepts a key only if it is not empty and every scalar is already in that same set.
 * shortPathDigest tells apart folders whose names would otherwise collide.
 */
#include "limits/HomeFolder.h"

#include "limits/Utf8Scalars.h"
#include "platform/Digest.h"
#include "platform/UserHome.h"

#include <cstdlib>
#include <utf8proc.h>

namespace brimlow {

namespace {

// True for every Unicode letter, mark and number category, and false for anything else, such as
// punctuation, spaces and symbols.
bool isLetterMarkOrNumber(utf8proc_int32_t scalar) {
    switch (utf8proc_category(scalar)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

// False for -1, the mark of a byte that is not valid UTF-8.
bool isAccountNameScalar(std::int32_t scalar) {
    return scalar == '.' || scalar == '_' || scalar == '-' || isLetterMarkOrNumber(scalar);
}

// The last component of a file path; a trailing "/" does not count, and the root folder is "/".
std::string lastPathComponent(std::string_view path) {
    // A lone "/" is kept so the root folder keeps its name; "a/b//" becomes "a/b" and gives "b".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::filesystem::path homeDirectoryURL() {
    const char* override = std::getenv("BRIMLOW_HOME");
    // An empty value falls through to the user's home folder, as if the variable were unset.
    if (override && *override) {
        return std::filesystem::path(override);
    }
    return std::filesystem::path(userHomeDirectory());
}

std::filesystem::path limitsDirectoryURL() {
    return homeDirectoryURL() / ".brimlow" / "limits";
}

std::string accountIdentifier(const std::optional<std::string>& path, std::string_view baseName) {
    std::string name = path ? lastPathComponent(*path) : std::string();
    if (name.empty()) {
        name = baseName;
    }

    // The prefix is tested before the bare names. With baseName ".claude": ".claude-work" gives
    // "work", while both ".claude" and "claude" (undotted) give "default".
    const std::string prefix = std::string(baseName) + "-";
    std::string_view undotted = baseName;
    while (!undotted.empty() && undotted.front() == '.') {
        undotted.remove_prefix(1);
    }
    if (name.starts_with(prefix)) {
        name.erase(0, prefix.size());
    } else if (name == baseName || name == undotted) {
        name = "default";
    }

    const auto firstKept = name.find_first_not_of('.');
    // A name made only of dots becomes empty here and so ends as "default" below.
    name.erase(0, firstKept == std::string::npos ? name.size() : firstKept);

    // One scalar at a time: a scalar outside the allowed set becomes one "-", and so does every byte
    // that is not part of valid UTF-8.
    std::string rewritten;
    rewritten.reserve(name.size());
    forEachUtf8Scalar(name, [&](std::int32_t scalar, std::string_view bytes) {
        if (isAccountNameScalar(scalar)) {
            rewritten += bytes;
        } else {
            rewritten += '-';
        }
    });

    // With "my work!": the space and "!" each become "-", giving "my-work-", which trims to
    // "my-work". A name of only dashes, or an empty one, gives "default".
    const auto first = rewritten.find_first_not_of('-');
    if (first == std::string::npos) {
        return "default";
    }
    const auto last = rewritten.find_last_not_of('-');
    return rewritten.substr(first, last - first + 1);
}

std::string shortPathDigest(std::string_view path) {
    return hexString(sha256Digest(path).substr(0, 6));
}

bool isValidAccountKey(std::string_view key) noexcept {
    // One invalid scalar, including -1 for a byte that is not valid UTF-8, keeps `valid` false for
    // the rest of the key.
    bool valid = !key.empty();
    forEachUtf8Scalar(
        key, [&](std::int32_t scalar, std::string_view) { valid = valid && isAccountNameScalar(scalar); });
    return valid;
}

} // namespace brimlow
