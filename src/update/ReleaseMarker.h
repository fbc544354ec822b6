#pragma once

#include "platform/ReleaseMarkerFile.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace brimlow {

// The file "brimlow.release" at the top of an installed Brimlow folder: it marks the folder as one
// that holds a Brimlow release alone, and says which release that is and for which machine
// architecture, as a JSON object {"version": "1.4.2", "build": "57", "architecture": "x86_64"}.
// Installing writes it from the build's own version, build number and architecture, so it travels
// inside every signed release artifact. Markers written before the architecture was recorded have none.
struct ReleaseMarker {
    static constexpr const char* fileName = releaseMarkerFileName;

    QString version;
    std::uint64_t build = 0;
    // Empty when the marker names none, or none of the right form.
    QString architecture;

    // The marker of `folder`; none when the folder has no marker that is a regular file. A marker
    // whose content cannot be read gives a release with an empty version and build 0.
    static std::optional<ReleaseMarker> read(const QString& folder);

    // Whether the content named a version and a build.
    bool isReadable() const noexcept { return !version.isEmpty() && build > 0; }

    friend bool operator==(const ReleaseMarker&, const ReleaseMarker&) = default;
};

} // namespace brimlow
