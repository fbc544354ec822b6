#include "connectors/OutputTail.h"

#include "limits/Utf8Scalars.h"

namespace brimlow {

void OutputTail::append(std::string_view bytes) {
    kept_.append(bytes);
    // Trimmed in batches, so that a stream written a byte at a time costs no more than a long one.
    if (kept_.size() > 2 * limit_) {
        kept_.erase(0, kept_.size() - limit_);
        cut_ = true;
    }
}

std::string OutputTail::lines() const {
    std::string_view text = kept_;
    bool cut = cut_;
    if (text.size() > limit_) {
        text.remove_prefix(text.size() - limit_);
        cut = true;
    }
    if (cut) {
        const std::size_t lineEnd = text.find('\n');
        const std::string_view rest =
            lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            text = rest;
        } else {
            // One long line: it starts at a character, not inside one.
            while (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80) {
                text.remove_prefix(1);
            }
        }
    }
    // Terminal colours and other control characters are no part of a message.
    std::string result;
    result.reserve(text.size());
    enum class Escape { none, started, sequence } escape = Escape::none;
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view scalarBytes) {
        if (escape == Escape::started) {
            escape = scalar == '[' ? Escape::sequence : Escape::none;
        } else if (escape == Escape::sequence) {
            escape = scalar >= 0x40 && scalar <= 0x7E ? Escape::none : Escape::sequence;
        } else if (scalar == 0x1B) {
            escape = Escape::started;
        } else if (scalar < 0) {
            result += "\xEF\xBF\xBD";
        } else if ((scalar >= 0x20 && scalar != 0x7F) || scalar == '\n' || scalar == '\t') {
            result += scalarBytes;
        }
    });
    const std::size_t first = result.find_first_not_of(" \t\n");
    if (first == std::string::npos) {
        return {};
    }
    result.erase(result.find_last_not_of(" \t\n") + 1);
    result.erase(0, first);
    return result;
}

} // namespace brimlow
