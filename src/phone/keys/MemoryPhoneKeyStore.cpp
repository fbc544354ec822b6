/*
 * Keeps the first saved key; later saves return it instead.
 */
#include "phone/keys/MemoryPhoneKeyStore.h"

namespace brimlow {

SymmetricKey MemoryPhoneKeyStore::save(const SymmetricKey& key) {
    if (!key_) {
        key_ = key;
    }
    return *key_;
}

} // namespace brimlow
