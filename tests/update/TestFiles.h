#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace brimlow::testing {

// Writes a whole file and gives it the mode (owner read and write unless said otherwise).
inline void writeTextFile(const std::filesystem::path& path, const std::string& text,
                          std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path, mode);
}

inline std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace brimlow::testing
