/*
 * An in-memory secret store keyed by query. Each store operation locks mutex_, counts its call,
 * and first uses up a failure queued for that operation, if any. The test helpers put, item,
 * itemCount and calls neither count nor consult the queue.
 */
#include "platform/secrets/MemorySecretItemStore.h"

#include <algorithm>

namespace brimlow {

SecretItemRead MemorySecretItemStore::copyItem(const SecretItemQuery& query) {
    std::lock_guard lock(mutex_);
    if (auto status = takeScripted(Operation::copy)) {
        // A scripted status comes with empty data, and the stored item is left untouched.
        return {*status, {}};
    }
    auto found = items_.find(query);
    if (found == items_.end()) {
        return {SecretStatus::notFound, {}};
    }
    return {SecretStatus::success, found->second.data};
}

SecretStatus MemorySecretItemStore::addItem(const SecretItemQuery& query, const std::string& label,
                                            const std::string& data) {
    std::lock_guard lock(mutex_);
    if (auto status = takeScripted(Operation::add)) {
        return *status;
    }
    // try_emplace leaves an existing item unchanged, so a duplicate's label and data are
    // discarded.
    return items_.try_emplace(query, Item{label, data}).second ? SecretStatus::success
                                                               : SecretStatus::duplicateItem;
}

SecretStatus MemorySecretItemStore::updateItem(const SecretItemQuery& query, const std::string& data) {
    std::lock_guard lock(mutex_);
    if (auto status = takeScripted(Operation::update)) {
        return *status;
    }
    auto found = items_.find(query);
    if (found == items_.end()) {
        return SecretStatus::notFound;
    }
    found->second.data = data;
    return SecretStatus::success;
}

SecretStatus MemorySecretItemStore::deleteItem(const SecretItemQuery& query) {
    std::lock_guard lock(mutex_);
    if (auto status = takeScripted(Operation::remove)) {
        return *status;
    }
    // erase returns 0 or 1 here, so a missing item reports notFound.
    return items_.erase(query) ? SecretStatus::success : SecretStatus::notFound;
}

void MemorySecretItemStore::failNext(Operation operation, SecretStatus status) {
    std::lock_guard lock(mutex_);
    // Entries for different operations do not block one another: after failNext(add) and
    // failNext(copy), the next copy fails even though no add has run.
    scripted_.emplace_back(operation, status);
}

void MemorySecretItemStore::put(const SecretItemQuery& query, Item item) {
    std::lock_guard lock(mutex_);
    // Overwrites an existing item, unlike addItem.
    items_[query] = std::move(item);
}

std::optional<MemorySecretItemStore::Item> MemorySecretItemStore::item(const SecretItemQuery& query) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(query);
    if (found == items_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::size_t MemorySecretItemStore::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

int MemorySecretItemStore::calls(Operation operation) const {
    std::lock_guard lock(mutex_);
    auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

std::optional<SecretStatus> MemorySecretItemStore::takeScripted(Operation operation) {
    // Counted before the queue is checked, so calls() includes scripted failures.
    ++calls_[operation];
    auto scripted = std::find_if(scripted_.begin(), scripted_.end(),
                                 [operation](const auto& entry) { return entry.first == operation; });
    if (scripted == scripted_.end()) {
        return std::nullopt;
    }
    SecretStatus status = scripted->second;
    // Each queued status is used exactly once, in the order it was queued for that operation.
    scripted_.erase(scripted);
    return status;
}

} // namespace brimlow
