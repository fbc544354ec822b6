/*
 * Turns supplied or stored JSON into checked credentials and back, and builds the HTTP Basic
 * header value from them.
 */
#include "update/PrivateUpdateCredentials.h"

#include "platform/Base64.h"
#include "platform/BoundedJson.h"
#include "update/PrivateUpdateFailure.h"
#include "update/PrivateUpdates.h"

#include <nlohmann/json.hpp>

namespace brimlow {

namespace {

constexpr std::size_t maximumBytes = 8192;

} // namespace

PrivateUpdateCredentials PrivateUpdateCredentials::parse(std::string_view bytes) {
    using Failure = PrivateUpdateFailure;
    // Size is checked before any parsing, so oversized input never reaches the JSON parser.
    if (bytes.empty() || bytes.size() > maximumBytes) {
        throw Failure(Failure::Case::inputTooLarge);
    }
    const nlohmann::json document = parseBoundedJson(bytes);
    // A discarded value marks input that did not parse. With both keys present, a size of exactly
    // 2 leaves room for no other member.
    if (document.is_discarded() || !document.is_object() || document.size() != 2 ||
        !document.contains("username") || !document.contains("password")) {
        throw Failure(Failure::Case::invalidCredentials);
    }
    const nlohmann::json& username = document["username"];
    const nlohmann::json& password = document["password"];
    if (!username.is_string() || !password.is_string()) {
        throw Failure(Failure::Case::invalidCredentials);
    }
    return PrivateUpdates::validateCredentials(username.get<std::string>(), password.get<std::string>());
}

std::string PrivateUpdateCredentials::authorizationValue() const {
    // validateCredentials bars ':' from the user name, so the first ':' splits the two; "ab" and
    // "c:d" encode "ab:c:d".
    return "Basic " + base64Encode(username + ":" + password);
}

std::string PrivateUpdateCredentials::json() const {
    return nlohmann::json{{"username", username}, {"password", password}}.dump();
}

} // namespace brimlow
