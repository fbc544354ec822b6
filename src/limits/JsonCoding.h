#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimlow {

// Which zero the seconds of a JSON date count from. Limits files and phone snapshots count from
// 1 January 1970; JSON kept in the settings counts from 1 January 2001, as the settings always did.
enum class DateEpoch { since1970, since2001 };

// Seconds between 1 January 1970 and 1 January 2001.
inline constexpr double secondsFrom1970To2001 = 978307200.0;

// A JSON value that cannot be encoded or decoded as the type asks.
class JsonCodingError : public std::runtime_error {
public:
    enum class Failure {
        // A number to encode is not finite (JSON has no form for it).
        nonFiniteNumber,
        // The JSON lacks a required key, holds a wrong type or an unknown value, or is not JSON.
        invalidValue,
    };

    JsonCodingError(Failure failure, const std::string& what) : std::runtime_error(what), failure_(failure) {}
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

// The number as JSON; throws JsonCodingError (nonFiniteNumber) when it is not finite.
nlohmann::json finiteJsonNumber(double value);

// A point in time (seconds since 1970) as the JSON number of the given epoch; throws when not finite.
nlohmann::json encodeDate(double secondsSince1970, DateEpoch epoch);

// A JSON number of the given epoch as seconds since 1970; throws JsonCodingError (invalidValue) when
// the value is not a number.
double decodeDate(const nlohmann::json& value, DateEpoch epoch);

// The JSON as text, compact or (with an indent) pretty; throws JsonCodingError (invalidValue) when a
// string in it is not valid UTF-8.
std::string dumpJson(const nlohmann::json& json, int indent = -1);

// Parses text as JSON; throws JsonCodingError (invalidValue) when it is not JSON or nests deeper than
// maximumJsonDepth (platform/BoundedJson.h).
nlohmann::json parseJson(std::string_view text);

// The member `key` of a JSON object; throws JsonCodingError (invalidValue) when `object` is not an
// object or has no such member.
const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key);

// The member `key` of a JSON object, or nullptr when it is missing or null: an optional member that is
// absent either way.
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key);

// The member as a string / number / Boolean / signed 64-bit integer; throws JsonCodingError
// (invalidValue) when it has another type. An integer must be a whole number within the signed 64-bit
// range.
std::string jsonString(const nlohmann::json& value);
double jsonNumber(const nlohmann::json& value);
bool jsonBool(const nlohmann::json& value);
long long jsonInteger(const nlohmann::json& value);

// A JSON number cut toward zero to a whole number, when it is finite and within the signed 64-bit
// range; nothing for another number or another type (a Boolean is no number).
std::optional<std::int64_t> truncatedJsonInteger(const nlohmann::json& value);

} // namespace brimlow
