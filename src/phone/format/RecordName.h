#pragma once

#include "phone/format/SymmetricKey.h"

#include <string>
#include <string_view>

namespace brimlow::LimitsCloud {

// Which phone app a record serves: its record type, and the prefix and label of its name.
struct PhoneKind {
    std::string_view recordType;
    std::string_view prefix;
    std::string_view label;

    static const PhoneKind iPhone;
    static const PhoneKind android;
};

// The record's name: the kind's prefix and the hexadecimal HMAC-SHA256 of its label under the key.
// Always 67 characters; the same for every machine that holds the key.
std::string recordName(const SymmetricKey& key, const PhoneKind& kind);

} // namespace brimlow::LimitsCloud
