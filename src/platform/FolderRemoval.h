#pragma once

#include <string>

namespace brimlow {

// Removes `folder` and everything in it, however deep, without following any link (a link is removed,
// never what it points to). The walk goes one folder at a time through open descriptors, so neither the
// length of a path nor the limit on open files bounds the depth; folders without write or search
// permission for their owner get it first. Whether nothing is left; a missing folder counts as removed.
bool removeFolderTree(const std::string& folder) noexcept;

} // namespace brimlow
