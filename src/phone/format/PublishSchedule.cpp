#include "phone/format/PublishSchedule.h"

#include "limits/JsonCoding.h"
#include "platform/Digest.h"

#include <nlohmann/json.hpp>

namespace brimlow {

namespace {
std::string encodedContent(const std::vector<SubscriptionLimits>& limits) {
    try {
        auto records = nlohmann::json::array();
        for (const auto& record : limits) {
            records.push_back(record.toJson(DateEpoch::since1970));
        }
        // The JSON objects keep their members sorted by key at every level, so equal content always
        // gives equal bytes.
        return nlohmann::json{{"limits", std::move(records)}}.dump();
    } catch (const std::exception&) {
        return {};
    }
}
} // namespace

std::string PublishSchedule::digest(const std::vector<SubscriptionLimits>& limits) {
    return sha256Digest(encodedContent(limits));
}

bool PublishSchedule::shouldSend(const std::string& digest, double now) const {
    if (sentDigest && *sentDigest == digest) {
        return false;
    }
    if (retryAt && now < *retryAt) {
        return false;
    }
    if (!lastSent) {
        return true;
    }
    return now - *lastSent >= minimumInterval;
}

} // namespace brimlow
