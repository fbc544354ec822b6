#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// A D-Bus message without a body, as far as the limits-changed signal needs one: written in the wire
// format (little-endian), and read back from a bus as its header.
struct DBusMessage {
    enum class Type : std::uint8_t { methodCall = 1, methodReturn = 2, error = 3, signal = 4 };

    Type type = Type::signal;
    std::uint32_t serial = 1;
    std::string path;
    std::string interface;
    std::string member;
    std::string destination;
    // The serial of the call a reply or an error answers.
    std::optional<std::uint32_t> replySerial;

    // The bytes of the message: the fixed header, the header fields that are set (path, interface,
    // member, destination), each aligned to 8 bytes, and the padding that ends the header.
    std::string encode() const;

    // The length in bytes of the whole message at the start of `bytes`: nothing while it has not
    // arrived in full, 0 when the bytes are no message.
    static std::optional<std::size_t> lengthAtStart(std::string_view bytes);

    // The header of the whole message at the start of `bytes` (see lengthAtStart), either byte order;
    // nothing when it cannot be read.
    static std::optional<DBusMessage> decodeHeader(std::string_view bytes);
};

} // namespace brimlow
