#include "update/PrivateUpdates.h"

#include "update/PrivateUpdateFailure.h"

#include <gtest/gtest.h>

#include <variant>

namespace brimlow::testing {
namespace {

using Failure = PrivateUpdateFailure;
using Case = PrivateUpdateFailure::Case;
using PrivateUpdates::Clear;
using PrivateUpdates::Command;
using PrivateUpdates::Configure;

// Runs `call` and gives the case it failed with, or nothing when it did not fail.
template <typename Call> std::optional<Case> failureOf(Call&& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.failureCase();
    }
    return std::nullopt;
}

TEST(PrivateUpdates, CommandLine) {
    struct Row {
        std::vector<std::string> arguments;
        std::variant<std::monostate, Command, Case> outcome; // monostate: no command
    };
    const std::vector<Row> rows = {
        {{}, std::monostate{}},
        {{"--statusline"}, std::monostate{}},
        {{"--statusline", "--account", "work"}, std::monostate{}},
        {{"--configure-private-updates=x"}, std::monostate{}},
        {{"--configure-private-updates", "/tmp/credentials.json"},
         Command(Configure{"/tmp/credentials.json"})},
        {{"--configure-private-updates", "relative.json"}, Command(Configure{"relative.json"})},
        {{"--configure-private-updates", "-single-dash"}, Command(Configure{"-single-dash"})},
        {{"--clear-private-updates"}, Command(Clear{})},
        {{"--configure-private-updates"}, Case::syntax},
        {{"--configure-private-updates", "--configure-private-updates"}, Case::syntax},
        {{"--configure-private-updates", "--file"}, Case::syntax},
        {{"--configure-private-updates", ""}, Case::syntax},
        {{"--configure-private-updates", "a.json", "b.json"}, Case::syntax},
        {{"a.json", "--configure-private-updates"}, Case::syntax},
        {{"--clear-private-updates", "now"}, Case::syntax},
        {{"--clear-private-updates", "--clear-private-updates"}, Case::syntax},
        {{"--statusline", "--clear-private-updates"}, Case::syntax},
        {{"--clear-private-updates", "--statusline"}, Case::syntax},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        std::optional<Command> command;
        const std::optional<Case> failure =
            failureOf([&] { command = PrivateUpdates::parseCommandLine(row.arguments); });
        if (const auto* expected = std::get_if<Case>(&row.outcome)) {
            EXPECT_EQ(failure, *expected);
        } else if (const auto* expected = std::get_if<Command>(&row.outcome)) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(command, *expected);
        } else {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(command, std::nullopt);
        }
    }
}

TEST(PrivateUpdates, CredentialRules) {
    const std::string bytes128(128, 'u');
    struct Row {
        std::string what;
        std::string username;
        std::string password;
        bool valid;
    };
    const std::vector<Row> rows = {
        {"plain", "tester", "secret", true},
        {"128-byte user name", bytes128, "p", true},
        {"129-byte user name", bytes128 + "u", "p", false},
        {"1024-byte password", "u", std::string(1024, 'p'), true},
        {"1025-byte password", "u", std::string(1025, 'p'), false},
        {"empty user name", "", "p", false},
        {"empty password", "u", "", false},
        {"colon in user name", "te:ster", "p", false},
        {"colon in password", "u", "pa:ss", true},
        {"tab in user name", "te\tster", "p", false},
        {"line feed in password", "u", "pa\nss", false},
        {"delete in password", "u", "pa\x7fss", false},
        {"zero-width non-joiner in password", "u", "pa\u200css", false},
        {"byte-order mark in user name", "\ufefftester", "p", false},
        {"Korean and emoji", "시험자", "비밀🔑", true},
        {"not UTF-8", "u", "pa\xffss", false},
        {"spaces are kept", " tester ", " secret ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.valid) {
            const PrivateUpdateCredentials credentials =
                PrivateUpdates::validateCredentials(row.username, row.password);
            EXPECT_EQ(credentials.username, row.username);
            EXPECT_EQ(credentials.password, row.password);
        } else {
            EXPECT_EQ(failureOf([&] { PrivateUpdates::validateCredentials(row.username, row.password); }),
                      Case::invalidCredentials);
        }
    }
    // A two-byte letter counts twice: 64 of them fill the 128 bytes, 65 do not fit.
    std::string accented64;
    for (int i = 0; i < 64; ++i) {
        accented64 += "\u00e9";
    }
    EXPECT_NO_THROW(PrivateUpdates::validateCredentials(accented64, "p"));
    EXPECT_EQ(failureOf([&] { PrivateUpdates::validateCredentials(accented64 + "\u00e9", "p"); }),
              Case::invalidCredentials);
}

TEST(PrivateUpdateCredentials, ParsesExactlyTwoStringMembers) {
    struct Row {
        std::string json;
        std::optional<Case> failure;
    };
    const std::vector<Row> rows = {
        {R"({"username":"tester","password":"secret"})", std::nullopt},
        {R"(  {"password": "secret", "username": "tester"}  )", std::nullopt},
        {R"({"username":"tester","password":"secret","extra":1})", Case::invalidCredentials},
        {R"({"username":"tester","pass":"secret"})", Case::invalidCredentials},
        {R"({"username":"tester"})", Case::invalidCredentials},
        {R"({"username":"tester","password":42})", Case::invalidCredentials},
        {R"({"username":null,"password":"secret"})", Case::invalidCredentials},
        {R"({"username":["tester"],"password":"secret"})", Case::invalidCredentials},
        {R"([{"username":"tester","password":"secret"}])", Case::invalidCredentials},
        {R"("tester:secret")", Case::invalidCredentials},
        {R"({"username":"tester","password":"secret"} trailing)", Case::invalidCredentials},
        {R"({"username":"tester","password":"secret")", Case::invalidCredentials},
        {R"({"username":"te\u0000ster","password":"secret"})", Case::invalidCredentials},
        {R"({"username":"te:ster","password":"secret"})", Case::invalidCredentials},
        {"{\"username\":\"tester\",\"password\":\"se\xffret\"}", Case::invalidCredentials},
        {"", Case::inputTooLarge},
        {std::string(8193, ' '), Case::inputTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json.substr(0, 80));
        EXPECT_EQ(failureOf([&] { PrivateUpdateCredentials::parse(row.json); }), row.failure);
    }
    const std::string padded = R"({"username":"tester","password":"secret"})";
    EXPECT_NO_THROW(PrivateUpdateCredentials::parse(padded + std::string(8192 - padded.size(), ' ')));
}

TEST(PrivateUpdateCredentials, JsonRoundTripAndBasicValue) {
    const PrivateUpdateCredentials credentials{"Aladdin", "open sesame"};
    EXPECT_EQ(credentials.authorizationValue(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(PrivateUpdateCredentials::parse(credentials.json()), credentials);
    const PrivateUpdateCredentials korean{"시험", "p:ss\"\\"};
    EXPECT_EQ(korean.authorizationValue(), "Basic 7Iuc7ZeYOnA6c3MiXA==");
    EXPECT_EQ(PrivateUpdateCredentials::parse(korean.json()), korean);
}

TEST(PrivateUpdates, AllowedDownloadAddresses) {
    const std::string host = "updates.example.com";
    struct Row {
        std::optional<std::string> url;
        bool allowed;
    };
    const std::vector<Row> rows = {
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", true},
        {"https://updates.example.com/brimlow/mac/Brimlow-2-1.dmg", true},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57-linux-x86_64.tar.gz", true},
        {"https://updates.example.com:443/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com:/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com:8443/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg?x=1", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg?", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg#top", false},
        {"http://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"HTTPS://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/BRIMLOW-1.4.2-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.DMG", false},
        {"https://updates.example.com/brimlow/mac/Brimlow%2D1.4.2-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-.4-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg.zip", false},
        {"https://updates.example.com/brimlow/mac/testing/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/../mac/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57-linux-arm64.tar.gz", false},
        {"https://updates.example.com/brimlow/mac/Brimlow-1.4.2-57.tar.gz", false},
        {"https://user@updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://user:pass@updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://mirror.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://UPDATES.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"https://updates.example.com.evil.test/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"//updates.example.com/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"/brimlow/mac/Brimlow-1.4.2-57.dmg", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.value_or("(none)"));
        const std::optional<std::string_view> url =
            row.url ? std::optional<std::string_view>(*row.url) : std::nullopt;
        EXPECT_EQ(PrivateUpdates::isAllowedDownloadURL(url, host), row.allowed);
    }
    EXPECT_FALSE(PrivateUpdates::isAllowedDownloadURL("https:///brimlow/mac/Brimlow-1.4.2-57.dmg", ""));
}

TEST(PrivateUpdateFailure, EnglishTexts) {
    EXPECT_EQ(Failure::keychain(-25308).message(), "Private update Keychain access failed.");
    EXPECT_EQ(Failure(Case::syntax).message(),
              "Use --configure-private-updates <0600 JSON file> or --clear-private-updates.");
    EXPECT_EQ(Failure(Case::fileUnreadable).message(),
              "Cannot read a regular, non-symlink configuration file.");
    EXPECT_EQ(Failure(Case::filePermissions).message(),
              "Configuration file must be owned by this user with permissions 0600.");
    EXPECT_EQ(Failure(Case::inputTooLarge).message(), "Configuration file must contain 1\xe2\x80\x93"
                                                      "8192 bytes.");
    EXPECT_EQ(Failure(Case::invalidCredentials).message(),
              "Configuration must contain only valid username and password strings.");
    EXPECT_EQ(Failure(Case::keychainGroup).message(), "Private update Keychain group is unavailable.");
    EXPECT_EQ(Failure(Case::corrupt).message(), "Private update Keychain configuration is invalid.");
    EXPECT_EQ(Failure(Case::disallowedUpdate).message(),
              "Private update contains an unsupported URL or delta.");
}

TEST(PrivateUpdateFailure, EqualityComparesTheStatusOfKeychainFailuresOnly) {
    EXPECT_EQ(Failure::keychain(-25308), Failure::keychain(-25308));
    EXPECT_NE(Failure::keychain(-25308), Failure::keychain(-25291));
    EXPECT_NE(Failure::keychain(0), Failure(Case::corrupt));
    EXPECT_EQ(Failure(Case::corrupt), Failure(Case::corrupt));
}

} // namespace
} // namespace brimlow::testing
