/*
 * Tests that the home folder follows BRIMLOW_HOME only when it is set and non-empty, otherwise the
 * user's home, with the limits folder under .brimlow/limits of it. A case table then pins how
 * accountIdentifier turns a folder path and a base folder name into an account key. Further tests
 * fix which keys isValidAccountKey accepts and that shortPathDigest gives twelve lowercase hex
 * digits of SHA-256.
 */
#include "limits/HomeFolder.h"

#include "platform/UserHome.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using testing::ScopedEnvironment;

TEST(HomeFolderTest, HomeFollowsBrimlowHomeWhenSetAndNotEmpty) {
    {
        const ScopedEnvironment home("BRIMLOW_HOME", "/tmp/x");
        EXPECT_EQ(homeDirectoryURL(), std::filesystem::path("/tmp/x"));
        EXPECT_EQ(limitsDirectoryURL(), std::filesystem::path("/tmp/x/.brimlow/limits"));
    }
    {
        // An empty value counts as unset, so the home falls back to the user's home folder.
        const ScopedEnvironment home("BRIMLOW_HOME", "");
        EXPECT_EQ(homeDirectoryURL(), std::filesystem::path(userHomeDirectory()));
    }
    {
        // With the variable removed entirely, the limits folder is also built from the user's home
        // folder.
        const ScopedEnvironment home("BRIMLOW_HOME", std::nullopt);
        EXPECT_EQ(limitsDirectoryURL(), std::filesystem::path(userHomeDirectory()) / ".brimlow" / "limits");
    }
    EXPECT_EQ(limitsChangedNotificationName, "net.quillonworks.brimlow.limitsChanged");
}

TEST(HomeFolderTest, AccountIdentifierOfClaudeFolders) {
    struct Case {
        std::optional<std::string> path;
        const char* expected;
    };
    // Traced from the table: the last path component counts and trailing slashes are ignored, so
    // "/Users/me/" gives "me". The base name plus one dash is stripped, ".claude-my work" becoming
    // "my-work" once the space turns into a dash. When nothing usable is left, as with ".claude-"
    // or "--", the key is "default".
    const Case cases[] = {
        {".claude-work", "work"},
        {".claude", "default"},
        {"claude", "default"},
        {"", "default"},
        {std::nullopt, "default"},
        {".claude-", "default"},
        {".claude-claude", "claude"},
        {".claude-default", "default"},
        {"..claude", "claude"},
        {".Claude-work", "Claude-work"},
        {"claude-work", "claude-work"},
        {".claude-.work", "work"},
        {".claude-my work", "my-work"},
        {".claude-a+b", "a-b"},
        {".claude-업무", "업무"},
        {".claude-work.", "work."},
        {"-.work", ".work"},
        {"_x_", "_x_"},
        {"--", "default"},
        {"...", "default"},
        {"/", "default"},
        {"/Users/me/.claude-work/", "work"},
        {"/Users/me/.claude-work", "work"},
        {"/Users/me/.claude-work//", "work"},
        {"/Users/me/", "me"},
        // Combining marks stay with their letter; a character of two scalars outside the set (a flag)
        // becomes two dashes; bytes that are not UTF-8 become one dash each.
        {".claude-cafe\u0301", "cafe\u0301"},
        {".claude-a\U0001F1F0\U0001F1F7b", "a--b"},
        {".claude-a\xff\xfe"
         "b",
         "a--b"},
        {".claude-\u0663\u00b2", "\u0663\u00b2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accountIdentifier(c.path, ".claude"), c.expected) << (c.path ? *c.path : "(no path)");
    }
}

TEST(HomeFolderTest, AccountIdentifierOfCodexFolders) {
    EXPECT_EQ(accountIdentifier(".codex-team", ".codex"), "team");
    EXPECT_EQ(accountIdentifier(".codex", ".codex"), "default");
    EXPECT_EQ(accountIdentifier("codex", ".codex"), "default");
    // The prefix is only stripped with its leading dot and only for the given base name, so other
    // tools' folders keep their full name.
    EXPECT_EQ(accountIdentifier("codex-team", ".codex"), "codex-team");
    EXPECT_EQ(accountIdentifier(".claude-team", ".codex"), "claude-team");
}

TEST(HomeFolderTest, AccountKeyPredicate) {
    for (const char* key : {"default", "work", "업무", "cafe\u0301", "a.b_c-d", "..", "-", "x9", "\u0663"}) {
        EXPECT_TRUE(isValidAccountKey(key)) << key;
    }
    for (const char* key : {"", "a/b", "/", "a b", "a+b", "a\\b", "\xff", "a\xc3", "\U0001F600", "a\nb"}) {
        EXPECT_FALSE(isValidAccountKey(key)) << key;
    }
    // The explicit length keeps the embedded NUL; built from a C string the key would stop at "a".
    EXPECT_FALSE(isValidAccountKey(std::string_view("a\0b", 3)));
}

TEST(HomeFolderTest, ShortPathDigestIsTwelveHexDigitsOfSha256) {
    // SHA-256("abc") begins ba7816bf8f01.
    EXPECT_EQ(shortPathDigest("abc"), "ba7816bf8f01");
    // An empty input still yields a full twelve-digit digest.
    EXPECT_EQ(shortPathDigest(""), "e3b0c44298fc");
}

} // namespace
} // namespace brimlow
