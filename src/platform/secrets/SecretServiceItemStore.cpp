#include "platform/secrets/SecretServiceItemStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace brimlow {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Marks the errors of prompts that we refused.
GQuark promptRefusedQuark() {
    return g_quark_from_static_string("brimlow-secret-prompt-refused");
}

GError* newPromptRefusedError() {
    return g_error_new_literal(promptRefusedQuark(), 1, "the secret service wanted to ask the user");
}

// A connection to the Secret Service that refuses every prompt. The service asks for a prompt when an
// operation needs the user (typically a password to unlock a collection); refusing it leaves the
// prompt unshown and fails the operation, which is reported as interactionNotAllowed.
struct NoPromptService {
    SecretService parent;
};
struct NoPromptServiceClass {
    SecretServiceClass parentClass;
};

G_DEFINE_TYPE(NoPromptService, brimlow_no_prompt_service, SECRET_TYPE_SERVICE)

GVariant* refusePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*,
                           GError** error) {
    g_propagate_error(error, newPromptRefusedError());
    return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer userData) {
    GTask* task = g_task_new(self, cancellable, callback, userData);
    g_task_return_error(task, newPromptRefusedError());
    g_object_unref(task);
}

GVariant* refusePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void brimlow_no_prompt_service_class_init(NoPromptServiceClass* serviceClass) {
    serviceClass->parentClass.prompt_sync = refusePromptSync;
    serviceClass->parentClass.prompt_async = refusePromptAsync;
    serviceClass->parentClass.prompt_finish = refusePromptFinish;
}

void brimlow_no_prompt_service_init(NoPromptService*) {}

// Generic-password items; the attribute names follow the item's fields. The access group is kept as
// an ordinary attribute so that it takes part in every match.
const SecretSchema* itemSchema() {
    static const SecretSchema* const schema =
        secret_schema_new("net.quillonworks.brimlow.GenericPassword", SECRET_SCHEMA_NONE, "service",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                          "access-group", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// The table borrows the query's strings, so it must not outlive the query.
Attributes attributesOf(const SecretItemQuery& query) {
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                        const_cast<char*>(query.account.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("access-group"),
                        const_cast<char*>(query.accessGroup.c_str()));
    return attributes;
}

SecretStatus statusOf(const GError* error) {
    if (error->domain == promptRefusedQuark() ||
        g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return SecretStatus::interactionNotAllowed;
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
        return SecretStatus::notFound;
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) || error->domain == G_IO_ERROR) {
        return SecretStatus::notAvailable;
    }
    return SecretStatus::internalComponent;
}

// One call's connection to the service and the items that match a query.
class Session {
public:
    // Opens the connection and looks the query up; status() tells whether that worked.
    explicit Session(const SecretItemQuery& query) {
        GError* error = nullptr;
        service_.reset(SECRET_SERVICE(secret_service_open_sync(brimlow_no_prompt_service_get_type(), nullptr,
                                                               SECRET_SERVICE_NONE, nullptr, &error)));
        if (!service_) {
            g_clear_error(&error);
            status_ = SecretStatus::notAvailable;
            return;
        }
        // Locked items are found too, so that they are reported instead of looking absent; nothing
        // is unlocked, and secrets are loaded only for the item that is read.
        Attributes attributes = attributesOf(query);
        items_.reset(secret_service_search_sync(service_.get(), itemSchema(), attributes.get(),
                                                SECRET_SEARCH_ALL, nullptr, &error));
        if (error) {
            status_ = fail(error);
        }
    }

    SecretStatus status() const { return status_; }
    SecretService* service() const { return service_.get(); }
    bool found() const { return items_ != nullptr; }

    SecretItem* firstUnlockedItem() const {
        for (GList* entry = items_.get(); entry; entry = entry->next) {
            auto* item = static_cast<SecretItem*>(entry->data);
            if (!secret_item_get_locked(item)) {
                return item;
            }
        }
        return nullptr;
    }

    // Whether every matching item may be changed: the lookup's failure, notFound without items, or
    // interactionNotAllowed when any of them is locked.
    SecretStatus changeableStatus() const {
        if (status_ != SecretStatus::success) {
            return status_;
        }
        if (!found()) {
            return SecretStatus::notFound;
        }
        for (GList* entry = items_.get(); entry; entry = entry->next) {
            if (secret_item_get_locked(static_cast<SecretItem*>(entry->data))) {
                return SecretStatus::interactionNotAllowed;
            }
        }
        return SecretStatus::success;
    }

    GList* items() const { return items_.get(); }

    static SecretStatus fail(GError* error) { return statusOf(ErrorPtr(error).get()); }

private:
    ObjectPtr<SecretService> service_;
    ItemList items_;
    SecretStatus status_ = SecretStatus::success;
};

ValuePtr valueOf(const std::string& data) {
    return ValuePtr(
        secret_value_new(data.data(), static_cast<gssize>(data.size()), "application/octet-stream"));
}

} // namespace

SecretServiceItemStore& SecretServiceItemStore::shared() {
    static SecretServiceItemStore store;
    return store;
}

SecretItemRead SecretServiceItemStore::copyItem(const SecretItemQuery& query) {
    Session session(query);
    if (session.status() != SecretStatus::success) {
        return {session.status(), {}};
    }
    if (!session.found()) {
        return {SecretStatus::notFound, {}};
    }
    SecretItem* item = session.firstUnlockedItem();
    if (!item) {
        return {SecretStatus::interactionNotAllowed, {}};
    }
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
        return {Session::fail(error), {}};
    }
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        return {SecretStatus::interactionNotAllowed, {}};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {SecretStatus::success, std::string(bytes, length)};
}

SecretStatus SecretServiceItemStore::addItem(const SecretItemQuery& query, const std::string& label,
                                             const std::string& data) {
    Session session(query);
    if (session.status() != SecretStatus::success) {
        return session.status();
    }
    if (session.found()) {
        return SecretStatus::duplicateItem;
    }
    GError* error = nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        session.service(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) {
        return Session::fail(error);
    }
    // Making a default collection would ask the user for its password, so there is none to use.
    if (!collection) {
        return SecretStatus::notAvailable;
    }
    if (secret_collection_get_locked(collection.get())) {
        return SecretStatus::interactionNotAllowed;
    }
    Attributes attributes = attributesOf(query);
    ValuePtr value = valueOf(data);
    ObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), itemSchema(), attributes.get(),
                                                          label.c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                          nullptr, &error));
    return created ? SecretStatus::success : Session::fail(error);
}

SecretStatus SecretServiceItemStore::updateItem(const SecretItemQuery& query, const std::string& data) {
    Session session(query);
    if (const SecretStatus status = session.changeableStatus(); status != SecretStatus::success) {
        return status;
    }
    ValuePtr value = valueOf(data);
    for (GList* entry = session.items(); entry; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_set_secret_sync(static_cast<SecretItem*>(entry->data), value.get(), nullptr,
                                         &error)) {
            return Session::fail(error);
        }
    }
    return SecretStatus::success;
}

SecretStatus SecretServiceItemStore::deleteItem(const SecretItemQuery& query) {
    Session session(query);
    if (const SecretStatus status = session.changeableStatus(); status != SecretStatus::success) {
        return status;
    }
    for (GList* entry = session.items(); entry; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &error)) {
            return Session::fail(error);
        }
    }
    return SecretStatus::success;
}

} // namespace brimlow
