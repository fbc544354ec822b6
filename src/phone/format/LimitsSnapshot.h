#pragma once

#include "limits/SubscriptionLimits.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::LimitsCloud {

// The document shared with the phone apps: one entry per machine of the user, keyed by that
// machine's identifier.
struct Snapshot {
    static constexpr long long currentVersion = 1;

    // One machine's entry.
    struct Mac {
        // An entry is dropped once it is this old (strictly: exactly 30 days is too old).
        static constexpr double recencyLimit = 2'592'000;

        // When that machine last wrote its entry, seconds since 1970.
        double sentAt = 0;
        // The accounts that machine shows, in its order.
        std::vector<SubscriptionLimits> limits;

        // True when the entry is younger than 30 days at `now`; an entry from the future is recent.
        bool isRecent(double now) const noexcept;

        // {"sentAt": seconds since 1970, "limits": [...]}; throws JsonCodingError on a non-finite number.
        nlohmann::json toJson() const;
        // Needs "sentAt" (a number) and "limits" (an array); other members are ignored and every
        // unreadable element of "limits" is dropped. Throws JsonCodingError otherwise.
        static Mac fromJson(const nlohmann::json& json);

        bool operator==(const Mac& other) const;
    };

    long long version = currentVersion;
    std::map<std::string, Mac> macs;

    // Throws JsonCodingError on a non-finite number.
    nlohmann::json toJson() const;
    // Needs an integer "version" and an object "macs" whose every member is a readable entry.
    // Throws JsonCodingError otherwise; the version itself is not checked here.
    static Snapshot fromJson(const nlohmann::json& json);

    bool operator==(const Snapshot& other) const;
};

// One element of "limits" read on its own: the record, or nothing when reading it fails.
std::optional<SubscriptionLimits> readLenient(const nlohmann::json& element);

// The snapshot of plaintext JSON bytes. Throws Error(unreadable) when they are not a readable
// document of version 1.
Snapshot decodeSnapshot(std::string_view plaintext);

} // namespace brimlow::LimitsCloud
