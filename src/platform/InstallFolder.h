#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace brimlow {

// A folder of Brimlow's own that self-update replaces whole (such as /opt/brimlow), and what the updater
// keeps beside it, named after it (here for a folder named "brimlow"):
//   .brimlow.previous        the folder a new release replaced, kept until that release has shown it runs
//   .brimlow.trial           present while the installed release has yet to show that; holds its build
//   .brimlow.pending         a verified release that waits for the next start to be installed
//   .brimlow.refused-builds  the builds that could not start here, one a line; never installed again
//   .brimlow-update-XXXXXX   a release being unpacked, or what a crash left of one
// Every change is a rename within the parent folder, so the folder at its path is always whole.
class InstallFolder {
public:
    static constexpr const char* executableName = "brimlow";
    static constexpr const char* stagingPrefix = ".brimlow-update-";

    explicit InstallFolder(std::string folder);

    const std::string& folder() const noexcept { return folder_; }
    std::string parent() const;
    std::string executable() const;
    std::string previous() const;
    std::string trial() const;
    std::string pending() const;
    std::string refusedBuildsFile() const;

    // Whether the two paths swapped names at once; false (with errno) where the file system cannot.
    static bool exchange(const std::string& one, const std::string& other) noexcept;

    // Puts a release ready at `staged` (beside the folder) at the folder's path and keeps the folder it
    // replaces as the previous one, dropping an older previous one first. Throws std::system_error; the
    // folder at the path is then the one that was there, and `staged` still holds the new release.
    // Where the file system cannot swap two names it takes two renames; a crash between them leaves the
    // path empty with the previous folder beside it, which repairInterruptedSwap puts back.
    void install(const std::string& staged) const;

    // Marks the installed release as on trial for `build`; false when the mark cannot be written.
    bool beginTrial(std::uint64_t build) const noexcept;
    // The release on trial has shown it runs: ends the trial and drops the previous folder. Whether a
    // trial was running and this call ended it; one that another party ended already stays as it is.
    bool confirmTrial() const noexcept;
    // Ends the trial as failed; false when it was not running any more (the release confirmed first).
    bool abandonTrial() const noexcept;
    bool isOnTrial() const noexcept;
    // The build on trial, as the mark holds it; none without a mark or with one that holds no build.
    std::optional<std::uint64_t> trialBuild() const;

    // Puts the previous folder back at the path and removes the release it replaced. Whether it did.
    bool restorePrevious() const noexcept;
    bool removePrevious() const noexcept;

    // When the path is empty but the previous folder, holding a release, waits beside it (a swap cut
    // short), renames that back. Whether it did.
    bool repairInterruptedSwap() const noexcept;
    // Removes what a crash left of unpacking releases beside the folder.
    void clearStagingLeftovers() const noexcept;

    std::set<std::uint64_t> refusedBuilds() const;
    // Remembers that `build` cannot start here; false when that cannot be written down.
    bool refuseBuild(std::uint64_t build) const noexcept;

private:
    std::string beside(const std::string& suffix) const;

    std::string folder_;
};

} // namespace brimlow
