#pragma once

#include <cstdint>
#include <string>

namespace brimlow {

// Outcome of one secret-item call, as the numbers the rest of the app compares, logs and shows.
// Any other 32-bit code may come back too; the named ones are those the app tells apart.
enum class SecretStatus : std::int32_t {
    success = 0,
    notFound = -25300,
    duplicateItem = -25299,
    // The item or the collection that would hold it is locked, and unlocking would need the user.
    interactionNotAllowed = -25308,
    // No secret service answers, or it has no default collection to store into.
    notAvailable = -25291,
    // The secret service failed in any other way.
    internalComponent = -2070,
};

constexpr std::int32_t statusCode(SecretStatus status) {
    return static_cast<std::int32_t>(status);
}

// What addresses one generic-password item. The access group keeps the app's items apart from
// items of the same service and account that other programs might write. There is no notion of
// items synchronised between machines here: an item lives in this user's store only.
struct SecretItemQuery {
    std::string service;
    std::string account;
    std::string accessGroup;

    friend bool operator==(const SecretItemQuery&, const SecretItemQuery&) = default;
    friend auto operator<=>(const SecretItemQuery&, const SecretItemQuery&) = default;
};

// The data of the first matching item; `data` is meaningful only when `status` is success.
struct SecretItemRead {
    SecretStatus status = SecretStatus::notFound;
    std::string data;
};

// Generic-password items: one opaque byte string per service, account and access group, with a
// label for people browsing their secrets. Calls are synchronous and never ask the user anything.
class SecretItemStore {
public:
    virtual ~SecretItemStore() = default;

    // success with the data, notFound, or an error status.
    virtual SecretItemRead copyItem(const SecretItemQuery& query) = 0;
    // duplicateItem when a matching item exists already; the existing item is left as it is.
    virtual SecretStatus addItem(const SecretItemQuery& query, const std::string& label,
                                 const std::string& data) = 0;
    // Replaces only the data of the matching item; notFound when there is none.
    virtual SecretStatus updateItem(const SecretItemQuery& query, const std::string& data) = 0;
    // notFound when there is nothing to delete.
    virtual SecretStatus deleteItem(const SecretItemQuery& query) = 0;
    // Whether calls wait for another process, so that a caller on the main thread must make them elsewhere.
    virtual bool waitsForOtherProcess() const noexcept { return true; }
};

} // namespace brimlow
