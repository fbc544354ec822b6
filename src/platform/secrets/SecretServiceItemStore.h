#pragma once

#include "platform/secrets/SecretItemStore.h"

#include <chrono>
#include <mutex>

struct _SecretService;

namespace brimlow {

// Secret items in the freedesktop Secret Service of the session bus (GNOME Keyring, KWallet and
// others), through libsecret. New items go into the default collection.
//
// It never asks the user anything: a locked item or collection is reported as interactionNotAllowed
// instead of being unlocked, and any prompt the service asks for is refused. Without a service it
// reports notAvailable; it never keeps secrets anywhere else. Calls may come from any thread and run
// one at a time over one connection to the service, opened by the first call and kept until the service
// fails. Each call blocks until the service has answered, but never longer than the call limit: a
// service that is stopped or never answers makes the call give notAvailable once the limit has passed.
class SecretServiceItemStore final : public SecretItemStore {
public:
    static constexpr std::chrono::milliseconds defaultCallLimit{5000};

    explicit SecretServiceItemStore(std::chrono::milliseconds callLimit = defaultCallLimit);
    ~SecretServiceItemStore() override;
    SecretServiceItemStore(const SecretServiceItemStore&) = delete;
    SecretServiceItemStore& operator=(const SecretServiceItemStore&) = delete;

    // The store the app uses.
    static SecretServiceItemStore& shared();

    SecretItemRead copyItem(const SecretItemQuery& query) override;
    SecretStatus addItem(const SecretItemQuery& query, const std::string& label,
                         const std::string& data) override;
    SecretStatus updateItem(const SecretItemQuery& query, const std::string& data) override;
    SecretStatus deleteItem(const SecretItemQuery& query) override;

private:
    // Runs one call with the service under the lock and the call limit; forgets the service when the
    // call found it gone or failing.
    template <typename Call> auto withService(Call call);

    std::chrono::milliseconds callLimit_;
    std::mutex mutex_;
    _SecretService* service_ = nullptr;
};

} // namespace brimlow
