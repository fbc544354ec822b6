#include "platform/BoundedJson.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace brimlow {

namespace {

// The library's id of the error "number overflow".
constexpr int numberOverflowError = 406;

// Builds the value from the parser's events, as the library's own builder does, but stops the parse
// as soon as a container would open deeper than the limit. The numbers at the given places (counted
// over every number of the text, in order) are put in as values of no JSON type.
template <class Json> class BoundedBuilder {
public:
    using Integer = typename Json::number_integer_t;
    using Unsigned = typename Json::number_unsigned_t;
    using Float = typename Json::number_float_t;
    using String = typename Json::string_t;
    using Binary = typename Json::binary_t;

    BoundedBuilder(Json& root, const std::vector<std::size_t>& unreadableNumbers)
        : root_(root), unreadableNumbers_(unreadableNumbers) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Integer value) { return number(Json(value)); }
    bool number_unsigned(Unsigned value) { return number(Json(value)); }
    bool number_float(Float value, const String&) { return number(Json(value)); }
    bool string(String& value) { return put(Json(std::move(value))); }
    bool binary(Binary& value) { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(String& name) {
        member_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const typename Json::exception& error) {
        numberOverflowed_ = error.id == numberOverflowError;
        return false;
    }

    bool numberOverflowed() const { return numberOverflowed_; }

private:
    // Pointers into the open containers stay valid: nothing is added to a container while one of its
    // members is open.
    Json* place(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool put(Json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        if (open_.size() >= maximumJsonDepth) {
            return false;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool number(Json&& value) {
        if (nextUnreadable_ < unreadableNumbers_.size() && unreadableNumbers_[nextUnreadable_] == numbers_) {
            ++nextUnreadable_;
            place(Json::binary(typename Binary::container_type{}));
        } else {
            place(std::move(value));
        }
        ++numbers_;
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;
    Json* member_ = nullptr;
    const std::vector<std::size_t>& unreadableNumbers_;
    std::size_t nextUnreadable_ = 0;
    std::size_t numbers_ = 0;
    bool numberOverflowed_ = false;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the token is a number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view token) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && isDigit(token[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < token.size() && token[i] == '-') {
        ++i;
    }
    if (i < token.size() && token[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == token.size();
}

bool overflowsDouble(const std::string& token) {
    // Read in the C locale: the application's own locale may not use "." before the fraction.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    char* end = nullptr;
    return cLocale && std::isinf(::strtod_l(token.c_str(), &end, cLocale));
}

// The text with every number beyond the range of a double written as 0, and the places of those
// numbers among all numbers of the text. Outside strings, a JSON text has "-" and digits only in
// numbers; a text that is not JSON stays not JSON.
std::string zeroingOverflowingNumbers(std::string_view text, std::vector<std::size_t>& places) {
    constexpr std::string_view numberCharacters = "0123456789+-.eE";
    std::string result;
    result.reserve(text.size());
    std::size_t numbers = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i + 1;
        if (text[i] == '"') {
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, text.size());
        } else if (text[i] == '-' || isDigit(text[i])) {
            while (end < text.size() && numberCharacters.find(text[end]) != std::string_view::npos) {
                ++end;
            }
            const std::string token(text.substr(i, end - i));
            if (isJsonNumber(token) && overflowsDouble(token)) {
                places.push_back(numbers);
                result += '0';
                ++numbers;
                i = end;
                continue;
            }
            ++numbers;
        }
        result.append(text.substr(i, end - i));
        i = end;
    }
    return result;
}

template <class Json>
bool parseInto(Json& result, std::string_view text, const std::vector<std::size_t>& unreadableNumbers,
               bool& numberOverflowed) {
    BoundedBuilder<Json> builder(result, unreadableNumbers);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder,
                                        nlohmann::json::input_format_t::json, true, false);
    numberOverflowed = builder.numberOverflowed();
    return parsed;
}

} // namespace

template <class Json> Json parseBoundedJson(std::string_view text, OutOfRangeNumbers outOfRange) {
    Json result;
    bool numberOverflowed = false;
    if (parseInto(result, text, {}, numberOverflowed)) {
        return result;
    }
    // Most texts hold no such number; only those pay for the second pass.
    if (numberOverflowed && outOfRange == OutOfRangeNumbers::unreadableValue) {
        std::vector<std::size_t> places;
        const std::string zeroed = zeroingOverflowingNumbers(text, places);
        result = Json();
        if (parseInto(result, zeroed, places, numberOverflowed)) {
            return result;
        }
    }
    return Json(Json::value_t::discarded);
}

template nlohmann::json parseBoundedJson<nlohmann::json>(std::string_view, OutOfRangeNumbers);
template nlohmann::ordered_json parseBoundedJson<nlohmann::ordered_json>(std::string_view, OutOfRangeNumbers);

} // namespace brimlow
