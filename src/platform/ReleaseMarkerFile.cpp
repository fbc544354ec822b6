#include "platform/ReleaseMarkerFile.h"

#include <sys/stat.h>

namespace brimlow {

bool hasReleaseMarker(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat((folder / releaseMarkerFileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace brimlow
