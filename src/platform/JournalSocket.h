#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimlow {

// The system journal's native protocol: one datagram per entry, sent to journald's socket. An entry
// larger than the socket takes in one datagram is passed, as libsystemd passes it, in a sealed memory
// file whose descriptor comes alone in an empty datagram.
namespace JournalSocket {

using Fields = std::vector<std::pair<std::string_view, std::string_view>>;

// Where journald listens for native entries.
inline constexpr const char* systemPath = "/run/systemd/journal/socket";

// The datagram of an entry: "NAME=value\n" for each field, or, for a value that holds a line feed,
// "NAME\n", the value's length as 64-bit little-endian, the value and "\n". Nothing in a value is ever
// read as a format or a separator.
std::string datagram(const Fields& fields);

// Sends the entry to the datagram socket at `path` without ever waiting for the journal; false when
// it cannot be sent (no journal there, a journal whose queue is full, or no memory file for an entry
// too large for one datagram).
bool send(const std::string& path, const Fields& fields) noexcept;

} // namespace JournalSocket

} // namespace brimlow
