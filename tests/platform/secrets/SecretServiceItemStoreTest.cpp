// The Secret Service store against a real GNOME Keyring. Run only through with-secret-service.sh, which
// starts a throwaway keyring on a private session bus; CTest does that.

#include "platform/secrets/SecretServiceItemStore.h"

#include "platform/secrets/SecretItemStoreContract.h"

#include <libsecret/secret.h>

#include <map>

namespace brimlow::testing {
namespace {

// Maker for the contract suite: each contract test gets its own SecretServiceItemStore on the bus
// the wrapper script provides.
struct MakeSecretServiceStore {
    static std::unique_ptr<SecretItemStore> make() { return std::make_unique<SecretServiceItemStore>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(SecretService, SecretItemStoreContract, MakeSecretServiceStore);

// Direct access to the keyring, to look at what the store wrote and to lock the collection.
class Keyring {
public:
    // With SECRET_SERVICE_NONE the proxy neither opens a session nor loads collections; each
    // method below asks for what it needs.
    Keyring() {
        GError* error = nullptr;
        service_ = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        check(error);
    }
    // Drops the reference that secret_service_get_sync handed over.
    ~Keyring() { g_object_unref(service_); }

    struct Found {
        std::string label;
        std::map<std::string, std::string> attributes;
        bool locked = false;
    };

    // Searches only on the service and account attributes, with no schema, so it also finds items
    // stored under a different access group. SECRET_SEARCH_ALL returns every match rather than the
    // first. Without SECRET_SEARCH_UNLOCK nothing gets unlocked, so a locked item comes back with
    // locked set.
    std::vector<Found> itemsOf(const SecretItemQuery& query) {
        // The table has no destroy functions and only borrows the query's strings, which outlive
        // it because it is unreffed right after the search.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"),
                            const_cast<char*>(query.service.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("account"),
                            const_cast<char*>(query.account.c_str()));
        GError* error = nullptr;
        GList* items =
            secret_service_search_sync(service_, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
        g_hash_table_unref(attributes);
        check(error);
        std::vector<Found> found;
        for (GList* entry = items; entry; entry = entry->next) {
            auto* item = static_cast<SecretItem*>(entry->data);
            Found one;
            // The label comes back as a copy that must be freed; a null label becomes an empty
            // string.
            gchar* label = secret_item_get_label(item);
            one.label = label ? label : "";
            g_free(label);
            // The caller owns this table, so it is unreffed once its pairs are copied into the
            // map.
            GHashTable* itemAttributes = secret_item_get_attributes(item);
            GHashTableIter iter;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&iter, itemAttributes);
            while (g_hash_table_iter_next(&iter, &key, &value)) {
                one.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
            }
            g_hash_table_unref(itemAttributes);
            one.locked = secret_item_get_locked(item);
            found.push_back(one);
        }
        // Frees the list and drops the reference held on each item.
        g_list_free_full(items, g_object_unref);
        return found;
    }

    // Locking needs no prompt, unlike unlocking.
    void lockDefaultCollection() {
        GError* error = nullptr;
        // Looks up the collection behind the default alias. If no collection exists the result is
        // null, and ASSERT_NE ends the method.
        SecretCollection* collection = secret_collection_for_alias_sync(
            service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        check(error);
        ASSERT_NE(collection, nullptr);
        GList* objects = g_list_append(nullptr, collection);
        // Returns how many of the listed objects were locked, so 1 means the one collection.
        gint locked = secret_service_lock_sync(service_, objects, nullptr, nullptr, &error);
        g_list_free(objects);
        check(error);
        EXPECT_EQ(locked, 1);
        EXPECT_TRUE(secret_collection_get_locked(collection));
        g_object_unref(collection);
    }

    bool hasDefaultCollection() {
        GError* error = nullptr;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        check(error);
        if (collection) {
            g_object_unref(collection);
        }
        return collection != nullptr;
    }

private:
    static void check(GError* error) {
        if (error) {
            std::string message = error->message;
            g_error_free(error);
            FAIL() << message;
        }
    }

    SecretService* service_ = nullptr;
};

class SecretServiceItemStoreTest : public ::testing::Test {
protected:
    SecretServiceItemStore store;
};

TEST_F(SecretServiceItemStoreTest, AddedItemCarriesItsLabelAndTheAccessGroupAsAttribute) {
    const SecretItemQuery query = uniqueQuery();
    // The label is not ASCII, so the check below also covers its UTF-8 round trip. The update
    // writes 32 bytes starting from 9 over the 32 bytes starting from 7.
    ASSERT_EQ(store.addItem(query, "Brimlow 동기화 키", bytesOfLength(32, 7)), SecretStatus::success);
    ASSERT_EQ(store.updateItem(query, bytesOfLength(32, 9)), SecretStatus::success);

    // A temporary Keyring reads the item back straight from the service.
    auto items = Keyring().itemsOf(query);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Brimlow 동기화 키"); // an update changes the data only
    // The access group appears as an item attribute, alongside the service and account attributes
    // that itemsOf searched on.
    EXPECT_EQ(items[0].attributes["access-group"], query.accessGroup);
    EXPECT_EQ(items[0].attributes["xdg:schema"], "net.quillonworks.brimlow.GenericPassword");
    EXPECT_FALSE(items[0].locked);
}

TEST_F(SecretServiceItemStoreTest, DeleteRemovesTheItemFromTheKeyring) {
    const SecretItemQuery query = uniqueQuery();
    ASSERT_EQ(store.addItem(query, "label", "data"), SecretStatus::success);
    ASSERT_EQ(store.deleteItem(query), SecretStatus::success);
    EXPECT_TRUE(Keyring().itemsOf(query).empty());
}

// Runs in its own keyring (see CMakeLists.txt): the collection stays locked afterwards.
TEST_F(SecretServiceItemStoreTest, LockedCollectionGivesErrorsWithoutPrompting) {
    // Two items in one test: "stored" exists before the lock, and "fresh" never does.
    const SecretItemQuery stored = uniqueQuery("stored");
    const SecretItemQuery fresh = uniqueQuery("fresh");
    ASSERT_EQ(store.addItem(stored, "label", "secret"), SecretStatus::success);
    Keyring keyring;
    keyring.lockDefaultCollection();
    // at(0) throws if the search found nothing, so the test stops before using a missing item.
    ASSERT_TRUE(keyring.itemsOf(stored).at(0).locked);

    SecretItemRead read = store.copyItem(stored);
    EXPECT_EQ(read.status, SecretStatus::interactionNotAllowed);
    EXPECT_TRUE(read.data.empty());
    EXPECT_EQ(store.updateItem(stored, "other"), SecretStatus::interactionNotAllowed);
    EXPECT_EQ(store.deleteItem(stored), SecretStatus::interactionNotAllowed);
    EXPECT_EQ(store.addItem(fresh, "label", "secret"), SecretStatus::interactionNotAllowed);
    // Adding an item that already exists must report duplicateItem even while the collection is
    // locked, rather than interactionNotAllowed.
    EXPECT_EQ(store.addItem(stored, "label", "other"), SecretStatus::duplicateItem);

    // None of the refused calls may have added or removed anything.
    EXPECT_EQ(keyring.itemsOf(stored).size(), 1u);
    EXPECT_TRUE(keyring.itemsOf(fresh).empty());
}

// Runs against a keyring without any collection (see CMakeLists.txt): making one would need a
// password from the user, so adding fails and nothing is kept anywhere.
TEST_F(SecretServiceItemStoreTest, NoDefaultCollectionMeansNotAvailable) {
    Keyring keyring;
    ASSERT_FALSE(keyring.hasDefaultCollection());
    const SecretItemQuery query = uniqueQuery();
    EXPECT_EQ(store.addItem(query, "label", "secret"), SecretStatus::notAvailable);
    // With no collection, a read reports notFound rather than notAvailable.
    EXPECT_EQ(store.copyItem(query).status, SecretStatus::notFound);
    EXPECT_TRUE(keyring.itemsOf(query).empty());
}

} // namespace
} // namespace brimlow::testing
