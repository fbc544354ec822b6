/*
 * Derives the record name from the key, so every machine with the same key reaches the same
 * record, and each phone kind gets a distinct name.
 */
#include "phone/format/RecordName.h"

#include "platform/Digest.h"

#include <nettle/hmac.h>

namespace brimlow::LimitsCloud {

const PhoneKind PhoneKind::iPhone{"LimitSnapshot", "ls-", "limits-v1"};
const PhoneKind PhoneKind::android{"PhoneLimitSnapshot", "lp-", "phone-limits-v1"};

std::string recordName(const SymmetricKey& key, const PhoneKind& kind) {
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, SymmetricKey::size, key.data());
    hmac_sha256_update(&context, kind.label.size(), reinterpret_cast<const std::uint8_t*>(kind.label.data()));
    std::uint8_t code[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&context, SHA256_DIGEST_SIZE, code);
    // A 3-character prefix plus 64 hex digits of the 32-byte code gives 67 characters.
    return std::string(kind.prefix) + hexString({reinterpret_cast<const char*>(code), sizeof code});
}

} // namespace brimlow::LimitsCloud
