#pragma once

#include <filesystem>
#include <string>

namespace brimlow {

// A folder's path as the connectors compare them: absolute, "." and ".." removed, no trailing "/".
std::string standardizedPath(const std::filesystem::path& path);

// standardizedPath with symbolic links resolved as far as the path exists.
std::string resolvedPath(const std::filesystem::path& path);

// Whether the path names a folder, following symbolic links; any error gives false.
bool isDirectoryPath(const std::filesystem::path& path);

} // namespace brimlow
