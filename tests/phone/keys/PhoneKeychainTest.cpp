/*
 * Table-driven checks of PhoneKeychain over an in-memory secret store with scripted faults. Each
 * Case seeds the store under PhoneKeychain::baseQuery, queues its faults, runs one keychain call
 * through a uniform adapter, and then compares both the key or thrown status and the item left
 * behind. Further tests pin the item's address, how Error compares and words its message, and that
 * the link key's item stays apart from SharedKey's item in the same store.
 */
#include "phone/keys/PhoneKeychain.h"

#include "phone/keys/KeyTestSupport.h"
#include "phone/keys/SharedKey.h"
#include "platform/secrets/KeychainAccessGroup.h"
#include "platform/secrets/MemorySecretItemStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace brimlow::testing {
namespace {

using Operation = MemorySecretItemStore::Operation;

// Built from a raw code, so it matches none of the named statuses that the cases single out.
const SecretStatus otherStatus = static_cast<SecretStatus>(-34018);

// One row: an optional stored item, scripted store faults, one call, and what must come out of it.
struct Case {
    const char* what;
    // Put into the store before the keychain is built; none means an empty store.
    std::optional<MemorySecretItemStore::Item> stored;
    // Queued in order with failNext, each fault hits the next call of its operation on the store.
    std::vector<std::pair<Operation, SecretStatus>> faults;
    std::function<std::optional<SymmetricKey>(PhoneKeychain&)> call;
    // The key the call gives, no key, or the status of the error it throws.
    std::variant<std::optional<SymmetricKey>, SecretStatus> outcome;
    // The item afterwards: none when it must be gone.
    std::optional<MemorySecretItemStore::Item> after;
};

// Every adapter has the signature of Case::call, so one table can hold all four operations.
std::optional<SymmetricKey> load(PhoneKeychain& keychain) {
    return keychain.load();
}
// save returns the key the item ends up holding, wrapped so that an existing key that wins can be
// compared like a load result.
std::function<std::optional<SymmetricKey>(PhoneKeychain&)> save(SymmetricKey key) {
    return [key](PhoneKeychain& keychain) { return std::optional(keychain.save(key)); };
}
// replace and deleteKey return nothing, so their adapters yield an empty optional, which the table
// matches with noKey.
std::function<std::optional<SymmetricKey>(PhoneKeychain&)> replace(SymmetricKey key) {
    return [key](PhoneKeychain& keychain) {
        keychain.replace(key);
        return std::optional<SymmetricKey>();
    };
}
std::optional<SymmetricKey> deleteKey(PhoneKeychain& keychain) {
    keychain.deleteKey();
    return std::nullopt;
}

MemorySecretItemStore::Item item(const std::string& label, const SymmetricKey& key) {
    return {label, bytesOf(key)};
}

// The label expected on items the keychain adds itself; seeded items with other labels show which
// calls keep a label.
const std::string label = "Brimlow 폰 연결 키";
const std::optional<SymmetricKey> noKey;

TEST(PhoneKeychain, ItemIsAddressedByServiceAccountAndTheBuildsAccessGroup) {
    SecretItemQuery query = PhoneKeychain::baseQuery();
    EXPECT_EQ(query.service, "net.quillonworks.brimlow.sync");
    EXPECT_EQ(query.account, "phone-key-v1");
    EXPECT_EQ(query.accessGroup, keychainAccessGroup);
}

TEST(PhoneKeychain, OperationsByStoreStatus) {
    const SymmetricKey stored = keyFrom(10);
    const SymmetricKey fresh = keyFrom(20);
    // Sixteen bytes is not a key's length: load reports no key, and save overwrites only the data,
    // keeping the old label.
    const MemorySecretItemStore::Item shortItem{"old label", std::string(16, 'x')};
    const std::vector<Case> cases = {
        // load
        {"load, no item", std::nullopt, {}, load, noKey, std::nullopt},
        {"load, a key",
         item("other Mac", stored),
         {},
         load,
         std::optional(stored),
         item("other Mac", stored)},
        {"load, 16 bytes", shortItem, {}, load, noKey, shortItem},
        {"load, store fails",
         item(label, stored),
         {{Operation::copy, otherStatus}},
         load,
         otherStatus,
         item(label, stored)},
        {"load, locked",
         item(label, stored),
         {{Operation::copy, SecretStatus::interactionNotAllowed}},
         load,
         SecretStatus::interactionNotAllowed,
         item(label, stored)},
        // save
        {"save, no item", std::nullopt, {}, save(fresh), std::optional(fresh), item(label, fresh)},
        {"save, another Mac's key wins",
         item("other Mac", stored),
         {},
         save(fresh),
         std::optional(stored),
         item("other Mac", stored)},
        {"save, 16 bytes are overwritten",
         shortItem,
         {},
         save(fresh),
         std::optional(fresh),
         MemorySecretItemStore::Item{"old label", bytesOf(fresh)}},
        {"save, add succeeds but the re-read finds nothing",
         std::nullopt,
         {{Operation::copy, SecretStatus::notFound}},
         save(fresh),
         std::optional(fresh),
         item(label, fresh)},
        {"save, add fails",
         std::nullopt,
         {{Operation::add, otherStatus}},
         save(fresh),
         otherStatus,
         std::nullopt},
        {"save, re-read after a duplicate fails",
         item(label, stored),
         {{Operation::copy, SecretStatus::interactionNotAllowed}},
         save(fresh),
         SecretStatus::interactionNotAllowed,
         item(label, stored)},
        {"save, overwriting 16 bytes fails",
         shortItem,
         {{Operation::update, otherStatus}},
         save(fresh),
         otherStatus,
         shortItem},
        // replace
        {"replace, no item adds it with its label",
         std::nullopt,
         {},
         replace(fresh),
         noKey,
         item(label, fresh)},
        {"replace changes only the data",
         item("old label", stored),
         {},
         replace(fresh),
         noKey,
         item("old label", fresh)},
        {"replace, update fails",
         item(label, stored),
         {{Operation::update, otherStatus}},
         replace(fresh),
         otherStatus,
         item(label, stored)},
        {"replace, no item and the add fails",
         std::nullopt,
         {{Operation::add, SecretStatus::notAvailable}},
         replace(fresh),
         SecretStatus::notAvailable,
         std::nullopt},
        // delete
        {"delete, no item", std::nullopt, {}, deleteKey, noKey, std::nullopt},
        {"delete removes the item", item(label, stored), {}, deleteKey, noKey, std::nullopt},
        {"delete, store fails",
         item(label, stored),
         {{Operation::remove, otherStatus}},
         deleteKey,
         otherStatus,
         item(label, stored)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh store for each case, so neither faults nor items carry over.
        MemorySecretItemStore store;
        if (test.stored) {
            store.put(PhoneKeychain::baseQuery(), *test.stored);
        }
        for (const auto& [operation, status] : test.faults) {
            store.failNext(operation, status);
        }
        PhoneKeychain keychain(store);
        // The type the variant holds picks the check: a key or no key is compared with the call's
        // result, while a status must arrive as a thrown Error.
        if (const auto* expectedKey = std::get_if<std::optional<SymmetricKey>>(&test.outcome)) {
            EXPECT_EQ(test.call(keychain), *expectedKey);
        } else {
            try {
                test.call(keychain);
                ADD_FAILURE() << "no error";
            } catch (const PhoneKeychain::Error& error) {
                // statusCode turns the enumerator into the numeric code Error carries; every
                // thrown error here must also be of the status kind.
                EXPECT_EQ(error.status(), statusCode(std::get<SecretStatus>(test.outcome)));
                EXPECT_EQ(error.failure(), PhoneKeychain::Failure::status);
            }
        }
        auto after = store.item(PhoneKeychain::baseQuery());
        // ASSERT ends the whole test on a mismatch, because comparing label and data needs both
        // items to exist.
        ASSERT_EQ(after.has_value(), test.after.has_value());
        if (after) {
            EXPECT_EQ(after->label, test.after->label);
            EXPECT_EQ(after->data, test.after->data);
        }
    }
}

// Errors compare by their status code, and what() puts that code into a fixed message.
TEST(PhoneKeychain, FailuresAreEqualWhenTheirStatusesAre) {
    EXPECT_EQ(PhoneKeychain::Error(-25308), PhoneKeychain::Error(-25308));
    EXPECT_FALSE(PhoneKeychain::Error(-25308) == PhoneKeychain::Error(-34018));
    EXPECT_STREQ(PhoneKeychain::Error(-34018).what(), "키체인 오류 -34018");
}

// SharedKey creates its key in the same store first. The keychain must still see no key, and its
// save, replace and delete must leave SharedKey's key as it was.
TEST(PhoneKeychain, LinkKeyAndIphoneKeyNeverTouchEachOther) {
    MemorySecretItemStore store;
    PhoneKeychain keychain(store);
    SymmetricKey iphone = SharedKey::loadOrCreate(store);
    EXPECT_FALSE(keychain.load());

    EXPECT_EQ(keychain.save(keyFrom(30)), keyFrom(30));
    keychain.replace(keyFrom(31));
    keychain.deleteKey();
    EXPECT_FALSE(keychain.load());
    EXPECT_EQ(SharedKey::load(store), iphone);
}

} // namespace
} // namespace brimlow::testing
