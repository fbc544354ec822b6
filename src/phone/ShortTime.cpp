#include "phone/ShortTime.h"

#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

namespace brimlow {

std::string shortTimeOfDay(double time) {
    if (!std::isfinite(time)) {
        return {};
    }
    // Every text of the application is Korean, so its times are written the Korean way whatever the
    // session's language ("오후 9:41").
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getKorean()));
    if (!format) {
        return {};
    }
    icu::UnicodeString text;
    format->format(std::floor(time * 1000.0), text);
    std::string result;
    return text.toUTF8String(result);
}

} // namespace brimlow
