/*
 * Checks the names derived from a key with `recordName` and the lower-case hex helper `hexString`.
 * Names must match the shared snapshot vectors for both phone kinds and be the same each time for
 * one key. Each name must be a three-character prefix followed by 64 hex digits, and the prefix
 * and the digest both change with the phone kind.
 */
#include "phone/format/RecordName.h"

#include "platform/Digest.h"

#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::LimitsCloud {
namespace {

using brimlow::testing::fromHex;
using brimlow::testing::snapshotVectors;

// Each vector carries a key and the name expected for each phone kind, so both derivations are
// checked against values computed outside this code.
TEST(RecordName, MatchesIndependentHmacForBothPhoneKinds) {
    for (const auto& vector : snapshotVectors()["recordNames"]) {
        const auto key = SymmetricKey::fromBytes(fromHex(vector["key"].get<std::string>()));
        ASSERT_TRUE(key);
        EXPECT_EQ(recordName(*key, PhoneKind::iPhone), vector["iPhone"].get<std::string>());
        EXPECT_EQ(recordName(*key, PhoneKind::android), vector["android"].get<std::string>());
    }
}

TEST(RecordName, IsStableAndSixtySevenCharactersOfLowerCaseHex) {
    const auto key = SymmetricKey::random();
    const auto name = recordName(key, PhoneKind::iPhone);
    EXPECT_EQ(name, recordName(key, PhoneKind::iPhone));
    // 67 is 3 prefix characters plus 64 hex digits, that is 32 digest bytes at two digits each.
    EXPECT_EQ(name.size(), 67u);
    EXPECT_EQ(name.substr(0, 3), "ls-");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 3), std::string::npos);
    const auto android = recordName(key, PhoneKind::android);
    EXPECT_EQ(android.size(), 67u);
    EXPECT_EQ(android.substr(0, 3), "lp-");
    // The digest parts differ too, so the phone kind changes the derivation itself and not only
    // the prefix.
    EXPECT_NE(name.substr(3), android.substr(3));
}

TEST(RecordName, HexStringWritesEveryByteAsTwoLowerCaseDigits) {
    // The explicit length of 4 keeps the leading zero byte, which the plain C-string constructor
    // would stop at.
    EXPECT_EQ(hexString(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    EXPECT_EQ(hexString(""), "");
}

} // namespace
} // namespace brimlow::LimitsCloud
