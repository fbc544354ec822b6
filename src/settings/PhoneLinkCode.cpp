/*
 * Forms the link code by joining the fixed prefix to the key's base64url bytes.
 */
#include "settings/PhoneLinkCode.h"

#include "platform/Base64.h"

namespace brimlow {

std::string phoneLinkCode(const SymmetricKey& key) {
    return std::string(phoneLinkCodePrefix) + base64UrlEncode(key.byteString());
}

} // namespace brimlow
