#pragma once

#include "platform/secrets/SecretItemStore.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace brimlow {

// Secret items kept in memory, for tests. Faults can be scripted per operation: a scripted status is
// answered by the next call of that operation, which then leaves the items untouched.
class MemorySecretItemStore final : public SecretItemStore {
public:
    enum class Operation { copy, add, update, remove };

    struct Item {
        std::string label;
        std::string data;
    };

    SecretItemRead copyItem(const SecretItemQuery& query) override;
    SecretStatus addItem(const SecretItemQuery& query, const std::string& label,
                         const std::string& data) override;
    SecretStatus updateItem(const SecretItemQuery& query, const std::string& data) override;
    SecretStatus deleteItem(const SecretItemQuery& query) override;
    bool waitsForOtherProcess() const noexcept override { return false; }

    // Queues `status` as the answer of the next call of `operation` (several queue in order).
    void failNext(Operation operation, SecretStatus status);
    // Puts an item in place directly, as another program or device would.
    void put(const SecretItemQuery& query, Item item);
    std::optional<Item> item(const SecretItemQuery& query) const;
    std::size_t itemCount() const;
    // How many calls of the operation were made, scripted ones included.
    int calls(Operation operation) const;

private:
    std::optional<SecretStatus> takeScripted(Operation operation);

    mutable std::mutex mutex_;
    std::map<SecretItemQuery, Item> items_;
    std::deque<std::pair<Operation, SecretStatus>> scripted_;
    std::map<Operation, int> calls_;
};

} // namespace brimlow
