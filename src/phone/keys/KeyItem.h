#pragma once

#include "phone/format/SymmetricKey.h"
#include "platform/secrets/SecretItemStore.h"

#include <optional>
#include <string>

namespace brimlow {

// One 256-bit key kept as the 32 raw bytes of one secret item. Only data of exactly 32 bytes is a
// key; an item holding anything else reads as no key and is overwritten when a key is saved. The
// results carry the store's status; the key stores built on it turn failures into their own errors.
class KeyItem {
public:
    KeyItem(SecretItemStore& store, SecretItemQuery query, std::string label);

    struct Loaded {
        // success also when there is no item; any other status is a failure of the store.
        SecretStatus status = SecretStatus::success;
        std::optional<SymmetricKey> key;
    };
    struct Saved {
        SecretStatus status = SecretStatus::success;
        // On success: the key that is stored after the call.
        std::optional<SymmetricKey> key;
    };

    Loaded load() const;
    // Adds an item holding `key` unless a key is stored already, which then wins.
    Saved save(const SymmetricKey& key) const;
    // Overwrites the stored data (label untouched), or adds the item when there is none.
    SecretStatus replace(const SymmetricKey& key) const;
    // success also when there was no item.
    SecretStatus remove() const;

private:
    SecretStatus add(const SymmetricKey& key) const;

    SecretItemStore& store_;
    SecretItemQuery query_;
    std::string label_;
};

} // namespace brimlow
