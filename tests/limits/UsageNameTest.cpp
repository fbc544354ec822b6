#include "limits/UsageName.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

std::string repeated(const std::string& piece, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += piece;
    }
    return result;
}

TEST(UsageNameTest, JoinsWordsAtUnicodeWhitespace) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"  My   Work\t", "My Work"},
        {"a\r\nb\nc\u3000d\u00A0e\u2028f\u0085g\u202Fh", "a b c d e f g h"},
        {"업무 계정", "업무 계정"},
        {"  \t\r\n \u2003", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // Zero-width space is not White_Space, so it stays.
        {"a\u200Bb", "a\u200Bb"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(normalizedUsageName(name), expected) << name.value_or("(none)");
    }
}

TEST(UsageNameTest, CutsAfterFortyCharacters) {
    EXPECT_EQ(normalizedUsageName(repeated("x", 45)), repeated("x", 40));
    // The joining space can be the fortieth character.
    EXPECT_EQ(normalizedUsageName(repeated("a", 39) + "   b"), repeated("a", 39) + " ");
    // Characters of several scalars (e with an accent, a family emoji, a flag) each count once.
    for (const std::string character :
         {"e\u0301", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F1F0\U0001F1F7", "\xea\xb0\x80"}) {
        EXPECT_EQ(normalizedUsageName(repeated(character, 40)), repeated(character, 40));
        EXPECT_EQ(normalizedUsageName(repeated(character, 41)), repeated(character, 40));
    }
}

TEST(UsageNameTest, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(normalizedUsageName(std::string("a\xff b")), "a\uFFFD b");
}

} // namespace
} // namespace brimlow
