/*
 * Encodes and decodes D-Bus messages and the values inside them. DBusWriter appends little-endian
 * values to a string, padding each to its alignment counted from the start of the buffer, and
 * fills in an array's length by patching the zero it wrote first. DBusReader walks a string_view
 * in either byte order; every read goes through take, which aligns, checks bounds and sets a
 * failure flag that makes every later read fail too. encode builds the fixed header and the
 * header-field array with a writer, then appends the body; decode first asks lengthAtStart whether
 * a whole message is present, then reads the fields with a reader limited to the header.
 */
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
    senderField = 7,
    signatureField = 8,
};

// A bit of the flags byte, the third byte of the header.
constexpr std::uint8_t noAutoStartFlag = 0x2;
// The endianness, type, flags and version bytes, then the body length, the serial and the length
// of the header-field array, four bytes each.
constexpr std::size_t fixedHeaderLength = 16;
// Far more than any message a bus sends to our short exchanges.
constexpr std::size_t longestMessage = 1 << 20;

// Rounds up to the next multiple of `alignment`, which must not be zero: aligned(13, 8) is 20 / 8
// * 8 = 16, and aligned(16, 8) stays 16.
std::size_t aligned(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// A header field whose value is a string, an object path or a signature: (code, variant of that type).
void textField(DBusWriter& writer, std::uint8_t code, char type, std::string_view value) {
    // An unset member writes no field at all, so an empty string never reaches the header.
    if (value.empty()) {
        return;
    }
    writer.beginStruct();
    writer.byte(code);
    // The variant's own signature: one type character.
    writer.signature(std::string_view(&type, 1));
    // A signature value has a one-byte length, while a string or path has a four-byte one.
    type == 'g' ? writer.signature(value) : writer.string(value);
}

} // namespace

void DBusWriter::pad(std::size_t alignment) {
    bytes_.resize(aligned(bytes_.size(), alignment), '\0');
}

void DBusWriter::byte(std::uint8_t value) {
    bytes_ += static_cast<char>(value);
}

void DBusWriter::uint32(std::uint32_t value) {
    pad(4);
    // Least significant byte first: 0x01020304 becomes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        byte(static_cast<std::uint8_t>(value >> shift));
    }
}

void DBusWriter::string(std::string_view value) {
    // The length leaves out the terminating zero written after the text.
    uint32(static_cast<std::uint32_t>(value.size()));
    bytes_ += value;
    byte(0);
}

void DBusWriter::signature(std::string_view value) {
    // Unlike string(), the length is a single byte, with no padding before it.
    byte(static_cast<std::uint8_t>(value.size()));
    bytes_ += value;
    byte(0);
}

DBusWriter::Array DBusWriter::beginArray(std::size_t elementAlignment) {
    // A placeholder that endArray overwrites; its offset is the four bytes just written.
    uint32(0);
    const std::size_t lengthAt = bytes_.size() - 4;
    // The padding before the first element is there even without elements, and not counted.
    pad(elementAlignment);
    return Array{lengthAt, bytes_.size()};
}

void DBusWriter::endArray(const Array& array) {
    // Counts from the first element, not from the length: at offset 12 with alignment 8, the
    // length is at 12, elements start at 16, and elements ending at 40 give 24.
    patchUint32(array.lengthAt, static_cast<std::uint32_t>(bytes_.size() - array.start));
}

void DBusWriter::patchUint32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes_[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

std::optional<std::size_t> DBusReader::take(std::size_t alignment, std::size_t length) {
    const std::size_t start = aligned(at_, alignment);
    // Checking start against the size first keeps `size - start` from wrapping, and comparing with
    // what remains avoids overflowing `start + length`.
    if (failed_ || start > bytes_.size() || length > bytes_.size() - start) {
        failed_ = true;
        return std::nullopt;
    }
    // The position moves only on success; after a failure it stays where the failing read began.
    at_ = start + length;
    return start;
}

bool DBusReader::align(std::size_t alignment) {
    return take(alignment, 0).has_value();
}

std::optional<std::uint8_t> DBusReader::byte() {
    const auto at = take(1, 1);
    return at ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(bytes_[*at])) : std::nullopt;
}

std::optional<std::uint32_t> DBusReader::uint32() {
    const auto at = take(4, 4);
    if (!at) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Shifts in the most significant byte first, taken from index 0 up for big-endian and from
        // 3 down for little-endian: 04 03 02 01 read little-endian gives 0x01020304.
        value = (value << 8) | static_cast<std::uint8_t>(bytes_[*at + (bigEndian_ ? i : 3 - i)]);
    }
    return value;
}

std::optional<std::string_view> DBusReader::string() {
    return textOf(uint32());
}

std::optional<std::string_view> DBusReader::signature() {
    const auto length = byte();
    return textOf(length ? std::optional<std::uint32_t>(*length) : std::nullopt);
}

std::optional<std::string_view> DBusReader::textOf(std::optional<std::uint32_t> length) {
    if (!length) {
        return std::nullopt;
    }
    // Widened to size_t before adding one, so a length of 0xFFFFFFFF cannot wrap to zero.
    const auto at = take(1, std::size_t{*length} + 1);
    if (!at || bytes_[*at + *length] != '\0') {
        failed_ = true;
        return std::nullopt;
    }
    // A view into the reader's bytes, valid only while they are.
    return bytes_.substr(*at, *length);
}

bool DBusReader::skipBasic(char type) {
    // Each fixed-size type is aligned to its own size; any other character, containers included,
    // fails the reader.
    switch (type) {
    case 'y':
        return take(1, 1).has_value();
    case 'n':
    case 'q':
        return take(2, 2).has_value();
    case 'b':
    case 'i':
    case 'u':
    case 'h':
        return take(4, 4).has_value();
    case 'x':
    case 't':
    case 'd':
        return take(8, 8).has_value();
    case 's':
    case 'o':
        return string().has_value();
    case 'g':
        return signature().has_value();
    default:
        failed_ = true;
        return false;
    }
}

std::string DBusMessage::encode() const {
    DBusWriter writer;
    // 'l' marks the message as little-endian.
    writer.byte('l');
    writer.byte(static_cast<std::uint8_t>(type));
    writer.byte(noAutoStart ? noAutoStartFlag : 0);
    writer.byte(1); // protocol version
    writer.uint32(static_cast<std::uint32_t>(body.size()));
    writer.uint32(serial);
    // At offset 12 the array's length goes, and its first field starts at 16.
    const DBusWriter::Array fields = writer.beginArray(8);
    textField(writer, pathField, 'o', path);
    textField(writer, interfaceField, 's', interface);
    textField(writer, memberField, 's', member);
    textField(writer, destinationField, 's', destination);
    textField(writer, signatureField, 'g', signature);
    writer.endArray(fields);
    // The header ends on a multiple of 8, so a body marshalled from its own start keeps its
    // alignments.
    writer.pad(8);
    return writer.take() + body;
}

std::optional<std::size_t> DBusMessage::lengthAtStart(std::string_view bytes) {
    if (bytes.size() < fixedHeaderLength) {
        return std::nullopt;
    }
    // Anything but an endianness mark and protocol version 1 is no message: 0, unlike an
    // incomplete one.
    if ((bytes[0] != 'l' && bytes[0] != 'B') || bytes[3] != 1) {
        return 0;
    }
    DBusReader reader(bytes, bytes[0] == 'B', 4);
    // With 16 bytes present, the reads at offsets 4, 8 and 12 all fit.
    const std::uint32_t bodyLength = *reader.uint32();
    reader.uint32(); // the serial
    const std::uint32_t fieldsLength = *reader.uint32();
    // Bounding each part first keeps the sum below from overflowing.
    if (bodyLength > longestMessage || fieldsLength > longestMessage) {
        return 0;
    }
    // Fields of 37 bytes and a body of 20: aligned(53, 8) is 56, giving 76.
    const std::size_t length = aligned(fixedHeaderLength + fieldsLength, 8) + bodyLength;
    if (length > longestMessage) {
        return 0;
    }
    return bytes.size() >= length ? std::optional<std::size_t>(length) : std::nullopt;
}

std::optional<DBusMessage> DBusMessage::decode(std::string_view bytes) {
    const std::optional<std::size_t> length = lengthAtStart(bytes);
    // Both an incomplete message and bytes that are no message give nothing.
    if (!length || *length == 0) {
        return std::nullopt;
    }
    DBusMessage message;
    const auto type = static_cast<std::uint8_t>(bytes[1]);
    if (type < 1 || type > 4) {
        return std::nullopt;
    }
    message.type = static_cast<Type>(type);
    message.noAutoStart = (static_cast<std::uint8_t>(bytes[2]) & noAutoStartFlag) != 0;
    message.bigEndian = bytes[0] == 'B';
    DBusReader fixed(bytes, message.bigEndian, 4);
    const std::uint32_t bodyLength = *fixed.uint32();
    message.serial = *fixed.uint32();
    // Where the fields end, before the padding that aligns the body.
    const std::size_t fieldsEnd = fixedHeaderLength + *fixed.uint32();

    // The fields are read from the header alone: no field can reach into the body.
    DBusReader fields(bytes.substr(0, fieldsEnd), message.bigEndian, fixedHeaderLength);
    // The view ends at fieldsEnd, so a field that runs past it makes its read fail.
    while (fields.offset() < fieldsEnd) {
        // The result is not checked; a failed alignment makes the next read fail.
        fields.align(8); // each field is a structure
        const auto code = fields.byte();
        const auto signature = fields.signature();
        // Every header field holds a single basic type.
        if (!code || !signature || signature->size() != 1) {
            return std::nullopt;
        }
        const char valueType = signature->front();
        std::optional<std::string_view> text;
        std::optional<std::uint32_t> number;
        if (valueType == 's' || valueType == 'o') {
            text = fields.string();
        } else if (valueType == 'g') {
            text = fields.signature();
        } else if (valueType == 'u') {
            number = fields.uint32();
        } else {
            // Other basic types are passed over; a container type fails the reader and ends
            // decoding below.
            fields.skipBasic(valueType);
        }
        if (fields.failed()) {
            return std::nullopt;
        }
        // A numeric value gives an empty text, so a text field holding one comes out empty.
        const std::string_view value = text.value_or(std::string_view());
        switch (*code) {
        case pathField:
            message.path = value;
            break;
        case interfaceField:
            message.interface = value;
            break;
        case memberField:
            message.member = value;
            break;
        case destinationField:
            message.destination = value;
            break;
        case senderField:
            message.sender = value;
            break;
        case signatureField:
            message.signature = value;
            break;
        case replySerialField:
            // Set only when the value was a 'u'; otherwise it stays empty.
            message.replySerial = number;
            break;
        // Unknown field codes are ignored.
        default:
            break;
        }
    }
    // lengthAtStart has made sure the bytes cover the body; the fields and the body are copied
    // into strings, so the message outlives `bytes`.
    message.body = bytes.substr(aligned(fieldsEnd, 8), bodyLength);
    return message;
}

} // namespace brimlow
