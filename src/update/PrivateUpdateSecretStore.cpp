/*
 * Keeps the credentials as the JSON of one secret item, addressed by fixed service and account
 * names under a checked access group. Every operation first builds that address with baseQuery, so
 * a bad group fails before the store is reached. A missing item gives nothing or counts as done
 * where that fits; any other non-success status becomes a keychain failure carrying the status
 * code.
 */
#include "update/PrivateUpdateSecretStore.h"

#include "update/PrivateUpdateFailure.h"

#include <algorithm>

namespace brimlow {

namespace {

using Failure = PrivateUpdateFailure;

// What people browsing their secrets see.
constexpr const char* itemLabel = "Brimlow private update credentials";

// Exactly ten characters, each an ASCII capital letter or digit; lowercase fails.
bool isTeamIdentifier(const std::string& text) {
    return text.size() == 10 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace

PrivateUpdateSecretStore::PrivateUpdateSecretStore(SecretItemStore& access,
                                                   std::optional<std::string> accessGroup,
                                                   std::optional<std::string> bundleIdentifier)
    : access_(access), accessGroup_(std::move(accessGroup)), bundleIdentifier_(std::move(bundleIdentifier)) {}

SecretItemQuery PrivateUpdateSecretStore::baseQuery() const {
    if (!accessGroup_ || !bundleIdentifier_ || !bundleIdentifier_->ends_with(".mac")) {
        throw Failure(Failure::Case::keychainGroup);
    }
    const std::string ending = "." + *bundleIdentifier_;
    // Bundle "a.mac" gives the ending ".a.mac", so group "ABCDE12345.a.mac" leaves "ABCDE12345" to
    // check. A group shorter than the ending fails ends_with first, so substr never gets an
    // underflowing length.
    if (!accessGroup_->ends_with(ending) ||
        !isTeamIdentifier(accessGroup_->substr(0, accessGroup_->size() - ending.size()))) {
        throw Failure(Failure::Case::keychainGroup);
    }
    return {service, account, *accessGroup_};
}

std::optional<PrivateUpdateCredentials> PrivateUpdateSecretStore::load() {
    const SecretItemRead read = access_.copyItem(baseQuery());
    if (read.status == SecretStatus::notFound) {
        return std::nullopt;
    }
    if (read.status != SecretStatus::success) {
        throw Failure::keychain(statusCode(read.status));
    }
    try {
        return PrivateUpdateCredentials::parse(read.data);
    } catch (const Failure&) {
        throw Failure(Failure::Case::corrupt);
    }
}

void PrivateUpdateSecretStore::save(const PrivateUpdateCredentials& credentials) {
    const std::string data = credentials.json();
    const SecretItemQuery query = baseQuery();
    // Updating first keeps an existing item. Only notFound leads to adding one, and only then is
    // the label set.
    const SecretStatus updated = access_.updateItem(query, data);
    if (updated == SecretStatus::success) {
        return;
    }
    if (updated != SecretStatus::notFound) {
        throw Failure::keychain(statusCode(updated));
    }
    if (const SecretStatus added = access_.addItem(query, itemLabel, data); added != SecretStatus::success) {
        throw Failure::keychain(statusCode(added));
    }
}

void PrivateUpdateSecretStore::clear() {
    const SecretStatus status = access_.deleteItem(baseQuery());
    if (status != SecretStatus::success && status != SecretStatus::notFound) {
        throw Failure::keychain(statusCode(status));
    }
}

} // namespace brimlow
