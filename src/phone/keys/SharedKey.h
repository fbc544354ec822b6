#pragma once

#include "phone/format/SymmetricKey.h"
#include "platform/secrets/SecretItemStore.h"
#include "platform/secrets/SecretServiceItemStore.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace brimlow {

// The iPhone key: one 256-bit key shared by every computer of the user and the iPhone app, kept in
// a single secret item and made by whichever machine needs it first. No key is kept in memory
// between calls. The calls are synchronous and may run on any thread.
class SharedKey {
public:
    enum class Failure { keychain };

    // A failure of the secret store, with the store's status.
    class Error : public std::runtime_error {
    public:
        Error(Failure failure, std::int32_t status);
        Failure failure() const { return failure_; }
        std::int32_t status() const { return status_; }

    private:
        Failure failure_;
        std::int32_t status_;
    };

    SharedKey() = delete;

    // What every read and the add address: service, account and the app's access group.
    static SecretItemQuery baseQuery();

    // The stored key, or none: no item, an item that is not a key and any failure of the store all
    // read as no key. Never throws.
    static std::optional<SymmetricKey> load(SecretItemStore& store = SecretServiceItemStore::shared());

    // The stored key, or none when there is no item or it holds no key; throws Error when the store
    // cannot be read, so that "no key" is never confused with "could not look".
    static std::optional<SymmetricKey> loadChecked(SecretItemStore& store = SecretServiceItemStore::shared());

    // The stored key; when there is none, a new random key that is stored first. A key that another
    // process or device stored in the meantime wins over the new one, and an item holding something
    // else is overwritten, so that one key stays. Throws Error when the store cannot be read or written.
    static SymmetricKey loadOrCreate(SecretItemStore& store = SecretServiceItemStore::shared());
};

} // namespace brimlow
