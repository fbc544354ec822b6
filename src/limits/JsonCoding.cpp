/*
 * Wraps nlohmann::json so that every failure to parse, write or read a value as the asked type
 * throws JsonCodingError. Typed readers check the JSON type before converting, and dates are
 * shifted between the two epochs. Integers go through truncatedJsonInteger, which does the range
 * check.
 */
#include "limits/JsonCoding.h"

#include "platform/BoundedJson.h"

#include <cmath>
#include <limits>

namespace brimlow {

namespace {

// Because this never returns, the catch branch in dumpJson can end without a return statement.
[[noreturn]] void invalid(const std::string& what) {
    throw JsonCodingError(JsonCodingError::Failure::invalidValue, what);
}

} // namespace

nlohmann::json finiteJsonNumber(double value) {
    if (!std::isfinite(value)) {
        throw JsonCodingError(JsonCodingError::Failure::nonFiniteNumber, "number is not finite");
    }
    return value;
}

nlohmann::json encodeDate(double secondsSince1970, DateEpoch epoch) {
    // Under since2001, the date 978307200 (1 January 2001) is stored as 0. decodeDate adds the
    // same constant back.
    const double stored =
        epoch == DateEpoch::since2001 ? secondsSince1970 - secondsFrom1970To2001 : secondsSince1970;
    return finiteJsonNumber(stored);
}

double decodeDate(const nlohmann::json& value, DateEpoch epoch) {
    const double stored = jsonNumber(value);
    return epoch == DateEpoch::since2001 ? stored + secondsFrom1970To2001 : stored;
}

std::string dumpJson(const nlohmann::json& json, int indent) {
    try {
        // nlohmann's dump throws on a string that is not valid UTF-8; that exception is turned
        // into invalidValue here.
        return json.dump(indent);
    } catch (const nlohmann::json::exception& error) {
        invalid(std::string("cannot write JSON: ") + error.what());
    }
}

nlohmann::json parseJson(std::string_view text) {
    nlohmann::json json = parseBoundedJson(text);
    // parseBoundedJson signals a failure with a discarded value rather than an exception.
    if (json.is_discarded()) {
        invalid("not JSON, or nested too deeply");
    }
    return json;
}

const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        invalid("not a JSON object");
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        invalid(std::string("missing key \"") + key + "\"");
    }
    return *found;
}

const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key) {
    // Unlike requiredMember, this does not check for an object: nlohmann's find gives end() on a
    // non-object, so the result there is nullptr.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string jsonString(const nlohmann::json& value) {
    if (!value.is_string()) {
        invalid("not a string");
    }
    return value.get<std::string>();
}

double jsonNumber(const nlohmann::json& value) {
    if (!value.is_number()) {
        invalid("not a number");
    }
    return value.get<double>();
}

bool jsonBool(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        invalid("not a Boolean");
    }
    return value.get<bool>();
}

long long jsonInteger(const nlohmann::json& value) {
    // A whole number written with a fraction part ("5.0") is still that integer.
    const bool whole = !value.is_number_float() || std::trunc(value.get<double>()) == value.get<double>();
    const std::optional<std::int64_t> integer = whole ? truncatedJsonInteger(value) : std::nullopt;
    if (!integer) {
        invalid("not an integer within the 64-bit range");
    }
    return *integer;
}

std::optional<std::int64_t> truncatedJsonInteger(const nlohmann::json& value) {
    // Unsigned values are checked first because they can exceed the signed range: 2^63 stored
    // unsigned gives nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(number))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // The range test comes before the conversion, which would be undefined outside it.
        const double number = value.get<double>();
        // The upper bound is exclusive because 2^63 does not fit in int64_t, while -2^63 does.
        // Truncation turns 3.9 into 3 and -3.9 into -3.
        if (std::isfinite(number) && number >= -0x1p63 && number < 0x1p63) {
            return static_cast<std::int64_t>(std::trunc(number));
        }
    }
    return std::nullopt;
}

} // namespace brimlow
