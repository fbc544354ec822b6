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
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);

    std::string result;
    result.reserve(text.size());
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view scalarBytes) {
        if (scalar < 0) {
            result += "\xEF\xBF\xBD";
        } else {
            result += scalarBytes;
        }
    });
    return result;
}

} // namespace brimlow
