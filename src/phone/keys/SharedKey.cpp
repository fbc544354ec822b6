/*
 * Reads or creates the shared limits key through a KeyItem on a fixed query; load ignores store
 * failures, while loadChecked and loadOrCreate turn them into Error with the store's code.
 */
#include "phone/keys/SharedKey.h"

#include "phone/keys/KeyItem.h"
#include "platform/secrets/KeychainAccessGroup.h"

#include <string>

namespace brimlow {
namespace {

KeyItem keyItem(SecretItemStore& store) {
    return KeyItem(store, SharedKey::baseQuery(), "Brimlow 동기화 키");
}

} // namespace

SharedKey::Error::Error(Failure failure, std::int32_t status)
    : std::runtime_error("키체인 오류 " + std::to_string(status)), failure_(failure), status_(status) {}

SecretItemQuery SharedKey::baseQuery() {
    return {"net.quillonworks.brimlow.sync", "limits-key-v1", std::string(keychainAccessGroup)};
}

std::optional<SymmetricKey> SharedKey::load(SecretItemStore& store) {
    // The status is ignored, so a store failure reads the same as no item.
    return keyItem(store).load().key;
}

std::optional<SymmetricKey> SharedKey::loadChecked(SecretItemStore& store) {
    KeyItem::Loaded loaded = keyItem(store).load();
    if (loaded.status != SecretStatus::success) {
        throw Error(Failure::keychain, statusCode(loaded.status));
    }
    return loaded.key;
}

SymmetricKey SharedKey::loadOrCreate(SecretItemStore& store) {
    if (auto stored = loadChecked(store)) {
        return *stored;
    }
    // KeyItem::save reads back after adding, so a key stored by another process or device between
    // the load and the add is what comes back.
    KeyItem::Saved saved = keyItem(store).save(SymmetricKey::random());
    if (saved.status != SecretStatus::success) {
        throw Error(Failure::keychain, statusCode(saved.status));
    }
    return *saved.key;
}

} // namespace brimlow
