#include "platform/SettingsMemberReader.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"
#include "platform/SettingsFile.h"

#include <cstdio>
#include <vector>

namespace brimlow {

namespace {

using Json = nlohmann::json;

// Follows the parser's events through the top-level object. Returning false stops the parser.
class MemberFinder {
public:
    explicit MemberFinder(const std::string& wanted) : wanted_(wanted) {}

    std::optional<Json> found;

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
    bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

    bool key(Json::string_t& name) {
        if (depth_ == 1) {
            return topLevelKey(name);
        }
        if (depth_ == 2 && firstInMember_ && !capturing_ && name == "$data" && !sorted_) {
            // Written with the data values after every other setting: the setting is not there.
            return false;
        }
        firstInMember_ = false;
        if (!open_.empty()) {
            member_ = &(*open_.back())[name];
        }
        return true;
    }

private:
    bool topLevelKey(const std::string& name) {
        if (previous_ && name < *previous_) {
            sorted_ = false;
        }
        previous_ = name;
        if (name == wanted_) {
            capturing_ = true;
            return true;
        }
        // In key order, the setting would have come before this one.
        return !(sorted_ && name > wanted_);
    }

    // Places a value inside the captured one, or makes it the captured value. False once it is whole.
    Json* place(Json&& value) {
        if (open_.empty()) {
            found = std::move(value);
            return &*found;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool scalar(Json&& value) {
        firstInMember_ = false;
        if (!capturing_ || depth_ < 1) {
            return depth_ >= 1;
        }
        place(std::move(value));
        return !open_.empty(); // a scalar setting is whole: stop
    }

    bool open(Json&& container) {
        firstInMember_ = true;
        if (++depth_ > maximumJsonDepth) {
            return false;
        }
        if (capturing_) {
            open_.push_back(place(std::move(container)));
        }
        return true;
    }

    bool close() {
        firstInMember_ = false;
        --depth_;
        if (capturing_) {
            open_.pop_back();
            return !open_.empty(); // the setting is whole: stop
        }
        return true;
    }

    const std::string& wanted_;
    std::size_t depth_ = 0;
    bool sorted_ = true;
    bool capturing_ = false;
    bool firstInMember_ = false;
    std::optional<std::string> previous_;
    std::vector<Json*> open_;
    Json* member_ = nullptr;
};

} // namespace

std::optional<nlohmann::json> readSettingsMember(const std::string& path, const std::string& key) {
    // Read only when it is a regular file within the limit, as every settings reading.
    FileDescriptor fd = openRegularFile(path, SettingsFile::sizeLimit);
    if (fd.get() < 0) {
        return std::nullopt;
    }
    std::FILE* file = ::fdopen(fd.get(), "r");
    if (!file) {
        return std::nullopt;
    }
    (void)fd.release(); // closed with the stream
    MemberFinder finder(key);
    (void)Json::sax_parse(file, &finder);
    std::fclose(file);
    return std::move(finder.found);
}

} // namespace brimlow
