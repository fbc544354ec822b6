/*
 * Tests the JSON form of the limits snapshot. Dates are written as fractional seconds in compact
 * output. Faults in the document's frame make decodeSnapshot throw Error, while unreadable
 * elements inside a computer's limits array are only dropped. Further tests cover numbers a double
 * cannot hold, the thirty-day recency cut and equality. Each test builds a document as text,
 * decodes it and checks what survives.
 */
#include "phone/format/LimitsSnapshot.h"

#include "phone/format/LimitsCloudError.h"
#include "phone/format/SnapshotSizeBound.h"

#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::LimitsCloud {
namespace {

using brimlow::testing::limitsRecord;
using Provider = SubscriptionLimits::Provider;

// A minimal limits element the decoder accepts. Tests splice it into larger documents and expect
// its id to read claude-default.
const char* const goodClaude = R"({"provider":"claude","account":"default","updatedAt":1700000000.5})";

TEST(LimitsSnapshot, WritesDatesAsSecondsSince1970WithTheirFraction) {
    Snapshot snapshot;
    snapshot.macs["M"] = Snapshot::Mac{1700000000.25, {limitsRecord(Provider::codex, "work", 1699999999.5)}};
    const auto json = snapshot.toJson();
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["macs"]["M"]["sentAt"].get<double>(), 1700000000.25);
    EXPECT_EQ(json["macs"]["M"]["limits"][0]["updatedAt"].get<double>(), 1699999999.5);
    EXPECT_EQ(json["macs"]["M"]["limits"][0]["fiveHour"]["resetsAt"].get<double>(), 1700003600.0);
    // Each computer entry is written with exactly two members, sentAt and limits.
    EXPECT_EQ(json["macs"]["M"].size(), 2u);
    const auto text = compactJson(json);
    // compactJson writes no spaces or newlines anywhere, so the fraction has to appear inline
    // right after "sentAt":.
    EXPECT_EQ(text.find_first_of("\n "), std::string::npos);
    EXPECT_NE(text.find("\"sentAt\":1700000000.25"), std::string::npos);
}

TEST(LimitsSnapshot, ReadingRules) {
    struct Case {
        const char* name;
        std::string document;
        bool readable;
    };
    // One valid computer entry, reused by the valid case and the missing-sentAt case so that only
    // the named fault differs between them.
    const std::string entry = std::string(R"({"sentAt":5,"limits":[)") + goodClaude + "]}";
    const std::vector<Case> cases = {
        {"valid", R"({"version":1,"macs":{"M":)" + entry + "}}", true},
        {"no entries", R"({"version":1,"macs":{}})", true},
        {"version 2", R"({"version":2,"macs":{}})", false},
        {"version as text", R"({"version":"1","macs":{}})", false},
        {"no version", R"({"macs":{}})", false},
        {"no macs", R"({"version":1})", false},
        {"macs not an object", R"({"version":1,"macs":[]})", false},
        {"entry without sentAt", R"({"version":1,"macs":{"M":)" + entry + R"(,"N":{"limits":[]}}})", false},
        {"entry without limits", R"({"version":1,"macs":{"N":{"sentAt":5}}})", false},
        {"limits not an array", R"({"version":1,"macs":{"N":{"sentAt":5,"limits":{}}}})", false},
        {"sentAt as text", R"({"version":1,"macs":{"N":{"sentAt":"5","limits":[]}}})", false},
        {"not an object", "[1]", false},
        {"not JSON", "{", false},
    };
    // Faults in version, macs, or an entry's sentAt or limits make the whole document throw; here
    // only the valid and empty cases decode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readable) {
            EXPECT_NO_THROW(decodeSnapshot(c.document));
        } else {
            EXPECT_THROW(decodeSnapshot(c.document), Error);
        }
    }
}

TEST(LimitsSnapshot, UnreadableElementsAreDroppedAndSiblingsKeepTheirOrder) {
    const std::string document =
        std::string(R"({"version":1,"macs":{"M":{"sentAt":7.5,"note":"x","limits":[)") +
        R"({"provider":"gemini","account":"a","updatedAt":1},)" + goodClaude +
        R"(,{"provider":"codex","account":"no date"},)" +
        R"({"provider":"codex","account":"work","updatedAt":2},17]}}})";
    // Of the five elements, the gemini one, the one without updatedAt and the bare number 17 are
    // dropped. Claude then codex keep their relative order.
    const auto snapshot = decodeSnapshot(document);
    const auto& mac = snapshot.macs.at("M");
    EXPECT_EQ(mac.sentAt, 7.5);
    ASSERT_EQ(mac.limits.size(), 2u);
    EXPECT_EQ(mac.limits[0].id(), "claude-default");
    EXPECT_EQ(mac.limits[1].id(), "codex-work");
    // Members other than "sentAt" and "limits" are not written back.
    EXPECT_FALSE(snapshot.toJson()["macs"]["M"].contains("note"));
}

TEST(LimitsSnapshot, ANumberNoDoubleCanHoldFailsOnlyWhatReadsIt) {
    const std::string overflowing =
        R"({"provider":"claude","account":"big","updatedAt":1,"fiveHour":{"usedPercentage":1e400}})";
    const std::string document =
        std::string(R"({"version":1,"macs":{"M":{"sentAt":5,"note":-1e400,"limits":[)") + overflowing + "," +
        goodClaude +
        R"(]},"N":{"sentAt":6,"limits":[{"provider":"codex","account":"w","updatedAt":2,)"
        R"("extra":1e999}]}}})";
    // Overflow in an element member that is read drops only that element. Overflow in members
    // nothing reads ("note", "extra") changes nothing.
    const auto snapshot = decodeSnapshot(document);
    ASSERT_EQ(snapshot.macs.size(), 2u);
    ASSERT_EQ(snapshot.macs.at("M").limits.size(), 1u);
    EXPECT_EQ(snapshot.macs.at("M").limits[0].id(), "claude-default");
    ASSERT_EQ(snapshot.macs.at("N").limits.size(), 1u); // a member nobody reads does not matter
    EXPECT_EQ(snapshot.macs.at("N").limits[0].id(), "codex-w");

    // Where the document itself needs the number, the document is unreadable as before.
    EXPECT_THROW(decodeSnapshot(R"({"version":1,"macs":{"M":{"sentAt":1e400,"limits":[]}}})"), Error);
    // A version of 1e400 cannot be held as a double, so the version check rejects it just as it
    // rejects a wrong version.
    EXPECT_THROW(decodeSnapshot(R"({"version":1e400,"macs":{}})"), Error);
}

TEST(LimitsSnapshot, RecencyIsStrictlyUnderThirtyDays) {
    // 2,592,000 seconds is thirty days. Exactly that age, or half a second more, is not recent;
    // one second less is recent; a sentAt in the future (negative age) also counts as recent.
    const double now = 1'800'000'000;
    struct Case {
        double age;
        bool recent;
    };
    for (const auto& c : std::vector<Case>{
             {2'592'000, false}, {2'591'999, true}, {2'592'000.5, false}, {0, true}, {-86'400, true}}) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ((Snapshot::Mac{now - c.age, {}}.isRecent(now)), c.recent);
    }
}

// Changing any one of sentAt, the set of entries, or an account inside limits must make the
// snapshots unequal.
TEST(LimitsSnapshot, EqualityComparesEveryEntry) {
    Snapshot a;
    a.macs["M"] = Snapshot::Mac{5, {limitsRecord(Provider::claude, "default", 1)}};
    Snapshot b = a;
    EXPECT_EQ(a, b);
    b.macs["M"].sentAt = 5.5;
    EXPECT_NE(a, b);
    b = a;
    b.macs["N"] = Snapshot::Mac{5, {}};
    EXPECT_NE(a, b);
    b = a;
    b.macs["M"].limits[0].account = "other";
    EXPECT_NE(a, b);
}

} // namespace
} // namespace brimlow::LimitsCloud
