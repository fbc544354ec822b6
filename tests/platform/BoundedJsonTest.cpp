#include "platform/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace brimlow {
namespace {

std::string nestedArrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += R"({"a":)";
    }
    return text + "1" + std::string(depth, '}');
}

TEST(BoundedJsonTest, ReadsJsonAsTheLibraryDoes) {
    const std::string text =
        R"({"b": [1, -2, 3.5, 18446744073709551615, true, null, "x\"y"], "a": {"c": {}}, "b2": []})";
    EXPECT_EQ(parseBoundedJson(text), nlohmann::json::parse(text));
    // A repeated key keeps its last value, as the library's reading does.
    EXPECT_EQ(parseBoundedJson(R"({"a": 1, "a": 2})"), nlohmann::json::parse(R"({"a": 2})"));
    for (const std::string bad : {"", "{", "[1,]", "01", "[1] [2]", "\"\xff\""}) {
        EXPECT_TRUE(parseBoundedJson(bad).is_discarded()) << bad;
    }
}

TEST(BoundedJsonTest, TheOrderedFormKeepsTheMembersInTheirOrder) {
    const auto json = parseBoundedJson<nlohmann::ordered_json>(R"({"z": 1, "a": {"y": 2, "b": 3}, "m": 4})");
    EXPECT_EQ(json.dump(), R"({"z":1,"a":{"y":2,"b":3},"m":4})");
}

TEST(BoundedJsonTest, NestingDeeperThanTheLimitIsRefused) {
    EXPECT_FALSE(parseBoundedJson(nestedArrays(maximumJsonDepth)).is_discarded());
    EXPECT_FALSE(parseBoundedJson(nestedObjects(maximumJsonDepth)).is_discarded());
    EXPECT_TRUE(parseBoundedJson(nestedArrays(maximumJsonDepth + 1)).is_discarded());
    EXPECT_TRUE(parseBoundedJson(nestedObjects(maximumJsonDepth + 1)).is_discarded());
    EXPECT_TRUE(parseBoundedJson<nlohmann::ordered_json>(nestedObjects(maximumJsonDepth + 1)).is_discarded());
    // Deep nesting that never closes is refused at the limit, long before the end of the text.
    EXPECT_TRUE(parseBoundedJson(std::string(8 << 20, '[')).is_discarded());
    // Siblings do not add up to depth.
    std::string wide = "[";
    for (std::size_t i = 0; i < 1000; ++i) {
        wide += nestedArrays(maximumJsonDepth - 1) + ",";
    }
    wide += "1]";
    EXPECT_FALSE(parseBoundedJson(wide).is_discarded());
}

TEST(BoundedJsonTest, NumbersBeyondADouble) {
    const std::string text =
        R"({"big": 1e400, "small": -1E+400, "tiny": 1e-400, "text": "1e400", "n": [7, 2]})";
    EXPECT_TRUE(parseBoundedJson(text).is_discarded());

    const auto json = parseBoundedJson(text, OutOfRangeNumbers::unreadableValue);
    ASSERT_TRUE(json.is_object());
    EXPECT_TRUE(json["big"].is_binary());
    EXPECT_TRUE(json["small"].is_binary());
    EXPECT_EQ(json["tiny"], 0.0); // too small is zero, as the library reads it
    EXPECT_EQ(json["text"], "1e400");
    EXPECT_EQ(json["n"], nlohmann::json::parse("[7, 2]"));

    // An integer with more digits than a double's range.
    const auto digits =
        parseBoundedJson("[" + std::string(400, '9') + ", 1]", OutOfRangeNumbers::unreadableValue);
    ASSERT_TRUE(digits.is_array());
    EXPECT_TRUE(digits[0].is_binary());
    EXPECT_EQ(digits[1], 1);

    // Text that is not JSON stays unreadable, also where an overflowing number makes it so.
    for (const std::string bad : {"[01e400]", "[1e400", "[1e400x]", "{\"a\" 1e400}"}) {
        EXPECT_TRUE(parseBoundedJson(bad, OutOfRangeNumbers::unreadableValue).is_discarded()) << bad;
    }
}

} // namespace
} // namespace brimlow
