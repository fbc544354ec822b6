/*
 * ClaudeTierReader::parseTier pulls a rate-limit tier out of `.claude.json` text. tier() caches
 * one result per file path, keyed on the file's modification time. It calls its injected read
 * function again only when that time changes, and drops the entry when the file disappears. The
 * fixture wraps readFile with a counter so each test can check how often the file was really read.
 */
#include "connectors/ClaudeTierReader.h"

#include "ClaudeCodeFixtures.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brimlow {
namespace {

using testing::writeText;

TEST(ClaudeTierReaderTest, ParsesTheUserTierElseTheOrganizationTier) {
    // The user tier wins when it is a non-empty string, and an empty or null user tier falls back
    // to the organization tier. An empty organization tier, a non-object oauthAccount, a
    // non-object root or invalid text give no tier. So does nesting 65 levels deep, even though
    // that text also holds a valid user tier.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"({"oauthAccount": {"userRateLimitTier": "default_claude_max_20x"}})", "default_claude_max_20x"},
        {R"({"oauthAccount": {"userRateLimitTier": "", "organizationRateLimitTier": "org_max_5x"}})",
         "org_max_5x"},
        {R"({"oauthAccount": {"userRateLimitTier": null, "organizationRateLimitTier": "claude_pro"}})",
         "claude_pro"},
        {R"({"oauthAccount": {"userRateLimitTier": "u", "organizationRateLimitTier": "o"}})", "u"},
        {R"({"oauthAccount": {"organizationRateLimitTier": ""}})", std::nullopt},
        {R"({"oauthAccount": "claude_pro"})", std::nullopt},
        {R"({"other": 1})", std::nullopt},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
        {R"({"oauthAccount": {"userRateLimitTier": "u"}, "deep": )" + std::string(65, '[') +
             std::string(65, ']') + "}",
         std::nullopt},
    };
    for (const auto& [text, tier] : cases) {
        EXPECT_EQ(ClaudeTierReader::parseTier(text), tier) << text;
    }
}

class ClaudeTierReaderFileTest : public ::testing::Test {
protected:
    void touch(std::chrono::seconds later) {
        // Moves the modification time forward so the reader sees a change, even when a rewrite
        // lands within the file system's timestamp resolution.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + later);
    }

    testing::TemporaryFolder folder;
    std::filesystem::path file = folder.path() / ".claude.json";
    int reads = 0;
    // Counting calls to the real readFile shows when a tier came from the cache rather than from
    // the file.
    ClaudeTierReader reader{[this](const std::filesystem::path& path) {
        ++reads;
        return ClaudeTierReader::readFile(path);
    }};
};

TEST_F(ClaudeTierReaderFileTest, ReadsAgainOnlyWhenTheFileChanges) {
    writeText(file, R"({"oauthAccount": {"userRateLimitTier": "claude_pro"}})");
    EXPECT_EQ(reader.tier(file), "claude_pro");
    EXPECT_EQ(reader.tier(file), "claude_pro");
    // The second call is served from the cache.
    EXPECT_EQ(reads, 1);

    writeText(file, R"({"oauthAccount": {"userRateLimitTier": "claude_max_5x"}})");
    touch(std::chrono::seconds(5));
    EXPECT_EQ(reader.tier(file), "claude_max_5x");
    EXPECT_EQ(reads, 2);
}

// A missing tier is cached like a found one, so the same unchanged file is not reparsed.
TEST_F(ClaudeTierReaderFileTest, AnAbsentTierIsRememberedToo) {
    writeText(file, R"({"oauthAccount": 1})");
    EXPECT_EQ(reader.tier(file), std::nullopt);
    EXPECT_EQ(reader.tier(file), std::nullopt);
    EXPECT_EQ(reads, 1);
}

TEST_F(ClaudeTierReaderFileTest, AMissingFileDropsItsEntry) {
    writeText(file, R"({"oauthAccount": {"userRateLimitTier": "claude_pro"}})");
    EXPECT_EQ(reader.tier(file), "claude_pro");
    std::filesystem::remove(file);
    EXPECT_EQ(reader.tier(file), std::nullopt);
    EXPECT_TRUE(reader.entries().empty());
    writeText(file, R"({"oauthAccount": {"userRateLimitTier": "claude_max_20x"}})");
    EXPECT_EQ(reader.tier(file), "claude_max_20x");
    // Only two reads happen, so a missing file is detected without calling the read function. Its
    // dropped entry lets the rewritten file be read fresh.
    EXPECT_EQ(reads, 2);
}

TEST_F(ClaudeTierReaderFileTest, ANamedPipeGivesNoTierWithoutWaiting) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    EXPECT_EQ(reader.tier(file), std::nullopt);
    // The read function still runs once, but readFile must return no tier instead of blocking
    // while it waits for a writer on the pipe.
    EXPECT_EQ(reads, 1);
}

TEST_F(ClaudeTierReaderFileTest, AFileOverTheSizeLimitGivesNoTier) {
    // Valid JSON naming a tier, padded with white space to one byte over the limit.
    std::string text = R"({"oauthAccount": {"userRateLimitTier": "claude_pro"}})";
    text.resize(ClaudeTierReader::sizeLimit + 1, ' ');
    writeText(file, text);
    // One byte over sizeLimit gives no tier, even though the JSON is valid.
    EXPECT_EQ(reader.tier(file), std::nullopt);
    text.resize(ClaudeTierReader::sizeLimit);
    writeText(file, text);
    // After trimming to exactly sizeLimit, the touch is needed because the oversized failure is
    // cached for the old modification time.
    touch(std::chrono::seconds(5));
    EXPECT_EQ(reader.tier(file), "claude_pro");
    EXPECT_EQ(reads, 2);
}

TEST_F(ClaudeTierReaderFileTest, AFailedReadIsRememberedForThatModificationTime) {
    writeText(file, R"({"oauthAccount": {"userRateLimitTier": "claude_pro"}})");
    int failedReads = 0;
    // This reader always fails; its one call shows that the failure is cached until the file
    // changes.
    ClaudeTierReader failing{[&](const std::filesystem::path&) {
        ++failedReads;
        return std::optional<std::string>();
    }};
    EXPECT_EQ(failing.tier(file), std::nullopt);
    EXPECT_EQ(failing.tier(file), std::nullopt);
    EXPECT_EQ(failedReads, 1);
}

} // namespace
} // namespace brimlow
