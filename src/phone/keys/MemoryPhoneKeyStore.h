#pragma once

#include "phone/keys/PhoneKeyStore.h"

namespace brimlow {

// A link-key store in memory, for running the link publisher without a secret store. Never fails.
class MemoryPhoneKeyStore final : public PhoneKeyStore {
public:
    MemoryPhoneKeyStore() = default;
    explicit MemoryPhoneKeyStore(std::optional<SymmetricKey> key) : key_(std::move(key)) {}

    std::optional<SymmetricKey> load() override { return key_; }
    SymmetricKey save(const SymmetricKey& key) override;
    void replace(const SymmetricKey& key) override { key_ = key; }
    void deleteKey() override { key_.reset(); }
    bool waitsForOtherProcess() const noexcept override { return false; }

private:
    std::optional<SymmetricKey> key_;
};

} // namespace brimlow
