#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <system_error>

// What the steps of an install folder read and write beside it: folders and releases, the release
// markers' builds, the marks and the files of build numbers, and the lock they wait for. Shared by the
// install and the trial's steps; nothing else uses it.
namespace brimlow::InstallFolderFiles {

bool isFolder(const std::string& path);
bool isMissing(const std::string& path);

// Whether `path` is a folder holding a release: its executable and its marker. Throws std::system_error
// when the marker cannot be looked at.
bool holdsReadableRelease(const std::string& path);
// holdsReadableRelease, where a marker that cannot be looked at counts as none, so that nothing is moved
// on its account.
bool holdsRelease(const std::string& path);

// The build the release marker in `folder` names; none without one. Throws std::system_error when the
// marker is there but cannot be read: the steps that drop a folder never take it for another release.
std::optional<std::uint64_t> markedBuild(const std::string& folder);

// What a step that read nothing it could act on says, and leaves everything as it was.
void logUnread(const std::system_error& error);

bool writeAll(int fd, const std::string& text);
[[noreturn]] void fail(int error, const std::string& what);

// Takes the flock on `fd`, trying until `patience` has passed. A file system without flock (some
// network ones) counts as locked: the steps then run as they would with one session.
bool lockWithin(int fd, int operation, std::chrono::milliseconds patience);

// The build numbers in a file of Brimlow's own beside the folder, one a line; none when there is no such
// file. A line that is not one is passed over, and so is a last line without its line feed: a write cut
// short, which may hold part of a number. Throws std::system_error when the file is there but cannot be
// read (a folder in its place, EIO, EACCES).
std::set<std::uint64_t> buildsIn(const std::string& path);
// buildsIn for those who only show or compare builds: a file that cannot be read is logged and names none.
std::set<std::uint64_t> shownBuildsIn(const std::string& path);

// The one build of `builds`, as a mark beside the folder holds it; none when it holds no build or more.
std::optional<std::uint64_t> onlyBuild(const std::set<std::uint64_t>& builds);
// The build of the mark at `path`; none without the mark. Throws std::system_error as buildsIn.
std::optional<std::uint64_t> buildOfMark(const std::string& path);

} // namespace brimlow::InstallFolderFiles
