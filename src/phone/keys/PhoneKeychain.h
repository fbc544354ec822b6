#pragma once

#include "phone/keys/PhoneKeyStore.h"
#include "platform/secrets/SecretItemStore.h"
#include "platform/secrets/SecretServiceItemStore.h"

#include <cstdint>
#include <stdexcept>

namespace brimlow {

// The Android link key in a secret item: its 32 raw bytes, nothing else. Every call addresses the
// item afresh; nothing is cached. Throws Error with the store's status when the store fails; an
// item that holds something other than a key reads as no key and is overwritten by save and replace.
class PhoneKeychain final : public PhoneKeyStore {
public:
    enum class Failure { status };

    class Error : public std::runtime_error {
    public:
        explicit Error(std::int32_t status);
        Failure failure() const { return Failure::status; }
        std::int32_t status() const { return status_; }
        // Two failures are the same when their statuses are.
        friend bool operator==(const Error& a, const Error& b) { return a.status_ == b.status_; }

    private:
        std::int32_t status_;
    };

    explicit PhoneKeychain(SecretItemStore& store = SecretServiceItemStore::shared());

    // Service, account and the app's access group.
    static SecretItemQuery baseQuery();

    std::optional<SymmetricKey> load() override;
    SymmetricKey save(const SymmetricKey& key) override;
    void replace(const SymmetricKey& key) override;
    void deleteKey() override;
    bool waitsForOtherProcess() const noexcept override { return store_.waitsForOtherProcess(); }

private:
    SecretItemStore& store_;
};

} // namespace brimlow
