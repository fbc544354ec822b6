#pragma once

#include <optional>
#include <string>

namespace brimlow {

// What a build fixes about updating itself; the values come from CMake cache variables (see
// src/update/CMakeLists.txt), checked when the build is configured.
struct UpdateBuildSettings {
    // The update server's host name; the only host that may receive the private credentials.
    std::string serverHost;
    // The public feed, an https URL; empty: this build does not update itself without credentials.
    std::string publicFeedURL;
    // The private "testing" feed: "https://" serverHost "/brimlow/mac/testing/" and the feed's name;
    // empty: no private channel.
    std::string privateFeedURL;
    // The Ed25519 public key that every downloaded artifact must be signed with, as standard base64
    // of its 32 bytes; required when any feed is set.
    std::string publicKey;
    // The version ("1.4.2") and the build number ("57") of this build.
    std::string version;
    std::string buildNumber;
    // The access group of the private-update secret item, and the app's identifier it must end with.
    std::optional<std::string> privateUpdatesKeychainGroup;
    std::optional<std::string> bundleIdentifier;

    // The settings of this build.
    static const UpdateBuildSettings& current();
};

} // namespace brimlow
