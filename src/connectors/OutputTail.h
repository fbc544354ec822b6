#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimlow {

// The end of what a stream gave, at most `limit` bytes of it, kept while the stream is read: enough of
// a tool's standard error to say why it stopped, however much it wrote.
class OutputTail {
public:
    explicit OutputTail(std::size_t limit) : limit_(limit) {}

    void append(std::string_view bytes);

    // The kept text as whole lines, without white space around them: a line that the limit cut is left
    // out (unless it is the only one), terminal escape sequences and control characters other than line
    // feeds and tabs are dropped, and bytes that are not UTF-8 become U+FFFD.
    std::string lines() const;

private:
    std::size_t limit_;
    std::string kept_;
    bool cut_ = false;
};

} // namespace brimlow
