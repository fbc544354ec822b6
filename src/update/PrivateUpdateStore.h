#pragma once

#include "update/PrivateUpdateCredentials.h"

#include <optional>

namespace brimlow {

// Where the private update channel's credentials are kept. Every operation throws
// PrivateUpdateFailure.
class PrivateUpdateStore {
public:
    virtual ~PrivateUpdateStore() = default;

    // The stored credentials, or nothing when none are stored.
    virtual std::optional<PrivateUpdateCredentials> load() = 0;
    // Stores the credentials in place of any stored ones.
    virtual void save(const PrivateUpdateCredentials& credentials) = 0;
    // Removes the stored credentials; nothing stored is no failure.
    virtual void clear() = 0;
};

} // namespace brimlow
