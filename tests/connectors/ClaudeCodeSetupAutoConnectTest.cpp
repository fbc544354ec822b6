/*
 * Checks the auto-connect value: how its first value is derived from the accounts found, which
 * accounts it then offers for connecting, and how it round-trips through its stored JSON form.
 */
#include "connectors/ClaudeCodeSetupAutoConnect.h"

#include <gtest/gtest.h>

namespace brimlow::ClaudeCodeSetup {
namespace {

// Fixes the third member to false, so each case below varies only the path and the state.
Account account(const std::string& path, State state) {
    return Account{path, state, false};
}

TEST(ClaudeCodeSetupAutoConnectTest, FirstValueFromTheAccounts) {
    // No accounts give auto-connect off with nothing declined.
    EXPECT_EQ(AutoConnect::fromAccounts({}), (AutoConnect{false, {}}));
    // A registered account turns auto-connect on, and the not-registered one beside it is declined
    // rather than offered.
    EXPECT_EQ(AutoConnect::fromAccounts(
                  {account("/h/.claude", State::registered), account("/h/.claude-b", State::notRegistered)}),
              (AutoConnect{true, {"/h/.claude-b"}}));
    // An account needing repair turns auto-connect on without declining it.
    EXPECT_EQ(AutoConnect::fromAccounts({account("/h/.claude", State::needsRepair)}),
              (AutoConnect{true, {}}));
    // An old helper turns auto-connect off, even with a not-registered account beside it.
    EXPECT_EQ(AutoConnect::fromAccounts(
                  {account("/h/.claude", State::oldHelper), account("/h/.claude-b", State::notRegistered)}),
              (AutoConnect{false, {}}));
}

TEST(ClaudeCodeSetupAutoConnectTest, Candidates) {
    const std::vector<Account> accounts = {
        account("/h/a", State::notRegistered), account("/h/b", State::registered),
        account("/h/c", State::needsRepair),   account("/h/d", State::oldHelper),
        account("/h/e", State::notRegistered), account("/h/f", State::notRegistered),
    };
    // Switched off, auto-connect offers nothing, whatever the states.
    EXPECT_TRUE(autoConnectCandidates(accounts, {}, AutoConnect{false, {}}).empty());
    // Of the six accounts only a and c come back: b is registered, d is an old helper, e is
    // declined in the value and f is excluded by the second argument.
    EXPECT_EQ(autoConnectCandidates(accounts, {"/h/f"}, AutoConnect{true, {"/h/e"}}),
              (std::vector<Account>{accounts[0], accounts[2]}));
}

TEST(ClaudeCodeSetupAutoConnectTest, StoredForm) {
    const AutoConnect value{true, {"/h/b", "/h/a"}};
    const nlohmann::json json = value.toJson();
    EXPECT_EQ(json["enabled"], true);
    EXPECT_EQ(json["declined"].size(), 2u);
    EXPECT_EQ(AutoConnect::fromJson(json), value);
    // Unknown members are ignored.
    EXPECT_EQ(AutoConnect::fromJson(R"({"enabled": false, "declined": [], "extra": 1})"_json),
              (AutoConnect{false, {}}));
    // Each text lacks a member, has a member of the wrong type or is not an object, and each must
    // give nullopt rather than a default value.
    for (const char* text :
         {R"({"enabled": true})", R"({"declined": []})", R"({"enabled": 1, "declined": []})",
          R"({"enabled": true, "declined": [1]})", "[]"}) {
        EXPECT_EQ(AutoConnect::fromJson(nlohmann::json::parse(text)), std::nullopt) << text;
    }
}

} // namespace
} // namespace brimlow::ClaudeCodeSetup
