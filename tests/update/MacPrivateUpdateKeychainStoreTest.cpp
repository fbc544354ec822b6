/*
 * Tests MacPrivateUpdateKeychainStore against an in-memory secret item store that counts each
 * operation and can be made to fail the next call of one. The store is built from that backend
 * plus an optional access group and bundle identifier; the tests drive baseQuery, load, save and
 * clear and then inspect the backend's call counts, items and labels. failureOf turns a thrown
 * MacPrivateUpdateFailure into an optional value so expectations can compare it with the failure a
 * case should give.
 */
#include "update/MacPrivateUpdateKeychainStore.h"

#include "platform/secrets/MemorySecretItemStore.h"
#include "update/MacPrivateUpdateFailure.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Case = MacPrivateUpdateFailure::Case;
using Failure = MacPrivateUpdateFailure;
using Operation = MemorySecretItemStore::Operation;

// Access group of the usable stores: ten uppercase letters or digits, a dot, then the bundle
// identifier.
const std::string group = "ABCDE12345.net.quillonworks.brimlow.mac";
const std::string bundle = "net.quillonworks.brimlow.mac";
// The one item a store with this group addresses, with a fixed service and account and the group
// as access group.
const SecretItemQuery itemQuery{"net.quillonworks.brimlow.mac.private-updates", "http-basic-v1", group};
const MacPrivateUpdateCredentials credentials{"tester", "s3cret"};

// Returns the MacPrivateUpdateFailure that call throws, or nullopt if it returns; any other
// exception escapes and fails the test.
template <typename Call> std::optional<Failure> failureOf(Call&& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(MacPrivateUpdateKeychainStore, AccessGroupMustBeTeamAndBundleIdentifier) {
    struct Row {
        std::optional<std::string> group;
        std::optional<std::string> bundle;
        bool usable;
    };
    // Accepted: ten uppercase letters or digits, a dot, then exactly the bundle identifier.
    // Refused: a missing group or bundle, a prefix of nine or eleven characters, lowercase, a
    // hyphen, no dot, a trailing suffix, another identifier, and even a group that does match a
    // shorter bundle identifier.
    const std::vector<Row> rows = {
        {group, bundle, true},
        {"0123456789.net.quillonworks.brimlow.mac", bundle, true},
        {std::nullopt, bundle, false},
        {group, std::nullopt, false},
        {"", bundle, false},
        {"ABCDE1234.net.quillonworks.brimlow.mac", bundle, false},
        {"ABCDE123456.net.quillonworks.brimlow.mac", bundle, false},
        {"abcde12345.net.quillonworks.brimlow.mac", bundle, false},
        {"ABCDE-1234.net.quillonworks.brimlow.mac", bundle, false},
        {"ABCDE12345net.quillonworks.brimlow.mac", bundle, false},
        {"ABCDE12345.net.quillonworks.brimlow.mac.extra", bundle, false},
        {"ABCDE12345.other.app.mac", bundle, false},
        {"ABCDE12345.net.quillonworks.brimlow", "net.quillonworks.brimlow", false},
        {".mac", "mac", false},
    };
    // One backend for all rows, so the final count covers every row.
    MemorySecretItemStore keychain;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group.value_or("(none)") + " / " + row.bundle.value_or("(none)"));
        // Construction never throws here; a bad group is reported by each call instead.
        MacPrivateUpdateKeychainStore store(keychain, row.group, row.bundle);
        if (row.usable) {
            EXPECT_EQ(store.baseQuery(), (SecretItemQuery{itemQuery.service, itemQuery.account, *row.group}));
        } else {
            EXPECT_EQ(failureOf([&] { store.baseQuery(); }), Failure(Case::keychainGroup));
            EXPECT_EQ(failureOf([&] { store.load(); }), Failure(Case::keychainGroup));
            EXPECT_EQ(failureOf([&] { store.save(credentials); }), Failure(Case::keychainGroup));
            EXPECT_EQ(failureOf([&] { store.clear(); }), Failure(Case::keychainGroup));
        }
    }
    // Nothing reached the secret store.
    EXPECT_EQ(keychain.calls(Operation::copy) + keychain.calls(Operation::update) +
                  keychain.calls(Operation::add) + keychain.calls(Operation::remove),
              0);
}

TEST(MacPrivateUpdateKeychainStore, SaveAddsThenUpdatesInPlace) {
    MemorySecretItemStore keychain;
    MacPrivateUpdateKeychainStore store(keychain, group, bundle);
    // Nothing stored loads as nullopt, not as a failure.
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(credentials);
    EXPECT_EQ(keychain.calls(Operation::add), 1);
    EXPECT_EQ(store.load(), credentials);
    store.save({"tester", "n3w"});
    // The second save changed the existing item instead of adding one.
    EXPECT_EQ(keychain.calls(Operation::add), 1);
    EXPECT_EQ(keychain.itemCount(), 1u);
    EXPECT_EQ(store.load(), (MacPrivateUpdateCredentials{"tester", "n3w"}));
    EXPECT_EQ(keychain.item(itemQuery)->label, "Brimlow private update credentials");
}

TEST(MacPrivateUpdateKeychainStore, ClearIsQuietWhenNothingIsStored) {
    MemorySecretItemStore keychain;
    MacPrivateUpdateKeychainStore store(keychain, group, bundle);
    // Clearing an empty store succeeds.
    EXPECT_NO_THROW(store.clear());
    store.save(credentials);
    store.clear();
    EXPECT_EQ(keychain.itemCount(), 0u);
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST(MacPrivateUpdateKeychainStore, StoreFailuresCarryTheirStatus) {
    MemorySecretItemStore keychain;
    MacPrivateUpdateKeychainStore store(keychain, group, bundle);
    // failNext makes only the next call of that operation return the given status; each expected
    // failure carries that status's number.
    keychain.failNext(Operation::copy, SecretStatus::interactionNotAllowed);
    EXPECT_EQ(failureOf([&] { store.load(); }), Failure::keychain(-25308));
    keychain.failNext(Operation::update, SecretStatus::notAvailable);
    EXPECT_EQ(failureOf([&] { store.save(credentials); }), Failure::keychain(-25291));
    // A failing update ends the save without any add.
    EXPECT_EQ(keychain.calls(Operation::add), 0);
    keychain.failNext(Operation::add, SecretStatus::duplicateItem);
    // With nothing stored, save does reach add, and add's status is what is reported.
    EXPECT_EQ(failureOf([&] { store.save(credentials); }), Failure::keychain(-25299));
    keychain.failNext(Operation::remove, SecretStatus::internalComponent);
    EXPECT_EQ(failureOf([&] { store.clear(); }), Failure::keychain(-2070));
}

TEST(MacPrivateUpdateKeychainStore, AnythingButValidCredentialsIsCorrupt) {
    // Empty data, text that is not JSON, a missing password, a colon in the user name and an extra
    // member all load as corrupt.
    for (const std::string data :
         {"", "not json", R"({"username":"tester"})", R"({"username":"a:b","password":"p"})",
          R"({"username":"tester","password":"p","x":1})"}) {
        SCOPED_TRACE(data);
        MemorySecretItemStore keychain;
        // put writes the item directly, past the store's own checks.
        keychain.put(itemQuery, {"label", data});
        MacPrivateUpdateKeychainStore store(keychain, group, bundle);
        EXPECT_EQ(failureOf([&] { store.load(); }), Failure(Case::corrupt));
        // Clearing removes a corrupt item.
        store.clear();
        EXPECT_EQ(store.load(), std::nullopt);
    }
}

} // namespace
} // namespace brimlow::testing
