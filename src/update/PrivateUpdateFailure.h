#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brimlow {

// Why a private-update step failed. The command-line mode prints message(); the self-updater treats
// a failed credentials load as "updates unavailable" and refuses items with disallowedUpdate.
class PrivateUpdateFailure : public std::runtime_error {
public:
    enum class Case {
        keychain, // the secret store answered with status()
        syntax,
        fileUnreadable,
        filePermissions,
        inputTooLarge,
        invalidCredentials,
        keychainGroup,
        corrupt,
        disallowedUpdate,
    };

    explicit PrivateUpdateFailure(Case failureCase);
    static PrivateUpdateFailure keychain(std::int32_t status);

    Case failureCase() const noexcept { return case_; }
    // The secret store's status; 0 for every case but keychain.
    std::int32_t status() const noexcept { return status_; }

    // The English text of the case; the status is not part of it.
    std::string message() const;
    static std::string message(Case failureCase);

    // Same case, and for keychain the same status.
    friend bool operator==(const PrivateUpdateFailure& a, const PrivateUpdateFailure& b) noexcept {
        return a.case_ == b.case_ && a.status_ == b.status_;
    }

private:
    PrivateUpdateFailure(Case failureCase, std::int32_t status);

    Case case_;
    std::int32_t status_;
};

} // namespace brimlow
