#include "update/PrivateUpdateSecretStore.h"

#include "platform/secrets/MemorySecretItemStore.h"
#include "update/PrivateUpdateFailure.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Case = PrivateUpdateFailure::Case;
using Failure = PrivateUpdateFailure;
using Operation = MemorySecretItemStore::Operation;

const std::string group = "ABCDE12345.net.quillonworks.brimlow.mac";
const std::string bundle = "net.quillonworks.brimlow.mac";
const SecretItemQuery itemQuery{"net.quillonworks.brimlow.mac.private-updates", "http-basic-v1", group};
const PrivateUpdateCredentials credentials{"tester", "s3cret"};

template <typename Call> std::optional<Failure> failureOf(Call&& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(PrivateUpdateSecretStore, AccessGroupMustBeTeamAndBundleIdentifier) {
    struct Row {
        std::optional<std::string> group;
        std::optional<std::string> bundle;
        bool usable;
    };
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
    MemorySecretItemStore keychain;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group.value_or("(none)") + " / " + row.bundle.value_or("(none)"));
        PrivateUpdateSecretStore store(keychain, row.group, row.bundle);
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

TEST(PrivateUpdateSecretStore, SaveAddsThenUpdatesInPlace) {
    MemorySecretItemStore keychain;
    PrivateUpdateSecretStore store(keychain, group, bundle);
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(credentials);
    EXPECT_EQ(keychain.calls(Operation::add), 1);
    EXPECT_EQ(store.load(), credentials);
    store.save({"tester", "n3w"});
    EXPECT_EQ(keychain.calls(Operation::add), 1);
    EXPECT_EQ(keychain.itemCount(), 1u);
    EXPECT_EQ(store.load(), (PrivateUpdateCredentials{"tester", "n3w"}));
    EXPECT_EQ(keychain.item(itemQuery)->label, "Brimlow private update credentials");
}

TEST(PrivateUpdateSecretStore, ClearIsQuietWhenNothingIsStored) {
    MemorySecretItemStore keychain;
    PrivateUpdateSecretStore store(keychain, group, bundle);
    EXPECT_NO_THROW(store.clear());
    store.save(credentials);
    store.clear();
    EXPECT_EQ(keychain.itemCount(), 0u);
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST(PrivateUpdateSecretStore, StoreFailuresCarryTheirStatus) {
    MemorySecretItemStore keychain;
    PrivateUpdateSecretStore store(keychain, group, bundle);
    keychain.failNext(Operation::copy, SecretStatus::interactionNotAllowed);
    EXPECT_EQ(failureOf([&] { store.load(); }), Failure::keychain(-25308));
    keychain.failNext(Operation::update, SecretStatus::notAvailable);
    EXPECT_EQ(failureOf([&] { store.save(credentials); }), Failure::keychain(-25291));
    EXPECT_EQ(keychain.calls(Operation::add), 0);
    keychain.failNext(Operation::add, SecretStatus::duplicateItem);
    EXPECT_EQ(failureOf([&] { store.save(credentials); }), Failure::keychain(-25299));
    keychain.failNext(Operation::remove, SecretStatus::internalComponent);
    EXPECT_EQ(failureOf([&] { store.clear(); }), Failure::keychain(-2070));
}

TEST(PrivateUpdateSecretStore, AnythingButValidCredentialsIsCorrupt) {
    for (const std::string data :
         {"", "not json", R"({"username":"tester"})", R"({"username":"a:b","password":"p"})",
          R"({"username":"tester","password":"p","x":1})"}) {
        SCOPED_TRACE(data);
        MemorySecretItemStore keychain;
        keychain.put(itemQuery, {"label", data});
        PrivateUpdateSecretStore store(keychain, group, bundle);
        EXPECT_EQ(failureOf([&] { store.load(); }), Failure(Case::corrupt));
        // Clearing removes a corrupt item.
        store.clear();
        EXPECT_EQ(store.load(), std::nullopt);
    }
}

} // namespace
} // namespace brimlow::testing
