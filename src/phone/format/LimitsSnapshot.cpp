/*
 * Converts the shared document to and from JSON and decides which machine entries still count.
 * decodeSnapshot parses bounded JSON, reads the document and checks its version, turning every
 * failure into Error(unreadable). Within an entry, each limits element is read on its own, so one
 * bad element drops only itself.
 */
#include "phone/format/LimitsSnapshot.h"

#include "limits/JsonCoding.h"
#include "phone/format/LimitsCloudError.h"
#include "platform/BoundedJson.h"

namespace brimlow::LimitsCloud {

// With a limit of 2,592,000 seconds: sentAt 0 with now 2,591,999 is recent, but now 2,592,000 is
// not. A sentAt later than now gives a negative age and counts as recent.
bool Snapshot::Mac::isRecent(double now) const noexcept {
    return now - sentAt < recencyLimit;
}

nlohmann::json Snapshot::Mac::toJson() const {
    auto elements = nlohmann::json::array();
    for (const auto& record : limits) {
        elements.push_back(record.toJson(DateEpoch::since1970));
    }
    return nlohmann::json{{"sentAt", encodeDate(sentAt, DateEpoch::since1970)},
                          {"limits", std::move(elements)}};
}

Snapshot::Mac Snapshot::Mac::fromJson(const nlohmann::json& json) {
    Mac mac;
    mac.sentAt = decodeDate(requiredMember(json, "sentAt"), DateEpoch::since1970);
    const auto& elements = requiredMember(json, "limits");
    if (!elements.is_array()) {
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, "\"limits\" is not an array");
    }
    for (const auto& element : elements) {
        if (auto record = readLenient(element)) {
            mac.limits.push_back(std::move(*record));
        }
    }
    return mac;
}

bool Snapshot::Mac::operator==(const Mac& other) const {
    return sentAt == other.sentAt && limits == other.limits;
}

nlohmann::json Snapshot::toJson() const {
    auto entries = nlohmann::json::object();
    for (const auto& [identifier, mac] : macs) {
        entries[identifier] = mac.toJson();
    }
    return nlohmann::json{{"version", version}, {"macs", std::move(entries)}};
}

Snapshot Snapshot::fromJson(const nlohmann::json& json) {
    Snapshot snapshot;
    snapshot.version = jsonInteger(requiredMember(json, "version"));
    const auto& entries = requiredMember(json, "macs");
    if (!entries.is_object()) {
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, "\"macs\" is not an object");
    }
    // A single unreadable entry throws and fails the whole document.
    for (const auto& [identifier, entry] : entries.items()) {
        snapshot.macs.emplace(identifier, Mac::fromJson(entry));
    }
    return snapshot;
}

bool Snapshot::operator==(const Snapshot& other) const {
    return version == other.version && macs == other.macs;
}

std::optional<SubscriptionLimits> readLenient(const nlohmann::json& element) {
    try {
        return SubscriptionLimits::fromJson(element, DateEpoch::since1970);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Snapshot decodeSnapshot(std::string_view plaintext) {
    // A number no double can hold fails only the element that reads it, like any other bad value in
    // an element, instead of the whole document with the other computers' entries.
    const nlohmann::json json = parseBoundedJson(plaintext, OutOfRangeNumbers::unreadableValue);
    // A discarded value marks input that did not parse.
    if (json.is_discarded()) {
        throw Error(Failure::unreadable);
    }
    Snapshot snapshot;
    try {
        snapshot = Snapshot::fromJson(json);
    } catch (const std::exception&) {
        throw Error(Failure::unreadable);
    }
    // Only version 1 is readable; any other version, older or newer, is refused as a whole.
    if (snapshot.version != Snapshot::currentVersion) {
        throw Error(Failure::unreadable);
    }
    return snapshot;
}

} // namespace brimlow::LimitsCloud
