#pragma once

#include "support/TemporaryHome.h"

#include <filesystem>
#include <string>

namespace brimlow::testing {

// A folder to install Brimlow into, alone in a fresh temporary folder of its own: `<fresh folder>/<name>`,
// removed with it. The update lock is a lock on the install folder's parent, so an install folder made
// straight in the system's temporary folder would share that lock with every process that does the same,
// and find it taken now and then.
class TemporaryInstallFolder {
public:
    explicit TemporaryInstallFolder(const std::string& name = "brimlow") : path_(parent_.path() / name) {
        std::filesystem::create_directory(path_);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    // The folder it sits in alone, where the updater keeps what it keeps beside it.
    const std::filesystem::path& parent() const { return parent_.path(); }

private:
    TemporaryFolder parent_;
    std::filesystem::path path_;
};

} // namespace brimlow::testing
