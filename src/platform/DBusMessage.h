#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// Writes values in the D-Bus wire format, little-endian, each aligned from the start of what is
// written: a message, or a message's body (which starts aligned to 8 in its message).
class DBusWriter {
public:
    // Where an array's length goes and where its elements start, to fill in its length at the end.
    struct Array {
        std::size_t lengthAt;
        std::size_t start;
    };

    void pad(std::size_t alignment);
    void byte(std::uint8_t value);
    void uint32(std::uint32_t value);
    // A string ("s") or an object path ("o").
    void string(std::string_view value);
    // A type signature ("g"), as a variant starts with one.
    void signature(std::string_view value);
    // An array: its length, then the elements, the first aligned to `elementAlignment` (8 for
    // structures, 4 for strings and 32-bit integers). Write the elements, then end it with endArray.
    Array beginArray(std::size_t elementAlignment);
    void endArray(const Array& array);
    // A structure or a dictionary entry: aligned to 8, then its members in order.
    void beginStruct() { pad(8); }

    std::size_t size() const { return bytes_.size(); }
    std::string take() { return std::move(bytes_); }

private:
    void patchUint32(std::size_t offset, std::uint32_t value);

    std::string bytes_;
};

// Reads values in the D-Bus wire format in either byte order, each aligned from the start of
// `bytes`, never past their end: a read that does not fit, or finds no valid value (a string
// without its terminating zero), gives nothing, and so does every read after it.
class DBusReader {
public:
    DBusReader(std::string_view bytes, bool bigEndian, std::size_t offset = 0)
        : bytes_(bytes), bigEndian_(bigEndian), at_(offset) {}

    // Passes over the padding before a value aligned to `alignment`, such as 8 for a structure.
    bool align(std::size_t alignment);
    std::optional<std::uint8_t> byte();
    std::optional<std::uint32_t> uint32();
    // A string ("s") or an object path ("o").
    std::optional<std::string_view> string();
    // A type signature ("g").
    std::optional<std::string_view> signature();
    // Passes over one value of the basic type `type` ("y", "u", "s", "g", ...); false when it is no
    // basic type or the value does not fit.
    bool skipBasic(char type);

    std::size_t offset() const { return at_; }
    bool failed() const { return failed_; }

private:
    // Moves to the next multiple of `alignment`, then takes `length` bytes: their offset, or nothing.
    std::optional<std::size_t> take(std::size_t alignment, std::size_t length);
    // The `length` bytes that follow, which must end in a zero byte past them.
    std::optional<std::string_view> textOf(std::optional<std::uint32_t> length);

    std::string_view bytes_;
    bool bigEndian_;
    std::size_t at_;
    bool failed_ = false;
};

// A D-Bus message: written in the wire format (little-endian), and read back from a bus in either
// byte order with its body kept as marshalled, to be read with bodyReader().
struct DBusMessage {
    enum class Type : std::uint8_t { methodCall = 1, methodReturn = 2, error = 3, signal = 4 };

    Type type = Type::signal;
    std::uint32_t serial = 1;
    // A call that must not make the bus start the service it is addressed to, when no one owns the name.
    bool noAutoStart = false;
    std::string path;
    std::string interface;
    std::string member;
    std::string destination;
    // The unique name of the connection that sent the message; set by the bus, read only.
    std::string sender;
    // The serial of the call a reply or an error answers.
    std::optional<std::uint32_t> replySerial;
    // The body's type signature and the body as marshalled (with a DBusWriter for encode()); empty
    // for a message without arguments.
    std::string signature;
    std::string body;
    // The byte order of a body that was read; encode() writes little-endian only.
    bool bigEndian = false;

    // The bytes of the message: the fixed header, the header fields that are set (path, interface,
    // member, destination, signature), each aligned to 8, the padding that ends the header, the body.
    std::string encode() const;

    // The length in bytes of the whole message at the start of `bytes`: nothing while it has not
    // arrived in full, 0 when the bytes are no message.
    static std::optional<std::size_t> lengthAtStart(std::string_view bytes);

    // The whole message at the start of `bytes` (see lengthAtStart), either byte order; nothing when
    // its header cannot be read.
    static std::optional<DBusMessage> decode(std::string_view bytes);

    // A reader of the body's arguments, in the order they were sent in.
    DBusReader bodyReader() const { return DBusReader(body, bigEndian); }
};

} // namespace brimlow
