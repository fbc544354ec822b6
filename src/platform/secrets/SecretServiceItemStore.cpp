#include "platform/secrets/SecretServiceItemStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <thread>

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
    // Looks the query up in the service (none: no service answered); status() tells whether that worked.
    Session(SecretService* service, const SecretItemQuery& query, GCancellable* cancellable)
        : service_(service), cancellable_(cancellable) {
        if (!service_) {
            status_ = SecretStatus::notAvailable;
            return;
        }
        // Locked items are found too, so that they are reported instead of looking absent; nothing
        // is unlocked, and secrets are loaded only for the item that is read.
        GError* error = nullptr;
        Attributes attributes = attributesOf(query);
        items_.reset(secret_service_search_sync(service_, itemSchema(), attributes.get(), SECRET_SEARCH_ALL,
                                                cancellable_, &error));
        if (error) {
            status_ = fail(error);
        }
    }

    SecretStatus status() const { return status_; }
    SecretService* service() const { return service_; }
    GCancellable* cancellable() const { return cancellable_; }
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
    SecretService* service_;
    GCancellable* cancellable_;
    ItemList items_;
    SecretStatus status_ = SecretStatus::success;
};

// Cancels the call's D-Bus requests when the call has not ended within its limit.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), watchdog_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  g_cancellable_cancel(cancellable_.get());
              }
          }) {}

    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        watchdog_.join();
    }

    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }

private:
    ObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watchdog_; // last, so that it starts once the rest exists
};

// The connection to the service; none when no service answers.
SecretService* openService(GCancellable* cancellable) {
    GError* error = nullptr;
    auto* service = SECRET_SERVICE(secret_service_open_sync(brimlow_no_prompt_service_get_type(), nullptr,
                                                            SECRET_SERVICE_NONE, cancellable, &error));
    g_clear_error(&error);
    if (service) {
        // The session bus going away ends the application through its own path, which saves its
        // state first; the bus library must not end the process on its own meanwhile.
        g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), FALSE);
    }
    return service;
}

SecretStatus callStatus(SecretStatus status) {
    return status;
}

SecretStatus callStatus(const SecretItemRead& read) {
    return read.status;
}

ValuePtr valueOf(const std::string& data) {
    return ValuePtr(
        secret_value_new(data.data(), static_cast<gssize>(data.size()), "application/octet-stream"));
}

} // namespace

SecretServiceItemStore::SecretServiceItemStore(std::chrono::milliseconds callLimit) : callLimit_(callLimit) {}

SecretServiceItemStore::~SecretServiceItemStore() {
    if (service_) {
        g_object_unref(service_);
    }
}

SecretServiceItemStore& SecretServiceItemStore::shared() {
    static SecretServiceItemStore store;
    return store;
}

template <typename Call> auto SecretServiceItemStore::withService(Call call) {
    std::lock_guard lock(mutex_);
    Deadline deadline(callLimit_);
    if (!service_) {
        service_ = openService(deadline.cancellable());
    }
    auto result = call(service_, deadline.cancellable());
    const SecretStatus status = callStatus(result);
    if (service_ && (status == SecretStatus::notAvailable || status == SecretStatus::internalComponent)) {
        g_object_unref(service_);
        service_ = nullptr;
    }
    return result;
}

SecretItemRead SecretServiceItemStore::copyItem(const SecretItemQuery& query) {
    return withService([&query](SecretService* service, GCancellable* cancellable) -> SecretItemRead {
        Session session(service, query, cancellable);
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
        if (!secret_item_load_secret_sync(item, session.cancellable(), &error)) {
            return {Session::fail(error), {}};
        }
        ValuePtr value(secret_item_get_secret(item));
        if (!value) {
            return {SecretStatus::interactionNotAllowed, {}};
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return {SecretStatus::success, std::string(bytes, length)};
    });
}

SecretStatus SecretServiceItemStore::addItem(const SecretItemQuery& query, const std::string& label,
                                             const std::string& data) {
    return withService([&](SecretService* service, GCancellable* cancellable) -> SecretStatus {
        Session session(service, query, cancellable);
        if (session.status() != SecretStatus::success) {
            return session.status();
        }
        if (session.found()) {
            return SecretStatus::duplicateItem;
        }
        GError* error = nullptr;
        ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            session.service(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error));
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
        ObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), itemSchema(),
                                                              attributes.get(), label.c_str(), value.get(),
                                                              SECRET_ITEM_CREATE_NONE, cancellable, &error));
        return created ? SecretStatus::success : Session::fail(error);
    });
}

SecretStatus SecretServiceItemStore::updateItem(const SecretItemQuery& query, const std::string& data) {
    return withService([&](SecretService* service, GCancellable* cancellable) -> SecretStatus {
        Session session(service, query, cancellable);
        if (const SecretStatus status = session.changeableStatus(); status != SecretStatus::success) {
            return status;
        }
        ValuePtr value = valueOf(data);
        for (GList* entry = session.items(); entry; entry = entry->next) {
            GError* error = nullptr;
            if (!secret_item_set_secret_sync(static_cast<SecretItem*>(entry->data), value.get(), cancellable,
                                             &error)) {
                return Session::fail(error);
            }
        }
        return SecretStatus::success;
    });
}

SecretStatus SecretServiceItemStore::deleteItem(const SecretItemQuery& query) {
    return withService([&](SecretService* service, GCancellable* cancellable) -> SecretStatus {
        Session session(service, query, cancellable);
        if (const SecretStatus status = session.changeableStatus(); status != SecretStatus::success) {
            return status;
        }
        for (GList* entry = session.items(); entry; entry = entry->next) {
            GError* error = nullptr;
            if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), cancellable, &error)) {
                return Session::fail(error);
            }
        }
        return SecretStatus::success;
    });
}

} // namespace brimlow
