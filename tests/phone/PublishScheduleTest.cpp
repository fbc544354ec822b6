/*
 * Tests PublishSchedule's two jobs: hashing a list of subscription limits into a 32-byte digest,
 * and deciding whether a digest should be sent now. The decision uses the last sent digest, its
 * send time and an optional retry time. The digest tests compare against stored vectors. The
 * decision tests run as a table.
 */
#include "phone/format/PublishSchedule.h"

#include "platform/Digest.h"

#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace brimlow {
namespace {

using brimlow::testing::limitsRecord;
using brimlow::testing::snapshotVectors;
using Provider = SubscriptionLimits::Provider;

// Hex form, so the digest can be compared with the hex strings in the stored vectors.
std::string hexDigest(const std::vector<SubscriptionLimits>& limits) {
    return hexString(PublishSchedule::digest(limits));
}

TEST(PublishSchedule, DigestMatchesIndependentSortedEncoding) {
    for (const auto& vector : snapshotVectors()["digests"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        std::vector<SubscriptionLimits> limits;
        if (vector.contains("limits")) {
            for (const auto& record : vector["limits"]) {
                limits.push_back(SubscriptionLimits::fromJson(record, DateEpoch::since1970));
            }
        } else {
            // A vector with no limits is checked against a record that cannot be encoded, built
            // here with an infinite usage percentage.
            auto broken = limitsRecord(Provider::claude, "default", 1);
            broken.fiveHour->usedPercentage = std::numeric_limits<double>::infinity();
            limits.push_back(broken);
        }
        EXPECT_EQ(hexDigest(limits), vector["digest"].get<std::string>());
    }
}

TEST(PublishSchedule, DigestFollowsOrderAndFractionsOfSeconds) {
    const auto a = limitsRecord(Provider::claude, "default", 1000);
    const auto b = limitsRecord(Provider::codex, "work", 1000);
    auto later = a;
    // A change of one millisecond must still change the digest.
    later.updatedAt += 0.001;
    EXPECT_EQ(PublishSchedule::digest({a, b}).size(), 32u);
    EXPECT_EQ(PublishSchedule::digest({a, b}), PublishSchedule::digest({a, b}));
    EXPECT_NE(PublishSchedule::digest({a, b}), PublishSchedule::digest({b, a}));
    EXPECT_NE(PublishSchedule::digest({a}), PublishSchedule::digest({later}));
    EXPECT_NE(PublishSchedule::digest({}), PublishSchedule::digest({a}));
}

TEST(PublishSchedule, Decision) {
    const std::string sent = PublishSchedule::digest({limitsRecord(Provider::claude, "default", 1)});
    const std::string changed = PublishSchedule::digest({});
    const double t = 10'000;
    struct Case {
        const char* name;
        PublishSchedule schedule;
        std::string digest;
        double now;
        bool send;
    };
    // Fields follow the aggregate order: last sent digest, its send time, retry time. Example:
    // sent at t = 10000 with no retry time, a changed digest is held at 10059 and sent at 10060.
    const std::vector<Case> cases = {
        {"fresh schedule", {}, changed, 0, true},
        {"fresh schedule, any digest", {}, sent, -5, true},
        {"same digest long after", {sent, t, std::nullopt}, sent, t + 1e9, false},
        {"changed 59 s after", {sent, t, std::nullopt}, changed, t + 59, false},
        {"changed 60 s after", {sent, t, std::nullopt}, changed, t + 60, true},
        {"before retryAt", {sent, t, t + 300}, changed, t + 299, false},
        {"at retryAt", {sent, t, t + 300}, changed, t + 300, true},
        {"retryAt passed but too soon after the last send", {sent, t, t + 10}, changed, t + 30, false},
        {"failure before any send, at retryAt", {std::nullopt, std::nullopt, t}, changed, t, true},
        {"failure before any send, before retryAt", {std::nullopt, std::nullopt, t}, changed, t - 0.5, false},
        {"clock set back", {sent, t, std::nullopt}, changed, t - 100, false},
        {"clock set back, then past the minute", {sent, t, std::nullopt}, changed, t + 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.schedule.shouldSend(c.digest, c.now), c.send);
    }
}

TEST(PublishSchedule, UnencodableLimitsCountAsUnchangedOnceSent) {
    auto broken = limitsRecord(Provider::claude, "default", 1);
    broken.updatedAt = std::numeric_limits<double>::quiet_NaN();
    auto otherBroken = limitsRecord(Provider::codex, "work", 2);
    otherBroken.fiveHour->usedPercentage = std::numeric_limits<double>::infinity();
    const PublishSchedule schedule{PublishSchedule::digest({broken}), 0, std::nullopt};
    // Both unencodable sets yield the same digest, so the second is treated as already sent.
    EXPECT_FALSE(schedule.shouldSend(PublishSchedule::digest({otherBroken}), 1e6));
}

TEST(PublishSchedule, EqualityComparesAllThreeFields) {
    const PublishSchedule a{"d", 5, std::nullopt};
    EXPECT_EQ(a, (PublishSchedule{"d", 5, std::nullopt}));
    EXPECT_NE(a, (PublishSchedule{"e", 5, std::nullopt}));
    EXPECT_NE(a, (PublishSchedule{"d", 6, std::nullopt}));
    EXPECT_NE(a, (PublishSchedule{"d", 5, 7}));
    EXPECT_NE(a, PublishSchedule{});
}

} // namespace
} // namespace brimlow
