/*
 * Checks the sealed payload format. `sealBytes` and `openBytes` must agree with shared vectors,
 * and a document sealed by another writer must open into the expected snapshot. The combined form
 * is a 12-byte nonce, the ciphertext, then the tag, 28 bytes over the plaintext, and each seal
 * draws a fresh nonce unless one is supplied. A flipped bit, a wrong key, truncation, too-short
 * input, or plaintext that is not a snapshot document makes `open` fail as unreadable. Non-finite
 * numbers make sealing throw the encoder's error.
 */
#include "phone/format/SnapshotSealing.h"

#include "limits/JsonCoding.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/SnapshotSizeBound.h"

#include "SnapshotTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace brimlow::LimitsCloud {
namespace {

using brimlow::testing::fromHex;
using brimlow::testing::limitsRecord;
using brimlow::testing::snapshotVectors;
using brimlow::testing::usageSample;
using Provider = SubscriptionLimits::Provider;

// The vectors are taken as valid, so the optional key is dereferenced unchecked.
SymmetricKey keyFromHex(const nlohmann::json& hex) {
    return *SymmetricKey::fromBytes(fromHex(hex.get<std::string>()));
}

Nonce nonceFromHex(const nlohmann::json& hex) {
    const auto bytes = fromHex(hex.get<std::string>());
    // Value-initialized, so hex shorter than a nonce leaves trailing zero bytes.
    Nonce nonce{};
    std::copy(bytes.begin(), bytes.end(), nonce.begin());
    return nonce;
}

// Covers fractional times, a non-ASCII display name, a usage history and an entry with no limits,
// so round trips exercise each.
Snapshot sampleSnapshot() {
    Snapshot snapshot;
    auto claude = limitsRecord(Provider::claude, "default", 1700000000.125);
    claude.planTier = "default_claude_max_20x";
    claude.displayName = "개인";
    claude.recentUsageHistory = std::vector{usageSample(1699999000.5), usageSample(1700000000.125)};
    snapshot.macs["A"] =
        Snapshot::Mac{1700000001.75, {claude, limitsRecord(Provider::codex, "work", 1700000000)}};
    snapshot.macs["B"] = Snapshot::Mac{1690000000, {}};
    return snapshot;
}

// Passes only when `open` throws `Error` with `unreadable`; other exception types escape and fail
// the test.
void expectUnreadable(std::string_view sealed, const SymmetricKey& key) {
    try {
        open(sealed, key);
        ADD_FAILURE() << "opened";
    } catch (const Error& error) {
        EXPECT_EQ(error.failure(), Failure::unreadable);
    }
}

TEST(SnapshotSealing, MatchesIndependentAesGcm) {
    for (const auto& vector : snapshotVectors()["seals"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        const auto key = keyFromHex(vector["key"]);
        const auto plaintext = fromHex(vector["plaintext"].get<std::string>());
        const auto combined = fromHex(vector["combined"].get<std::string>());
        EXPECT_EQ(sealBytes(plaintext, key, nonceFromHex(vector["nonce"])), combined);
        EXPECT_EQ(openBytes(combined, key), plaintext);
    }
}

TEST(SnapshotSealing, OpensADocumentSealedElsewhere) {
    const auto& vector = snapshotVectors()["sealedDocument"];
    const auto snapshot = open(fromHex(vector["combined"].get<std::string>()), keyFromHex(vector["key"]));

    ASSERT_EQ(snapshot.macs.size(), 1u);
    const auto& mac = snapshot.macs.at("9A0C4C2E-1F9B-4C47-8F3B-5D1F7A2B6C01");
    EXPECT_EQ(mac.sentAt, 1700000000.25);
    ASSERT_EQ(mac.limits.size(), 2u); // the element of an unknown provider is dropped
    const auto& claude = mac.limits[0];
    EXPECT_EQ(claude.id(), "claude-default");
    EXPECT_EQ(claude.updatedAt, 1699999990.5);
    ASSERT_TRUE(claude.fiveHour);
    EXPECT_EQ(claude.fiveHour->usedPercentage, 12.5);
    EXPECT_EQ(claude.fiveHour->resetsAt, 1700010000.75);
    EXPECT_EQ(claude.sevenDay, (SubscriptionLimits::Window{40, std::nullopt}));
    EXPECT_EQ(claude.displayName, "회사");
    EXPECT_EQ(mac.limits[1].id(), "codex-work");
    ASSERT_TRUE(mac.limits[1].recentUsageHistory);
    EXPECT_EQ(mac.limits[1].recentUsageHistory->at(0).updatedAt, 1699998700);
}

TEST(SnapshotSealing, RoundTripsWithAFreshNonceEveryTime) {
    const auto key = SymmetricKey::random();
    const auto snapshot = sampleSnapshot();
    const auto first = seal(snapshot, key);
    const auto second = seal(snapshot, key);
    // Each seal draws a new nonce, so two seals of one snapshot differ, yet both open to the same
    // snapshot.
    EXPECT_NE(first, second);
    EXPECT_NE(first.substr(0, nonceSize), second.substr(0, nonceSize));
    EXPECT_EQ(open(first, key), snapshot);
    EXPECT_EQ(open(second, key), snapshot);
}

TEST(SnapshotSealing, CombinedFormIsNonceThenCiphertextThenTag) {
    const auto key = SymmetricKey::random();
    const Nonce nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto snapshot = sampleSnapshot();
    // The injected nonce source makes the output comparable with `sealBytes` over the snapshot's
    // compact JSON.
    const auto sealed = seal(snapshot, key, [&] { return nonce; });
    const auto plaintext = compactJson(snapshot.toJson());
    EXPECT_EQ(sealed, sealBytes(plaintext, key, nonce));
    // 28 = the 12-byte nonce in front plus a 16-byte tag after the ciphertext.
    EXPECT_EQ(sealed.size(), plaintext.size() + 28);
    EXPECT_EQ(sealed.substr(0, nonceSize), std::string(nonce.begin(), nonce.end()));
}

TEST(SnapshotSealing, EveryFlippedBitOrAWrongKeyFailsToOpen) {
    const auto key = SymmetricKey::random();
    const auto sealed = seal(sampleSnapshot(), key);
    // The first and last nonce bytes, the first ciphertext byte, the middle, the first tag byte
    // and the last byte, each with its low and high bit flipped.
    for (const std::size_t position : {std::size_t{0}, nonceSize - 1, nonceSize, sealed.size() / 2,
                                       sealed.size() - tagSize, sealed.size() - 1}) {
        for (const int bit : {0, 7}) {
            SCOPED_TRACE(::testing::Message() << "byte " << position << " bit " << bit);
            auto altered = sealed;
            altered[position] = static_cast<char>(altered[position] ^ (1 << bit));
            expectUnreadable(altered, key);
        }
    }
    expectUnreadable(sealed, SymmetricKey::random());
    // Dropping the last byte cuts the tag short, so this fails too.
    expectUnreadable(sealed.substr(0, sealed.size() - 1), key);
}

TEST(SnapshotSealing, ShortOrEmptyPlaintextIsUnreadable) {
    const auto key = SymmetricKey::random();
    // 27 bytes is one short of nonce plus tag, too short to hold even an empty plaintext.
    expectUnreadable(std::string(27, '\0'), key);
    expectUnreadable("", key);
    const auto emptyPlaintext = sealBytes("", key, Nonce{});
    ASSERT_EQ(emptyPlaintext.size(), 28u);
    EXPECT_EQ(openBytes(emptyPlaintext, key), "");
    expectUnreadable(emptyPlaintext, key); // a valid tag over nothing is still not a document
    // `openSealedBox` also rejects that 27-byte input with `Error`.
    EXPECT_THROW(openSealedBox(std::string(27, '\0')), Error);
}

TEST(SnapshotSealing, SealedPlaintextThatIsNotADocumentIsUnreadable) {
    const auto key = SymmetricKey::random();
    // Each decrypts but is no snapshot: not JSON, not an object, an unsupported version, and no
    // version at all.
    for (const char* plaintext : {"not json", "[]", R"({"version":2,"macs":{}})", R"({"macs":{}})"}) {
        SCOPED_TRACE(plaintext);
        expectUnreadable(sealBytes(plaintext, key, randomNonce()), key);
    }
}

TEST(SnapshotSealing, NonFiniteNumberIsTheEncodersErrorAndSealsNothing) {
    auto snapshot = sampleSnapshot();
    // NaN and infinity have no JSON form, so the encoder throws `JsonCodingError` and nothing is
    // sealed.
    snapshot.macs["A"].limits[0].fiveHour->usedPercentage = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(seal(snapshot, SymmetricKey::random()), JsonCodingError);
    snapshot = sampleSnapshot();
    snapshot.macs["B"].sentAt = std::numeric_limits<double>::infinity();
    EXPECT_THROW(seal(snapshot, SymmetricKey::random()), JsonCodingError);
}

} // namespace
} // namespace brimlow::LimitsCloud
