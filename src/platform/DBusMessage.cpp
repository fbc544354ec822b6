#include "platform/DBusMessage.h"

namespace brimlow {

namespace {

// Header field codes of the wire format.
enum FieldCode : std::uint8_t {
    pathField = 1,
    interfaceField = 2,
    memberField = 3,
    replySerialField = 5,
    destinationField = 6,
};

constexpr std::size_t fixedHeaderLength = 16;
// Far more than any message a bus sends before the answer we wait for.
constexpr std::size_t longestMessage = 1 << 20;

std::size_t aligned(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

class Writer {
public:
    void pad(std::size_t alignment) { bytes_.resize(aligned(bytes_.size(), alignment), '\0'); }

    void byte(std::uint8_t value) { bytes_ += static_cast<char>(value); }

    void uint32(std::uint32_t value) {
        pad(4);
        for (int shift = 0; shift < 32; shift += 8) {
            byte(static_cast<std::uint8_t>(value >> shift));
        }
    }

    void patchUint32(std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
    }

    // A header field whose value is a string or an object path: (code, variant of that type).
    void textField(std::uint8_t code, char signature, std::string_view value) {
        if (value.empty()) {
            return;
        }
        pad(8);
        byte(code);
        byte(1);
        bytes_ += signature;
        byte(0);
        uint32(static_cast<std::uint32_t>(value.size()));
        bytes_ += value;
        byte(0);
    }

    std::size_t size() const { return bytes_.size(); }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class Reader {
public:
    Reader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    std::optional<std::uint32_t> uint32At(std::size_t offset) const {
        if (offset + 4 > bytes_.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes_[offset + (bigEndian_ ? i : 3 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    std::optional<std::uint8_t> byteAt(std::size_t offset) const {
        return offset < bytes_.size() ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(bytes_[offset]))
                                      : std::nullopt;
    }

    std::string_view text(std::size_t offset, std::size_t length) const {
        return offset + length <= bytes_.size() ? bytes_.substr(offset, length) : std::string_view();
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
};

} // namespace

std::string DBusMessage::encode() const {
    Writer writer;
    writer.byte('l');
    writer.byte(static_cast<std::uint8_t>(type));
    writer.byte(0);   // flags
    writer.byte(1);   // protocol version
    writer.uint32(0); // body length: no body
    writer.uint32(serial);
    const std::size_t fieldsLengthAt = writer.size();
    writer.uint32(0);
    const std::size_t fieldsStart = writer.size();
    writer.textField(pathField, 'o', path);
    writer.textField(interfaceField, 's', interface);
    writer.textField(memberField, 's', member);
    writer.textField(destinationField, 's', destination);
    writer.patchUint32(fieldsLengthAt, static_cast<std::uint32_t>(writer.size() - fieldsStart));
    writer.pad(8);
    return writer.take();
}

std::optional<std::size_t> DBusMessage::lengthAtStart(std::string_view bytes) {
    if (bytes.size() < fixedHeaderLength) {
        return std::nullopt;
    }
    if ((bytes[0] != 'l' && bytes[0] != 'B') || bytes[3] != 1) {
        return 0;
    }
    const Reader reader(bytes, bytes[0] == 'B');
    const std::uint32_t bodyLength = *reader.uint32At(4);
    const std::uint32_t fieldsLength = *reader.uint32At(12);
    if (bodyLength > longestMessage || fieldsLength > longestMessage) {
        return 0;
    }
    const std::size_t length = aligned(fixedHeaderLength + fieldsLength, 8) + bodyLength;
    if (length > longestMessage) {
        return 0;
    }
    return bytes.size() >= length ? std::optional<std::size_t>(length) : std::nullopt;
}

std::optional<DBusMessage> DBusMessage::decodeHeader(std::string_view bytes) {
    const std::optional<std::size_t> length = lengthAtStart(bytes);
    if (!length || *length == 0) {
        return std::nullopt;
    }
    const Reader reader(bytes.substr(0, *length), bytes[0] == 'B');
    DBusMessage message;
    const auto type = static_cast<std::uint8_t>(bytes[1]);
    if (type < 1 || type > 4) {
        return std::nullopt;
    }
    message.type = static_cast<Type>(type);
    message.serial = *reader.uint32At(8);

    const std::size_t end = fixedHeaderLength + *reader.uint32At(12);
    std::size_t at = fixedHeaderLength;
    while (at < end) {
        at = aligned(at, 8);
        const auto code = reader.byteAt(at);
        const auto signatureLength = reader.byteAt(at + 1);
        // Every header field holds a single basic type.
        if (!code || signatureLength != 1) {
            return std::nullopt;
        }
        const auto signature = reader.byteAt(at + 2);
        if (!signature) {
            return std::nullopt;
        }
        at += 4; // code, signature length, signature, its terminating zero
        std::string_view text;
        std::optional<std::uint32_t> number;
        switch (*signature) {
        case 'y':
            at += 1;
            break;
        case 'n':
        case 'q':
            at = aligned(at, 2) + 2;
            break;
        case 'b':
        case 'i':
        case 'u':
        case 'h':
            at = aligned(at, 4);
            number = reader.uint32At(at);
            at += 4;
            break;
        case 'x':
        case 't':
        case 'd':
            at = aligned(at, 8) + 8;
            break;
        case 's':
        case 'o': {
            at = aligned(at, 4);
            const auto size = reader.uint32At(at);
            if (!size || *size > end) {
                return std::nullopt;
            }
            text = reader.text(at + 4, *size);
            at += 4 + *size + 1;
            break;
        }
        case 'g': {
            const auto size = reader.byteAt(at);
            if (!size) {
                return std::nullopt;
            }
            at += 1 + *size + 1;
            break;
        }
        default:
            return std::nullopt;
        }
        if (at > end) {
            return std::nullopt;
        }
        switch (*code) {
        case pathField:
            message.path = text;
            break;
        case interfaceField:
            message.interface = text;
            break;
        case memberField:
            message.member = text;
            break;
        case destinationField:
            message.destination = text;
            break;
        case replySerialField:
            message.replySerial = number;
            break;
        default:
            break;
        }
    }
    return message;
}

} // namespace brimlow
