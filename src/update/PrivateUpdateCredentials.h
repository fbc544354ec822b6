#pragma once

#include <string>
#include <string_view>

namespace brimlow {

// The user name and password of the private update feed's HTTP Basic authentication. Values are
// kept exactly as given: nothing is trimmed or normalised.
struct PrivateUpdateCredentials {
    std::string username;
    std::string password;

    // Reads a JSON object with exactly the string members "username" and "password" and validates
    // them. Throws PrivateUpdateFailure: inputTooLarge for no bytes or more than 8192, else
    // invalidCredentials.
    static PrivateUpdateCredentials parse(std::string_view bytes);

    // "Basic " and the standard base64 of username, ":" and password.
    std::string authorizationValue() const;

    // The compact JSON object that the secret item holds; parse() reads it back.
    std::string json() const;

    friend bool operator==(const PrivateUpdateCredentials&, const PrivateUpdateCredentials&) = default;
};

} // namespace brimlow
