#include "phone/format/PublishSchedule.h"

#include "limits/JsonCoding.h"

#include <nettle/sha2.h>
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
    const std::string content = encodedContent(limits);
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, content.size(), reinterpret_cast<const std::uint8_t*>(content.data()));
    std::string code(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&context, SHA256_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(code.data()));
    return code;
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
