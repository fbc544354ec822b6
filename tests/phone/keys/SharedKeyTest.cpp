/*
 * Checks SharedKey through a MemorySecretItemStore that counts calls and injects faults. The tests
 * cover creating the key once and reusing it, and a key stored first by another device winning
 * over a new one. They also check that items of the wrong length are replaced in place, that store
 * failures surface as SharedKey::Error with their status, and that load reads failures as no key
 * while loadChecked reports them.
 */
#include "phone/keys/SharedKey.h"

#include "phone/keys/KeyTestSupport.h"
#include "phone/keys/PhoneKeychain.h"
#include "platform/secrets/KeychainAccessGroup.h"
#include "platform/secrets/MemorySecretItemStore.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Operation = MemorySecretItemStore::Operation;

// putData and storedData write and read the one item at SharedKey::baseQuery, so each test states
// only the data it cares about.
class SharedKeyTest : public ::testing::Test {
protected:
    void putData(const std::string& data, const std::string& label = "Brimlow 동기화 키") {
        store.put(SharedKey::baseQuery(), {label, data});
    }
    std::optional<std::string> storedData() const {
        auto item = store.item(SharedKey::baseQuery());
        return item ? std::optional(item->data) : std::nullopt;
    }

    MemorySecretItemStore store;
};

TEST_F(SharedKeyTest, ItemIsAddressedByServiceAccountAndTheBuildsAccessGroup) {
    SecretItemQuery query = SharedKey::baseQuery();
    EXPECT_EQ(query.service, "net.quillonworks.brimlow.sync");
    // The account differs from the link key's phone-key-v1, which keeps the two keys in separate
    // items.
    EXPECT_EQ(query.account, "limits-key-v1");
    EXPECT_EQ(query.accessGroup, keychainAccessGroup);
    EXPECT_FALSE(query.accessGroup.empty());
}

TEST_F(SharedKeyTest, EmptyStoreCreatesTheKeyOnceAndThenReusesIt) {
    EXPECT_FALSE(SharedKey::load(store));

    SymmetricKey created = SharedKey::loadOrCreate(store);
    auto item = store.item(SharedKey::baseQuery());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data, bytesOf(created));
    EXPECT_EQ(item->label, "Brimlow 동기화 키");

    EXPECT_EQ(SharedKey::loadOrCreate(store), created);
    EXPECT_EQ(SharedKey::load(store), created);
    // Only one add in total: the second loadOrCreate found the key and created none.
    EXPECT_EQ(store.calls(Operation::add), 1);
}

TEST_F(SharedKeyTest, StoredKeyIsReturnedAndNothingIsAdded) {
    putData(bytesOf(keyFrom(1)));
    EXPECT_EQ(SharedKey::load(store), keyFrom(1));
    EXPECT_EQ(SharedKey::loadOrCreate(store), keyFrom(1));
    EXPECT_EQ(store.calls(Operation::add), 0);
}

TEST_F(SharedKeyTest, KeyStoredFirstByAnotherDeviceWinsOverTheNewOne) {
    // The other device's item arrives between the first read and the add.
    putData(bytesOf(keyFrom(2)));
    // The injected notFound makes the first read miss the item already there. The add then meets
    // that item, and the stored key must come back instead of a new one, with the item unchanged.
    store.failNext(Operation::copy, SecretStatus::notFound);

    EXPECT_EQ(SharedKey::loadOrCreate(store), keyFrom(2));
    EXPECT_EQ(storedData(), bytesOf(keyFrom(2)));
}

TEST_F(SharedKeyTest, AddThatSucceedsButCannotBeReadBackStillGivesTheNewKey) {
    // Both the first read and the read-back after the add miss, yet the key just added is returned
    // and is what the store holds.
    store.failNext(Operation::copy, SecretStatus::notFound);
    store.failNext(Operation::copy, SecretStatus::notFound);

    SymmetricKey created = SharedKey::loadOrCreate(store);
    EXPECT_EQ(storedData(), bytesOf(created));
}

TEST_F(SharedKeyTest, ItemThatIsNotAKeyIsReplacedSoThatOneKeyStays) {
    // Every length differs from a key's 32 bytes, 31 and 33 included. The loop reuses one store,
    // so putData overwrites the key made in the previous round.
    for (std::size_t length : {0u, 16u, 31u, 33u, 64u}) {
        SCOPED_TRACE(length);
        putData(std::string(length, 'x'), "old label");
        EXPECT_FALSE(SharedKey::load(store));
        EXPECT_FALSE(SharedKey::loadChecked(store));

        SymmetricKey created = SharedKey::loadOrCreate(store);
        EXPECT_EQ(storedData(), bytesOf(created));
        EXPECT_EQ(SharedKey::loadOrCreate(store), created);
        EXPECT_EQ(SharedKey::load(store), created);
        // The bad item is replaced in place, never joined by a second one.
        EXPECT_EQ(store.itemCount(), 1u);
    }
}

TEST_F(SharedKeyTest, StoreFailuresAreThrownWithTheirStatusAndNothingIsStored) {
    const SecretStatus otherStatus = static_cast<SecretStatus>(-34018);
    struct Case {
        const char* what;
        std::string stored; // empty: no item
        std::vector<std::pair<Operation, SecretStatus>> faults;
        SecretStatus thrown;
        // What the item holds afterwards: the old data, or a new key when the add went through.
        bool newKeyStored = false;
    };
    // Cases that leave newKeyStored out take false, so the item must keep exactly its old data or
    // stay absent.
    const std::vector<Case> cases = {
        {"add fails", "", {{Operation::add, otherStatus}}, otherStatus, false},
        {"add meets a locked collection",
         "",
         {{Operation::add, SecretStatus::interactionNotAllowed}},
         SecretStatus::interactionNotAllowed},
        {"first read fails",
         "",
         {{Operation::copy, SecretStatus::interactionNotAllowed}},
         SecretStatus::interactionNotAllowed},
        {"read back after the add fails",
         "",
         {{Operation::copy, SecretStatus::notFound}, {Operation::copy, SecretStatus::notAvailable}},
         SecretStatus::notAvailable,
         true},
        {"replacing an item that is not a key fails",
         "short",
         {{Operation::update, otherStatus}},
         otherStatus},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        MemorySecretItemStore failing;
        if (!test.stored.empty()) {
            failing.put(SharedKey::baseQuery(), {"label", test.stored});
        }
        for (const auto& [operation, status] : test.faults) {
            failing.failNext(operation, status);
        }
        try {
            SharedKey::loadOrCreate(failing);
            ADD_FAILURE() << "no error";
        } catch (const SharedKey::Error& error) {
            EXPECT_EQ(error.failure(), SharedKey::Failure::keychain);
            EXPECT_EQ(error.status(), statusCode(test.thrown));
        }
        // A new key's bytes cannot be predicted, so only its length is checked; an absent item
        // compares as the empty string, which stored also uses for no item.
        auto item = failing.item(SharedKey::baseQuery());
        if (test.newKeyStored) {
            ASSERT_TRUE(item);
            EXPECT_EQ(item->data.size(), SymmetricKey::size);
        } else {
            EXPECT_EQ(item ? item->data : "", test.stored);
        }
    }
}

TEST_F(SharedKeyTest, LoadReadsFailuresAsNoKeyWhileLoadCheckedReportsThem) {
    putData(bytesOf(keyFrom(3)));
    // One queued fault is used up by one read, so load consumes it and loadChecked needs a second
    // failNext.
    store.failNext(Operation::copy, SecretStatus::interactionNotAllowed);
    EXPECT_FALSE(SharedKey::load(store));

    store.failNext(Operation::copy, SecretStatus::interactionNotAllowed);
    try {
        SharedKey::loadChecked(store);
        ADD_FAILURE() << "no error";
    } catch (const SharedKey::Error& error) {
        EXPECT_EQ(error.status(), statusCode(SecretStatus::interactionNotAllowed));
        EXPECT_STREQ(error.what(), "키체인 오류 -25308");
    }
    // With no fault queued, the same item reads as the key again.
    EXPECT_EQ(SharedKey::loadChecked(store), keyFrom(3));

    MemorySecretItemStore empty;
    // An empty store is not an error for loadChecked: it simply gives no key.
    EXPECT_FALSE(SharedKey::loadChecked(empty));
}

TEST_F(SharedKeyTest, ItemsOfOtherGroupsOrOfTheLinkKeyAreNotTheIphoneKey) {
    SecretItemQuery otherGroup = SharedKey::baseQuery();
    // Same service and account but another group, which the store treats as a different item.
    otherGroup.accessGroup += ".other";
    store.put(otherGroup, {"label", bytesOf(keyFrom(4))});
    store.put(PhoneKeychain::baseQuery(), {"label", bytesOf(keyFrom(5))});

    EXPECT_FALSE(SharedKey::load(store));
    SymmetricKey created = SharedKey::loadOrCreate(store);
    EXPECT_NE(created, keyFrom(4));
    EXPECT_NE(created, keyFrom(5));
    // Creating the iPhone key leaves the link key's item untouched.
    EXPECT_EQ(store.item(PhoneKeychain::baseQuery())->data, bytesOf(keyFrom(5)));
}

} // namespace
} // namespace brimlow::testing
