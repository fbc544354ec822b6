/*
 * CodexAccounts::discover lists Codex account folders. The list starts with the base `~/.codex`,
 * then an outside CODEX_HOME, then home entries named `.codex-*` that hold auth.json, then
 * hand-added folders. Each entry is resolved, listed once, and ordered by accountOrder (name, then
 * path). Each Account gets a name from its folder suffix and a key that stays the bare name or
 * gains a digest of its canonical path. Selection stores the hand-added and excluded folders and
 * converts to and from JSON.
 */
#include "connectors/CodexAccounts.h"

#include "limits/HomeFolder.h"
#include "limits/JsonCoding.h"
#include "support/TemporaryHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace brimlow {
namespace {

namespace fs = std::filesystem;
using CodexAccounts::Account;
using testing::TemporaryFolder;

class CodexAccountsTest : public ::testing::Test {
protected:
    // A Codex folder in the home folder (or elsewhere), optionally holding one item.
    fs::path folder(const fs::path& path, const char* item = "auth.json") {
        fs::create_directories(path);
        // Passing nullptr leaves the folder empty, which tests a folder with no auth file.
        if (item) {
            std::ofstream(path / item) << "{}";
        }
        return path;
    }

    std::vector<Account> discover(const std::map<std::string, std::string>& environment = {},
                                  const std::vector<std::string>& manual = {}) {
        return CodexAccounts::discover(home_, manual, environment);
    }

    std::string digestKey(const std::string& name, const fs::path& path) {
        // Builds the key expected for a folder that needs a digest: name, a hyphen, then the
        // digest of the resolved path.
        return name + "-" + shortPathDigest(fs::canonical(path).string());
    }

    TemporaryFolder homeFolder_;
    TemporaryFolder elsewhere_;
    fs::path home_ = homeFolder_.path();
};

TEST_F(CodexAccountsTest, theBaseFolderIsAnAccountEvenWhenMissing) {
    // The base folder is listed even when it does not exist, and an empty CODEX_HOME acts like an
    // unset one.
    for (const auto& environment :
         {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"CODEX_HOME", ""}}}) {
        const std::vector<Account> accounts = discover(environment);
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0].directory, home_ / ".codex");
        EXPECT_EQ(accounts[0].name, "default");
        EXPECT_EQ(accounts[0].key, "default");
    }
}

TEST_F(CodexAccountsTest, codexHomeOutsideTheHomeFolderIsKeyedByItsPath) {
    const fs::path outside = folder(elsewhere_.path() / "work-codex");
    folder(home_ / ".codex");
    const std::vector<Account> accounts = discover({{"CODEX_HOME", outside.string()}});
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].name, "default");
    // The base folder stays first and keeps the plain key "default".
    EXPECT_EQ(accounts[0].key, "default");
    EXPECT_EQ(accounts[1].directory, outside);
    EXPECT_EQ(accounts[1].name, "work-codex");
    EXPECT_EQ(accounts[1].key, digestKey("work-codex", outside));
    // The digest part of the key is 12 characters long.
    EXPECT_EQ(accounts[1].key.size(), std::string("work-codex-").size() + 12);
}

TEST_F(CodexAccountsTest, homeEntriesNeedAnAuthFileAndGetTheirNames) {
    folder(home_ / ".codex-work");
    folder(home_ / ".codex-old", nullptr);
    folder(home_ / ".codex-config-only", "config.toml");
    const fs::path spaced = folder(home_ / ".codex-my work");
    const fs::path defaultNamed = folder(home_ / ".codex-default");
    folder(home_ / "codex-team");
    std::ofstream(home_ / ".codex-file") << "not a folder";

    std::vector<std::pair<std::string, std::string>> found;
    for (const Account& account : discover()) {
        found.emplace_back(account.name, account.key);
    }
    // `.codex-old` (empty), `.codex-config-only` (no auth.json), `codex-team` (no leading dot) and
    // the plain file `.codex-file` are not discovered. A suffix with a space is named "my-work"
    // and gets a digest key. `.codex-default` is named "default" like the base folder, but gets a
    // digest key. Entries sort by name, and the two "default" entries keep the base folder first.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"default", "default"},
                         {"default", digestKey("default", defaultNamed)},
                         {"my-work", digestKey("my-work", spaced)},
                         {"work", "work"},
                     }));
    // isCodexFolder accepts a folder with only config.toml, even though discovery needs auth.json;
    // it rejects an empty folder, a file and a missing path.
    EXPECT_TRUE(CodexAccounts::isCodexFolder(home_ / ".codex-config-only"));
    EXPECT_FALSE(CodexAccounts::isCodexFolder(home_ / ".codex-old"));
    EXPECT_FALSE(CodexAccounts::isCodexFolder(home_ / ".codex-file"));
    EXPECT_FALSE(CodexAccounts::isCodexFolder(home_ / "missing"));
}

TEST_F(CodexAccountsTest, aLinkedHomeEntryResolvesToItsTarget) {
    const fs::path target = folder(elsewhere_.path() / ".codex-linked");
    fs::create_directory_symlink(target, home_ / ".codex-linked");
    const std::vector<Account> accounts = discover();
    ASSERT_EQ(accounts.size(), 2u);
    // The link in home resolves to its target outside home, so the key takes the target's digest.
    EXPECT_EQ(accounts[1].directory, target);
    EXPECT_EQ(accounts[1].name, "linked");
    EXPECT_EQ(accounts[1].key, digestKey("linked", target));
}

TEST_F(CodexAccountsTest, aFolderIsListedOnceAndSameNamesSortByPath) {
    const fs::path work = folder(home_ / ".codex-work");
    const fs::path other = folder(elsewhere_.path() / ".codex-work");
    const std::string unnormalized = (home_ / "." / "x" / ".." / ".codex-work").string() + "/";
    // The unnormalized path resolves to `.codex-work` in home, so together with that path and the
    // home scan it yields one entry, leaving three accounts in all.
    const std::vector<Account> accounts = discover({}, {other.string(), unnormalized, work.string()});
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[1].name, "work");
    EXPECT_EQ(accounts[2].name, "work");
    // Both folders are named "work", so the path string breaks the tie.
    EXPECT_LT(accounts[1].directory.string(), accounts[2].directory.string());
    EXPECT_EQ((std::set<fs::path>{accounts[1].directory, accounts[2].directory}),
              (std::set<fs::path>{work, other}));
    for (const Account& account : accounts) {
        // Only the folder outside home needs a digest; the home one keeps the bare name as its
        // key.
        EXPECT_EQ(account.key, account.directory == other ? digestKey("work", other) : account.name);
    }
}

TEST_F(CodexAccountsTest, namesCompareInTheirComposedForm) {
    // "é" composed and decomposed name the same account name, so the paths decide the order.
    const Account composed(elsewhere_.path() / "b" / ".codex-\u00e9", home_);
    const Account decomposed(elsewhere_.path() / "a" / ".codex-e\u0301", home_);
    // The names are equal once composed, so the path under "a" sorts before the path under "b".
    EXPECT_TRUE(CodexAccounts::accountOrder(decomposed, composed));
    EXPECT_FALSE(CodexAccounts::accountOrder(composed, decomposed));
    // The order is strict: no account sorts before itself.
    EXPECT_FALSE(CodexAccounts::accountOrder(composed, composed));
    const Account zulu(elsewhere_.path() / "a" / ".codex-zulu", home_);
    EXPECT_TRUE(CodexAccounts::accountOrder(zulu, composed)); // by Unicode scalar values: "z" before "é"
}

TEST_F(CodexAccountsTest, aRelativeFolderIsTakenFromTheWorkingFolder) {
    // As a file URL would: the path and its key do not depend on whether the folder exists yet.
    const Account account(fs::path("missing-codex") / ".." / ".codex-rel" / "", home_);
    // The ".." and the trailing separator are removed lexically against the working folder;
    // "missing-codex" never has to exist.
    EXPECT_EQ(account.directory, fs::current_path() / ".codex-rel");
    EXPECT_EQ(account.name, "rel");
    EXPECT_EQ(account.key, "rel-" + shortPathDigest((fs::current_path() / ".codex-rel").string()));
}

TEST_F(CodexAccountsTest, addingAFolderSelectsItAgain) {
    const fs::path work = folder(elsewhere_.path() / "work");
    CodexAccounts::Selection selection;
    // The path is stored normalized, so the later plain path is found as a duplicate and not added
    // twice.
    CodexAccounts::addManualDirectory(selection, elsewhere_.path() / "x" / ".." / "work" / "");
    selection.excluded.insert(work.string());
    CodexAccounts::addManualDirectory(selection, work);
    // Adding an excluded folder again removes it from excluded, so the user's choice to add it
    // wins.
    EXPECT_EQ(selection.manualDirectories, std::vector<std::string>{work.string()});
    EXPECT_TRUE(selection.excluded.empty());
}

TEST(CodexAccountsSelectionTest, storedFormNeedsBothKeys) {
    // The constructor takes the hand-added folders and then the excluded ones.
    const CodexAccounts::Selection selection{{"/b", "/a"}, {"/c", "/d"}};
    // toJson keeps the given order of manualDirectories and writes both keys.
    EXPECT_EQ(selection.toJson(),
              nlohmann::json::parse(R"({"manualDirectories":["/b","/a"],"excluded":["/c","/d"]})"));
    EXPECT_EQ(CodexAccounts::Selection::fromJson(selection.toJson()), selection);
    // Extra keys are ignored, and duplicate excluded entries collapse into one.
    EXPECT_EQ(CodexAccounts::Selection::fromJson(
                  nlohmann::json::parse(R"({"manualDirectories":[],"excluded":["/x","/x"],"other":1})")),
              (CodexAccounts::Selection{{}, {"/x"}}));
    for (const char* text :
         {R"({"manualDirectories":["/a"]})", R"({"excluded":[]})",
          R"({"manualDirectories":"/a","excluded":[]})", R"({"manualDirectories":[1],"excluded":[]})",
          R"({"manualDirectories":[],"excluded":{}})", R"([])"}) {
        // Each of these fails with JsonCodingError: a missing key, a non-array value, a non-string
        // entry, or a non-object root.
        EXPECT_THROW(CodexAccounts::Selection::fromJson(nlohmann::json::parse(text)), JsonCodingError)
            << text;
    }
}

} // namespace
} // namespace brimlow
