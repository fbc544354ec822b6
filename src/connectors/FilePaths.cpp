/*
 * Turns a path into the comparable forms declared alongside: absolute and lexically normal with
 * trailing slashes stripped, and then, if asked, with links resolved. Filesystem errors never
 * throw; each falls back to the less processed path.
 */
#include "connectors/FilePaths.h"

namespace brimlow {

namespace {
std::string withoutTrailingSlash(std::string path) {
    // Stops at one character, so the root "/" stays "/" instead of becoming empty.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}
} // namespace

std::string standardizedPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    return withoutTrailingSlash(absolute.lexically_normal().string());
}

std::string resolvedPath(const std::filesystem::path& path) {
    const std::filesystem::path standardized = standardizedPath(path);
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(standardized, error);
    return error ? standardized.string() : withoutTrailingSlash(resolved.string());
}

bool isDirectoryPath(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace brimlow
