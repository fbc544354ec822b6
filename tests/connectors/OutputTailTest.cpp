/*
 * Checks OutputTail, which keeps at most a given number of bytes from the end of appended text and
 * returns them as whole, trimmed lines. tailOf feeds each case once whole and once a byte at a
 * time, so the result must not depend on where appends split the text.
 */
#include "connectors/OutputTail.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

std::string tailOf(std::string_view text, std::size_t limit, bool byteByByte = false) {
    OutputTail tail(limit);
    if (byteByByte) {
        for (const char c : text) {
            tail.append(std::string_view(&c, 1));
        }
    } else {
        tail.append(text);
    }
    return tail.lines();
}

// A line cut by the limit is dropped entirely, but a single line longer than the limit keeps its
// end from a character boundary. A byte that is not UTF-8 is replaced rather than kept, terminal
// escape sequences and control characters are removed, and leading and trailing blank lines and
// spaces go.
TEST(OutputTailTest, KeepsTheLastWholeLinesWithinTheLimit) {
    const struct {
        const char* what;
        std::string text;
        std::size_t limit;
        std::string lines;
    } cases[] = {
        {"short", "\n  first\nsecond  \n\n", 100, "first\nsecond"},
        {"nothing but space", " \n\t\n", 100, ""},
        {"cut inside a line", "one\ntwo\nthree\nfour\n", 12, "three\nfour"},
        {"cut at a line's start", "one\ntwo\nthree\n", 10, "three"},
        // A single long line keeps its end, starting at a whole character.
        {"one long line", "abc\xED\x95\x9C\xEA\xB8\x80xyz", 7, "\xEA\xB8\x80xyz"},
        {"bytes that are not UTF-8", "bad \xFF byte\n", 100, "bad \xEF\xBF\xBD byte"},
        {"terminal colours and controls",
         "\x1b[2m2026-12-14T18:56:10Z\x1b[0m \x1b[31mERROR\x1b[0m boom\r\n\x07"
         "bell\x7f\n",
         100, "2026-12-14T18:56:10Z ERROR boom\nbell"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tailOf(c.text, c.limit), c.lines) << c.what;
        EXPECT_EQ(tailOf(c.text, c.limit, true), c.lines) << c.what << ", a byte at a time";
    }
}

} // namespace
} // namespace brimlow
