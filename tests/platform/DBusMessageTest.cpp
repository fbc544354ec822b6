/*
 * Checks DBusMessage, DBusWriter and DBusReader against the D-Bus wire format: encodings are
 * compared byte for byte with hand-built messages, and decoding runs on both little- and
 * big-endian input. lengthAtStart frames a stream: it gives a message's full length once the
 * header shows it, nullopt while too few bytes have arrived, and 0 for bytes that are no message.
 * decode then parses one message. Every read fails rather than run past the bytes it was given,
 * and a reader stays failed once a read fails.
 */
#include "platform/DBusMessage.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using Type = DBusMessage::Type;

// Builds a byte string from small integers, so the expected wire bytes can be written out one by
// one.
std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (const int value : values) {
        result += static_cast<char>(value);
    }
    return result;
}

TEST(DBusMessageTest, ASignalInTheWireFormat) {
    DBusMessage signal;
    signal.type = Type::signal;
    signal.serial = 2;
    signal.path = "/p";
    signal.interface = "a.b";
    signal.member = "m";
    const std::string expected =
        bytes({'l', 4, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 42, 0, 0, 0}) +      // header, 42 bytes of fields
        bytes({1, 1, 'o', 0, 2, 0, 0, 0, '/', 'p', 0, 0, 0, 0, 0, 0}) +   // path, padded to 8
        bytes({2, 1, 's', 0, 3, 0, 0, 0, 'a', '.', 'b', 0, 0, 0, 0, 0}) + // interface, padded to 8
        bytes({3, 1, 's', 0, 1, 0, 0, 0, 'm', 0}) +                       // member
        bytes({0, 0, 0, 0, 0, 0});                                        // the header ends at 8
    // The expected bytes follow the D-Bus rules: each header field starts at a multiple of 8, and
    // the header as a whole is padded to 8.
    EXPECT_EQ(signal.encode(), expected);
}

TEST(DBusMessageTest, HeadersReadBackInEitherByteOrder) {
    DBusMessage call;
    call.type = Type::methodCall;
    call.serial = 7;
    call.path = "/org/freedesktop/DBus";
    call.interface = "org.freedesktop.DBus";
    call.member = "Hello";
    call.destination = "org.freedesktop.DBus";
    const std::string encoded = call.encode();
    // lengthAtStart counts the header, its padding and the body, so for a whole message it equals
    // the encoded size.
    EXPECT_EQ(DBusMessage::lengthAtStart(encoded), encoded.size());
    // One byte short, the message has not fully arrived, which gives nullopt rather than 0.
    EXPECT_EQ(DBusMessage::lengthAtStart(encoded.substr(0, encoded.size() - 1)), std::nullopt);
    // The bytes of a following message are left alone, because decode reads only the first
    // message.
    const auto decoded = DBusMessage::decode(encoded + "next message");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type, Type::methodCall);
    EXPECT_EQ(decoded->serial, 7u);
    EXPECT_EQ(decoded->path, call.path);
    EXPECT_EQ(decoded->member, "Hello");
    EXPECT_EQ(decoded->destination, call.destination);
    EXPECT_EQ(decoded->replySerial, std::nullopt);

    // A big-endian reply to serial 1 with a sender, a signature and a 9-byte body (a string).
    const std::string reply = bytes({'B', 2, 1, 1, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 31}) +
                              bytes({5, 1, 'u', 0, 0, 0, 0, 1}) + // reply serial 1
                              bytes({7, 1, 's', 0, 0, 0, 0, 4, ':', '1', '.', '5', 0, 0, 0, 0}) + // sender
                              bytes({8, 1, 'g', 0, 1, 's', 0}) + bytes({0}) + // signature "s", padded to 8
                              bytes({0, 0, 0, 4, ':', '1', '.', '5', 0});     // the body
    // The big-endian reply's lengths are read in the byte order that its 'B' marker names.
    EXPECT_EQ(DBusMessage::lengthAtStart(reply), reply.size());
    const auto answer = DBusMessage::decode(reply);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, Type::methodReturn);
    EXPECT_EQ(answer->serial, 5u);
    EXPECT_EQ(answer->replySerial, 1u);
    EXPECT_EQ(answer->sender, ":1.5");
    EXPECT_EQ(answer->signature, "s");
    DBusReader body = answer->bodyReader();
    // The body is read in the message's own byte order, so the string comes back as it was sent.
    EXPECT_EQ(body.string(), ":1.5");
}

TEST(DBusMessageTest, ArraysStructuresAndVariantsInTheWireFormat) {
    DBusWriter writer;
    writer.string("x");
    // beginArray takes the element alignment, so the writer can pad after the length even when no
    // element follows; endArray then fills in the length.
    const DBusWriter::Array none = writer.beginArray(8);
    writer.endArray(none);
    const DBusWriter::Array properties = writer.beginArray(8);
    writer.beginStruct();
    writer.string("PIDs");
    writer.signature("au");
    const DBusWriter::Array pids = writer.beginArray(4);
    writer.uint32(5);
    writer.endArray(pids);
    writer.endArray(properties);
    const std::string expected = bytes({1, 0, 0, 0, 'x', 0, 0, 0}) + // "x", padded to 4
                                 bytes({0, 0, 0, 0, 0, 0, 0, 0}) +   // an empty array, its elements at 8
                                 bytes({24, 0, 0, 0, 0, 0, 0, 0}) +  // 24 bytes of elements, from 8
                                 bytes({4, 0, 0, 0, 'P', 'I', 'D', 's', 0}) + // ("PIDs",
                                 bytes({2, 'a', 'u', 0, 0, 0, 0}) +           //  <au, padded to 4
                                 bytes({4, 0, 0, 0, 5, 0, 0, 0});             //  [5]>)
    EXPECT_EQ(writer.take(), expected);
}

TEST(DBusMessageTest, ACallWithArgumentsReadsBack) {
    DBusWriter arguments;
    arguments.uint32(7);
    arguments.string("/org/freedesktop/systemd1/job/7");
    DBusMessage call;
    call.type = Type::methodCall;
    call.serial = 3;
    call.noAutoStart = true;
    call.path = "/org/freedesktop/systemd1";
    call.interface = "org.freedesktop.systemd1.Manager";
    call.member = "Call";
    call.destination = "org.freedesktop.systemd1";
    call.signature = "uo";
    call.body = arguments.take();
    const std::string encoded = call.encode();
    // Byte 2 of a D-Bus header holds the flags.
    EXPECT_EQ(encoded[2], 2) << "the flag that keeps the bus from starting the destination";
    ASSERT_EQ(DBusMessage::lengthAtStart(encoded), encoded.size());
    const auto decoded = DBusMessage::decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->noAutoStart);
    EXPECT_EQ(decoded->interface, call.interface);
    EXPECT_EQ(decoded->destination, call.destination);
    EXPECT_EQ(decoded->signature, "uo");
    DBusReader body = decoded->bodyReader();
    EXPECT_EQ(body.uint32(), 7u);
    EXPECT_EQ(body.string(), "/org/freedesktop/systemd1/job/7");
    // The reader ends exactly at the end of the body, so no bytes were skipped or left over.
    EXPECT_EQ(body.offset(), call.body.size());
}

TEST(DBusMessageTest, ReadsStopAtTheEndOfWhatArrived) {
    const std::vector<std::pair<const char*, std::string>> strings = {
        {"a length past the end", bytes({5, 0, 0, 0, 'a', 'b', 0})},
        {"a length that overflows", bytes({0xff, 0xff, 0xff, 0xff, 'a', 0})},
        {"no terminating zero", bytes({2, 0, 0, 0, 'a', 'b', 'c'})},
        {"half a length", bytes({1, 0})},
    };
    for (const auto& [what, value] : strings) {
        // Each string read must fail without reading past the input, and must mark the reader
        // failed.
        DBusReader reader(value, false);
        EXPECT_EQ(reader.string(), std::nullopt) << what;
        EXPECT_TRUE(reader.failed()) << what;
    }
    // A signature's length is a single byte, and 9 claims more characters than follow.
    DBusReader signature(bytes({9, 'a', 'u', 0}), false);
    EXPECT_EQ(signature.signature(), std::nullopt);
    // Once a read failed, later reads give nothing, even where bytes would be left for them.
    DBusReader afterFailure(bytes({200, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), false);
    EXPECT_EQ(afterFailure.string(), std::nullopt);
    EXPECT_EQ(afterFailure.uint32(), std::nullopt);

    // A header field whose text runs past the header, into the body.
    const std::string reachingIntoTheBody = bytes({'l', 4, 0, 1, 16, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0}) +
                                            bytes({1, 1, 'o', 0, 12, 0, 0, 0}) + "/abcdefghijk" +
                                            bytes({0, 0, 0, 0});
    // The message length itself checks out, so only decode, which keeps header fields inside the
    // header, can reject it.
    ASSERT_EQ(DBusMessage::lengthAtStart(reachingIntoTheBody), reachingIntoTheBody.size());
    EXPECT_EQ(DBusMessage::decode(reachingIntoTheBody), std::nullopt);
}

TEST(DBusMessageTest, BytesThatAreNoMessage) {
    EXPECT_EQ(DBusMessage::lengthAtStart("OK 1234\r\n"), std::nullopt); // too short to tell yet
    // 0 marks bytes that cannot be a message, unlike nullopt, which asks for more bytes.
    EXPECT_EQ(DBusMessage::lengthAtStart("REJECTED EXTERNAL\r\n"), 0u);
    // A length far beyond anything a bus sends us.
    EXPECT_EQ(DBusMessage::lengthAtStart(bytes({'l', 2, 0, 1, 0, 0, 0, 0x40, 1, 0, 0, 0, 0, 0, 0, 0})), 0u);
    // A field whose variant is not a single basic type.
    const std::string strange =
        bytes({'l', 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0}) + bytes({5, 2, 'a', 'y', 0, 0, 0, 0});
    // Framing reads only lengths, so it accepts this message; decode rejects the field's variant
    // signature.
    EXPECT_EQ(DBusMessage::lengthAtStart(strange), strange.size());
    EXPECT_EQ(DBusMessage::decode(strange), std::nullopt);
}

} // namespace
} // namespace brimlow
