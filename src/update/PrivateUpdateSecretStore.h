#pragma once

#include "platform/secrets/SecretItemStore.h"
#include "update/PrivateUpdateStore.h"

#include <optional>
#include <string>

namespace brimlow {

// The credentials in one secret item (service "net.quillonworks.brimlow.mac.private-updates", account
// "http-basic-v1") holding their compact JSON. The item is addressed under the build's private-update
// access group, which must read "<ten characters A-Z or 0-9>.<bundle identifier>" with a bundle
// identifier ending in ".mac"; without such a group every operation fails with keychainGroup before
// the store is called. The secret store never prompts and never falls back to a file.
class PrivateUpdateSecretStore final : public PrivateUpdateStore {
public:
    static constexpr const char* service = "net.quillonworks.brimlow.mac.private-updates";
    static constexpr const char* account = "http-basic-v1";

    PrivateUpdateSecretStore(SecretItemStore& access, std::optional<std::string> accessGroup,
                             std::optional<std::string> bundleIdentifier);

    // The item's address; throws PrivateUpdateFailure keychainGroup when the group does not fit.
    SecretItemQuery baseQuery() const;

    // corrupt when the item holds anything but valid credentials; keychain with the store's status
    // when reading fails for another reason than a missing item.
    std::optional<PrivateUpdateCredentials> load() override;
    // Updates the item in place, or adds it when there is none.
    void save(const PrivateUpdateCredentials& credentials) override;
    void clear() override;

private:
    SecretItemStore& access_;
    std::optional<std::string> accessGroup_;
    std::optional<std::string> bundleIdentifier_;
};

} // namespace brimlow
