#pragma once

#include <QString>

#include <cstdint>

namespace brimlow::ReleaseArchive {

// What an artifact may unpack to at most: bytes, holes of sparse members included, and entries, which
// are the archive's members and the folders made on the way to them.
struct Limits {
    std::int64_t totalBytes = std::int64_t(1) << 30;
    std::int64_t entries = 20'000;
};

// Unpacks a gzip-compressed tar archive into the empty folder `folder`, taking only regular files,
// folders and symbolic links whose targets stay inside `folder`. Nothing of the archive's owners is
// kept, and modes lose their set-user-ID, set-group-ID and sticky bits and every write bit but the
// owner's. Members are written through folders created here, never through a link, so no member lands
// outside `folder`. Throws UpdateError artifactInvalid (with the reason as detail) for a member of any
// other kind, an absolute or ".." path, a link leading out, a repeated member, a damaged archive or one
// that unpacks to more than `limits`; whatever was written stays in `folder` for the caller to remove.
void unpack(const QString& archivePath, const QString& folder, Limits limits);

} // namespace brimlow::ReleaseArchive
