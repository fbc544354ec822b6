#pragma once

#include "phone/format/LimitsSnapshot.h"

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace brimlow::LimitsCloud {

// The most plaintext a snapshot may hold, so that its sealed form (28 bytes more) stays within
// 900,000 bytes.
constexpr std::size_t plaintextLimit = 899'972;
// How far back a history reaches from its record's reading once the snapshot must be clipped.
constexpr double clippedHistorySpan = 22'200;

// Turns a JSON value into its bytes; throws JsonCodingError when it cannot.
using JsonEncoder = std::function<std::string(const nlohmann::json&)>;

// Compact JSON: no indentation, no line breaks. Throws JsonCodingError for text that is not UTF-8.
std::string compactJson(const nlohmann::json& value);

// One usage history that the size bound may drop.
struct Candidate {
    std::string mac;   // key of the entry
    std::size_t index; // position of the record in that entry's limits
    bool latest;       // the entry holds the newest reading of this record's account
    double sentAt;     // the entry's sentAt

    bool operator==(const Candidate&) const = default;
};

// True when the entry under `a` comes before the one under `b`: the later sentAt first, then the
// smaller key. Both keys must be in `macs`.
bool newerFirst(const std::string& a, const std::string& b, const std::map<std::string, Snapshot::Mac>& macs);

// True when `a`'s history is dropped before `b`'s: not-latest first, then the older entry, then the
// smaller key, then the smaller index.
bool candidateOrder(const Candidate& a, const Candidate& b);

// The snapshot's JSON bytes, reduced to fit plaintextLimit where possible: first every history is
// clipped to the span before its record's reading; then whole histories are dropped, the least
// useful first. Gives the last encoding even when it still does not fit. Throws the encoder's error.
std::string encodeFitting(const Snapshot& snapshot, const JsonEncoder& encode);

} // namespace brimlow::LimitsCloud
