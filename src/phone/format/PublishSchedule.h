#pragma once

#include "limits/SubscriptionLimits.h"

#include <optional>
#include <string>
#include <vector>

namespace brimlow {

// A publisher's memory of its sends: what it sent last, when, and until when a failed send must not
// be retried. Decides whether a set of limits is worth a cloud request now. Never persisted.
struct PublishSchedule {
    // Sends of changed content are at least this far apart.
    static constexpr double minimumInterval = 60;

    // SHA-256 of the content of the last successful send.
    std::optional<std::string> sentDigest;
    // The send time of the last successful send, seconds since 1970.
    std::optional<double> lastSent;
    // No send may start before this moment.
    std::optional<double> retryAt;

    // SHA-256 (32 bytes) of {"limits": [...]} encoded with sorted keys and dates as seconds since 1970;
    // limits that cannot be encoded give the digest of the empty byte string.
    static std::string digest(const std::vector<SubscriptionLimits>& limits);

    // True when a send of content with this digest may start at `now`.
    bool shouldSend(const std::string& digest, double now) const;

    bool operator==(const PublishSchedule&) const = default;
};

} // namespace brimlow
