/*
 * Adapts KeyItem to the PhoneKeyStore interface for the phone link key: each call builds a fresh
 * KeyItem on the given store and fixed query, and any status other than success becomes an Error
 * carrying the store's numeric code.
 */
#include "phone/keys/PhoneKeychain.h"

#include "phone/keys/KeyItem.h"
#include "platform/secrets/KeychainAccessGroup.h"

#include <string>

namespace brimlow {
namespace {

KeyItem keyItem(SecretItemStore& store) {
    // The label is written only when an item is added.
    return KeyItem(store, PhoneKeychain::baseQuery(), "Brimlow 폰 연결 키");
}

void throwUnlessSuccess(SecretStatus status) {
    if (status != SecretStatus::success) {
        throw PhoneKeychain::Error(statusCode(status));
    }
}

} // namespace

PhoneKeychain::Error::Error(std::int32_t status)
    : std::runtime_error("키체인 오류 " + std::to_string(status)), status_(status) {}

PhoneKeychain::PhoneKeychain(SecretItemStore& store) : store_(store) {}

SecretItemQuery PhoneKeychain::baseQuery() {
    return {"net.quillonworks.brimlow.sync", "phone-key-v1", std::string(keychainAccessGroup)};
}

std::optional<SymmetricKey> PhoneKeychain::load() {
    KeyItem::Loaded loaded = keyItem(store_).load();
    throwUnlessSuccess(loaded.status);
    return loaded.key;
}

SymmetricKey PhoneKeychain::save(const SymmetricKey& key) {
    KeyItem::Saved saved = keyItem(store_).save(key);
    throwUnlessSuccess(saved.status);
    // KeyItem::save sets a key on every success, so dereferencing it after the status check finds
    // a value.
    return *saved.key;
}

void PhoneKeychain::replace(const SymmetricKey& key) {
    throwUnlessSuccess(keyItem(store_).replace(key));
}

void PhoneKeychain::deleteKey() {
    throwUnlessSuccess(keyItem(store_).remove());
}

} // namespace brimlow
