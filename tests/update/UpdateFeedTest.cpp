/*
 * Tests of UpdateFeed::parse and UpdateFeed::newestAfter. The helpers feed, item and enclosure
 * assemble RSS text from plain strings, so a test can paste invalid values straight into the XML.
 * Parsed items are checked field by field. Each malformed document must throw UpdateError with
 * feedInvalid. An item's architecture comes from its brimlow:architecture element or from the
 * artifact's file name. newestAfter is driven with hand-built UpdateItem values instead of parsed
 * XML.
 */
#include "update/UpdateFeed.h"

#include "update/UpdateError.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// 64 bytes, the length parse accepts; the "short signature" row shows 63 bytes is refused.
const QByteArray signature(64, '\x5a');
// Pasted into every edSignature attribute; ReadsEveryPartOfAnItem checks that it decodes back to
// the same bytes.
const std::string signatureText = signature.toBase64().toStdString();

// Binds the brimlow prefix on the rss root, so the brimlow: elements inside items resolve to that
// namespace; an empty `items` gives a channel with no item.
QByteArray feed(const std::string& items) {
    return QByteArray::fromStdString("<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                                     "xmlns:brimlow=\"urn:net.quillonworks.brimlow:update-feed:1\">"
                                     "<channel><title>Brimlow</title>" +
                                     items + "</channel></rss>");
}

// `extra` goes between the build and the enclosure, so optional elements can be added without
// writing a whole item by hand.
std::string item(const std::string& version, const std::string& build, const std::string& enclosure,
                 const std::string& extra = "") {
    return "<item><brimlow:version>" + version + "</brimlow:version><brimlow:build>" + build +
           "</brimlow:build>" + extra + enclosure + "</item>";
}

// The default URL's file name ends in -linux-x86_64.tar.gz, which is why parsed items without an
// architecture element still read as x86_64; `attributes` lands just before the closing "/>".
std::string enclosure(const std::string& attributes = "") {
    return "<enclosure url=\"https://updates.test/brimlow/mac/Brimlow-1.4.2-58-linux-x86_64.tar.gz\" "
           "length=\"1234\" "
           "brimlow:edSignature=\"" +
           signatureText + "\"" + attributes + "/>";
}

TEST(UpdateFeed, ReadsEveryPartOfAnItem) {
    const auto items = UpdateFeed::parse(
        feed("<description>notes</description>" +
             item("1.4.2", "58", enclosure(" type=\"application/gzip\" brimlow:deltaFrom=\"57\""),
                  "<title>Brimlow 1.4.2</title><link>https://example.test/info</link>"
                  "<brimlow:releaseNotesLink>https://example.test/notes</brimlow:releaseNotesLink>"
                  "<brimlow:fullReleaseNotesLink>https://example.test/all</brimlow:fullReleaseNotesLink>"
                  "<brimlow:deltas><enclosure url=\"https://x/a\"/><enclosure "
                  "url=\"https://x/b\"/></brimlow:deltas>"
                  "<pubDate>Mon, 01 Jun 2026 10:00:00 +0000</pubDate>") +
             item("1.4.1", "57", enclosure())));
    // ASSERT stops the test here, so the indexing below never runs past the end.
    ASSERT_EQ(items.size(), 2u);
    const UpdateItem& first = items[0];
    EXPECT_EQ(first.version, "1.4.2");
    EXPECT_EQ(first.build, 58u);
    EXPECT_EQ(first.downloadURL, "https://updates.test/brimlow/mac/Brimlow-1.4.2-58-linux-x86_64.tar.gz");
    EXPECT_EQ(first.length, 1234);
    EXPECT_EQ(first.signature, signature);
    EXPECT_EQ(first.informationURL, "https://example.test/info");
    EXPECT_EQ(first.releaseNotesURL, "https://example.test/notes");
    EXPECT_EQ(first.fullReleaseNotesURL, "https://example.test/all");
    // This item carries both a deltaFrom attribute and a brimlow:deltas element holding two
    // enclosures, and the next line expects a count of 2.
    EXPECT_TRUE(first.isDeltaUpdate);
    EXPECT_EQ(first.deltaUpdateCount, 2);
    // Version and build joined as "version (build)".
    EXPECT_EQ(first.versionText(), "1.4.2 (58)");
    const UpdateItem& plain = items[1];
    // Without the optional elements, each URL stays unset and the item is not a delta update.
    EXPECT_FALSE(plain.informationURL || plain.releaseNotesURL || plain.fullReleaseNotesURL ||
                 plain.isDeltaUpdate);
    EXPECT_EQ(plain.deltaUpdateCount, 0);
}

// Every row must make parse throw UpdateError with feedInvalid; a parse that returns counts as a
// failure.
TEST(UpdateFeed, RefusesAnythingMalformed) {
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"not XML", "this is not a feed"},
        {"truncated", feed(item("1.4.2", "58", enclosure())).chopped(10)},
        {"another root", "<feed><item/></feed>"},
        {"garbage after the root", feed(item("1.4.2", "58", enclosure())) + "<rss/>"},
        {"no enclosure", feed(item("1.4.2", "58", ""))},
        {"two enclosures", feed(item("1.4.2", "58", enclosure() + enclosure()))},
        {"no version", feed("<item><brimlow:build>58</brimlow:build>" + enclosure() + "</item>")},
        {"no build", feed("<item><brimlow:version>1.4.2</brimlow:version>" + enclosure() + "</item>")},
        {"version with letters", feed(item("1.4.2b", "58", enclosure()))},
        {"version with a trailing dot", feed(item("1.4.", "58", enclosure()))},
        {"empty version", feed(item("", "58", enclosure()))},
        {"build with letters", feed(item("1.4.2", "58a", enclosure()))},
        {"negative build", feed(item("1.4.2", "-58", enclosure()))},
        {"build of 19 digits", feed(item("1.4.2", "1234567890123456789", enclosure()))},
        {"version in the wrong namespace",
         feed("<item><version>1.4.2</version><brimlow:build>58</brimlow:build>" + enclosure() + "</item>")},
        {"enclosure without url",
         feed(
             item("1.4.2", "58", "<enclosure length=\"1\" brimlow:edSignature=\"" + signatureText + "\"/>"))},
        {"length zero", feed(item("1.4.2", "58",
                                  "<enclosure url=\"https://x/a\" length=\"0\" brimlow:edSignature=\"" +
                                      signatureText + "\"/>"))},
        {"length not a number",
         feed(item("1.4.2", "58",
                   "<enclosure url=\"https://x/a\" length=\"big\" brimlow:edSignature=\"" + signatureText +
                       "\"/>"))},
        {"no signature", feed(item("1.4.2", "58", "<enclosure url=\"https://x/a\" length=\"1\"/>"))},
        {"short signature", feed(item("1.4.2", "58",
                                      "<enclosure url=\"https://x/a\" length=\"1\" brimlow:edSignature=\"" +
                                          QByteArray(63, 'x').toBase64().toStdString() + "\"/>"))},
        {"signature not base64",
         feed(item("1.4.2", "58",
                   "<enclosure url=\"https://x/a\" length=\"1\" brimlow:edSignature=\"@@@@\"/>"))},
        {"element inside the version", feed(item("<b>1</b>", "58", enclosure()))},
        {"empty architecture",
         feed(item("1.4.2", "58", enclosure(), "<brimlow:architecture></brimlow:architecture>"))},
        {"architecture with a slash",
         feed(item("1.4.2", "58", enclosure(), "<brimlow:architecture>x86/64</brimlow:architecture>"))},
        {"two architectures", feed(item("1.4.2", "58", enclosure(),
                                        "<brimlow:architecture>x86_64</brimlow:architecture>"
                                        "<brimlow:architecture>aarch64</brimlow:architecture>"))},
    };
    // SCOPED_TRACE puts the row's name into any failure message raised in this iteration.
    for (const auto& [what, document] : rows) {
        SCOPED_TRACE(what);
        try {
            UpdateFeed::parse(document);
            // Reached only when parse returned instead of throwing.
            ADD_FAILURE() << "parsed";
        } catch (const UpdateError& error) {
            // Any exception other than UpdateError is not caught here and fails the whole test.
            EXPECT_EQ(error.failure(), UpdateError::Failure::feedInvalid);
        }
    }
}

TEST(UpdateFeed, AFeedWithoutItemsOffersNothing) {
    // A channel with no items is valid and yields an empty list, unlike the refused rows above.
    EXPECT_TRUE(UpdateFeed::parse(feed("")).empty());
}

// An explicit brimlow:architecture wins. Otherwise the name is read from the last path segment of
// the enclosure URL, with the query ignored. When neither gives one, the architecture stays unset.
TEST(UpdateFeed, AnItemIsForTheArchitectureItNamesOrItsArtifactsNameGives) {
    auto enclosureAt = [](const std::string& url) {
        return "<enclosure url=\"" + url + "\" length=\"1\" brimlow:edSignature=\"" + signatureText + "\"/>";
    };
    struct Row {
        const char* what;
        std::string item;
        // nullopt where neither the item nor the URL's path names an architecture.
        std::optional<QString> architecture;
    };
    const std::vector<Row> rows = {
        {"named", item("1.4.2", "58", enclosure(), "<brimlow:architecture>aarch64</brimlow:architecture>"),
         "aarch64"},
        {"by the artifact's name", item("1.4.2", "58", enclosure()), "x86_64"},
        {"by the name before a query",
         item("1.4.2", "58", enclosureAt("https://x/Brimlow-1.4.2-58-linux-aarch64.tar.gz?from=feed")),
         "aarch64"},
        {"by neither", item("1.4.2", "58", enclosureAt("https://x/latest.tar.gz")), std::nullopt},
        {"a name only in the query",
         item("1.4.2", "58", enclosureAt("https://x/get?f=a-linux-x86_64.tar.gz")), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto items = UpdateFeed::parse(feed(row.item));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].architecture, row.architecture);
    }
}

// newestAfter keeps the items whose build is strictly above ours and whose architecture matches
// ours or is unset, then takes the highest build. On a tie the earlier item wins: with ours at 57,
// builds 60, 59 and 60 qualify, and "1.5.0" comes before "1.5.0-again".
TEST(UpdateFeed, NewestIsTheHighestBuildAboveOursForOurArchitecture) {
    // Items default to x86_64 unless a test passes another architecture or nullopt.
    auto make = [](const char* version, std::uint64_t build, std::optional<QString> architecture = "x86_64") {
        UpdateItem item;
        item.version = version;
        item.build = build;
        item.architecture = std::move(architecture);
        return item;
    };
    const std::vector<UpdateItem> items = {make("1.4.0", 55), make("1.5.0", 60), make("1.4.9", 59),
                                           make("1.5.0-again", 60)};
    EXPECT_EQ(UpdateFeed::newestAfter(items, 57, "x86_64")->version, "1.5.0");
    EXPECT_EQ(UpdateFeed::newestAfter(items, 59, "x86_64")->version, "1.5.0");
    // With ours at 60, no build is strictly higher, so nothing is offered.
    EXPECT_EQ(UpdateFeed::newestAfter(items, 60, "x86_64"), std::nullopt);
    EXPECT_EQ(UpdateFeed::newestAfter({}, 0, "x86_64"), std::nullopt);

    // One build for two machines, the other machine's first, and an item that names no architecture.
    const std::vector<UpdateItem> mixed = {make("1.6.0-arm", 61, "aarch64"), make("1.6.0", 61),
                                           make("1.5.5-any", 60, std::nullopt),
                                           make("1.7.0-arm", 62, "aarch64")};
    // For x86_64 both aarch64 items are skipped, and 1.6.0 at build 61 beats the unnamed 1.5.5-any
    // at 60.
    EXPECT_EQ(UpdateFeed::newestAfter(mixed, 57, "x86_64")->version, "1.6.0");
    // For aarch64 the 1.7.0-arm item at build 62 is the highest match.
    EXPECT_EQ(UpdateFeed::newestAfter(mixed, 57, "aarch64")->version, "1.7.0-arm");
    // For riscv64 only the item that names no architecture qualifies.
    EXPECT_EQ(UpdateFeed::newestAfter(mixed, 57, "riscv64")->version, "1.5.5-any");
    // Above 61 only the aarch64 item at 62 remains, so x86_64 gets nothing.
    EXPECT_EQ(UpdateFeed::newestAfter(mixed, 61, "x86_64"), std::nullopt);
}

} // namespace
} // namespace brimlow::testing
