#pragma once

#include "phone/format/SymmetricKey.h"

#include <optional>

namespace brimlow {

// Where the Android link key lives. The store never makes keys: the caller makes a new random key and
// hands it to save or replace. Calls are synchronous; the link publisher makes them one at a time.
class PhoneKeyStore {
public:
    virtual ~PhoneKeyStore() = default;

    // The stored key, or none.
    virtual std::optional<SymmetricKey> load() = 0;
    // The key that is stored after the call: the one already stored, else `key`.
    virtual SymmetricKey save(const SymmetricKey& key) = 0;
    // Stores `key` in place of whatever is stored.
    virtual void replace(const SymmetricKey& key) = 0;
    // Removes the key; succeeds when there is none.
    virtual void deleteKey() = 0;
    // Whether calls wait for another process (a keyring), so that the main thread must not make them.
    virtual bool waitsForOtherProcess() const noexcept { return true; }
};

} // namespace brimlow
