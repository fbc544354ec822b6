#pragma once

#include "platform/InstallFolder.h"
#include "support/TemporaryHome.h"
#include "update/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace brimlow::testing {

inline constexpr std::filesystem::perms runnable = std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec;

// Waits up to ten seconds for `done`.
template <class Done> bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An installed folder with release 1.0.0 (build 1) and, beside it, release 2.0.0 (build 60) unpacked
// and ready to be installed; each release's executable notes its version in `started`.
struct ReleasePlace {
    ReleasePlace() {
        makeRelease(folder, "1.0.0", 1, "echo 1.0.0 >> '" + started.string() + "'");
        makeRelease(staged, "2.0.0", 60, "echo 2.0.0 >> '" + started.string() + "'");
    }

    // A release folder whose executable runs `script`. Asked whether it opens the platform, it does, unless
    // the file "platform" in its folder says "none".
    static void makeRelease(const std::filesystem::path& at, const std::string& version, std::uint64_t build,
                            const std::string& script) {
        std::filesystem::create_directories(at / "lib");
        writeTextFile(at / "brimlow",
                      "#!/bin/sh\nif [ \"$1\" = --open-platform ]; then\n"
                      "  [ \"$(cat \"$(dirname \"$0\")/platform\" 2>/dev/null)\" != none ]; exit $?\nfi\n" +
                          script + "\n",
                      runnable);
        writeTextFile(at / "VERSION", version);
        writeTextFile(at / "brimlow.release",
                      R"({"version": ")" + version + R"(", "build": ")" + std::to_string(build) + R"("})");
    }

    static std::string versionAt(const std::filesystem::path& at) { return readTextFile(at / "VERSION"); }

    // Everything beside the installed folder, by name.
    std::set<std::string> beside() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Everything beside the installed folder: a folder by the version it holds, a file by its text.
    std::map<std::string, std::string> state() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
            const std::filesystem::path& path = entry.path();
            found[path.filename().string()] =
                std::filesystem::is_directory(std::filesystem::symlink_status(path))
                    ? "folder " + readTextFile(path / "VERSION")
                    : readTextFile(path);
        }
        return found;
    }

    // The versions that were started, in order, once `count` of them have written.
    std::string startedVersions(std::size_t count) const {
        std::string text;
        waitFor([&] {
            text = readTextFile(started);
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count;
        });
        return text;
    }

    TemporaryFolder root;
    std::filesystem::path folder = root.path() / "brimlow";
    std::filesystem::path staged = root.path() / ".brimlow-update-abc123";
    std::filesystem::path started = root.path() / "started";
    InstallFolder installed{folder.string()};
};

} // namespace brimlow::testing
