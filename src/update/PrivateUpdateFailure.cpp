/*
 * Keeps a failure's case and, for keychain, the secret store's status. Each case maps to a fixed
 * English text, which is also the exception's what() string.
 */
#include "update/PrivateUpdateFailure.h"

namespace brimlow {

// Every case but keychain carries status 0, and equality compares it too.
PrivateUpdateFailure::PrivateUpdateFailure(Case failureCase) : PrivateUpdateFailure(failureCase, 0) {}

PrivateUpdateFailure::PrivateUpdateFailure(Case failureCase, std::int32_t status)
    : std::runtime_error(message(failureCase)), case_(failureCase), status_(status) {}

PrivateUpdateFailure PrivateUpdateFailure::keychain(std::int32_t status) {
    return PrivateUpdateFailure(Case::keychain, status);
}

std::string PrivateUpdateFailure::message() const {
    return message(case_);
}

std::string PrivateUpdateFailure::message(Case failureCase) {
    switch (failureCase) {
    case Case::keychain:
        return "Private update Keychain access failed.";
    case Case::syntax:
        return "Use --configure-private-updates <0600 JSON file> or --clear-private-updates.";
    case Case::fileUnreadable:
        return "Cannot read a regular, non-symlink configuration file.";
    case Case::filePermissions:
        return "Configuration file must be owned by this user with permissions 0600.";
    case Case::inputTooLarge:
        // The allowed range is 1 to 8192 bytes, joined by an en dash.
        return "Configuration file must contain 1\u20138192 bytes.";
    case Case::invalidCredentials:
        return "Configuration must contain only valid username and password strings.";
    case Case::keychainGroup:
        return "Private update Keychain group is unavailable.";
    case Case::corrupt:
        return "Private update Keychain configuration is invalid.";
    case Case::disallowedUpdate:
        return "Private update contains an unsupported URL or delta.";
    }
    // Reached only for a value outside the enumerators, for example one cast from an integer.
    return "Private update configuration failed.";
}

} // namespace brimlow
