#pragma once

#include "platform/secrets/SecretItemStore.h"

namespace brimlow {

// Secret items in the freedesktop Secret Service of the session bus (GNOME Keyring, KWallet and
// others), through libsecret. New items go into the default collection.
//
// It never asks the user anything: a locked item or collection is reported as interactionNotAllowed
// instead of being unlocked, and any prompt the service asks for is refused. Without a service it
// reports notAvailable; it never keeps secrets anywhere else. Each call opens its own connection to
// the service and blocks until the service has answered; calls may come from any thread.
class SecretServiceItemStore final : public SecretItemStore {
public:
    // The store the app uses.
    static SecretServiceItemStore& shared();

    SecretItemRead copyItem(const SecretItemQuery& query) override;
    SecretStatus addItem(const SecretItemQuery& query, const std::string& label,
                         const std::string& data) override;
    SecretStatus updateItem(const SecretItemQuery& query, const std::string& data) override;
    SecretStatus deleteItem(const SecretItemQuery& query) override;
};

} // namespace brimlow
