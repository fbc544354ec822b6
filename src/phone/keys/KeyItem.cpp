#include "phone/keys/KeyItem.h"

#include <utility>

namespace brimlow {

KeyItem::KeyItem(SecretItemStore& store, SecretItemQuery query, std::string label)
    : store_(store), query_(std::move(query)), label_(std::move(label)) {}

KeyItem::Loaded KeyItem::load() const {
    SecretItemRead read = store_.copyItem(query_);
    switch (read.status) {
    case SecretStatus::success:
        return {SecretStatus::success, SymmetricKey::fromBytes(read.data)};
    case SecretStatus::notFound:
        return {SecretStatus::success, std::nullopt};
    default:
        return {read.status, std::nullopt};
    }
}

KeyItem::Saved KeyItem::save(const SymmetricKey& key) const {
    SecretStatus added = add(key);
    if (added != SecretStatus::success && added != SecretStatus::duplicateItem) {
        return {added, std::nullopt};
    }
    // Read back what is stored: another process or device may have stored its key first.
    Loaded stored = load();
    if (stored.status != SecretStatus::success) {
        return {stored.status, std::nullopt};
    }
    if (stored.key) {
        return {SecretStatus::success, stored.key};
    }
    // The existing item holds something that is not a key: put this key in its place, so that one
    // key stays instead of a new one on every call.
    if (added == SecretStatus::duplicateItem) {
        SecretStatus replaced = replace(key);
        if (replaced != SecretStatus::success) {
            return {replaced, std::nullopt};
        }
    }
    return {SecretStatus::success, key};
}

SecretStatus KeyItem::replace(const SymmetricKey& key) const {
    SecretStatus updated = store_.updateItem(query_, key.byteString());
    return updated == SecretStatus::notFound ? add(key) : updated;
}

SecretStatus KeyItem::remove() const {
    SecretStatus deleted = store_.deleteItem(query_);
    return deleted == SecretStatus::notFound ? SecretStatus::success : deleted;
}

SecretStatus KeyItem::add(const SymmetricKey& key) const {
    return store_.addItem(query_, label_, key.byteString());
}

} // namespace brimlow
