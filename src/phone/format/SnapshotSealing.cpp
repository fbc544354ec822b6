/*
 * Seals a snapshot with AES-256-GCM into one byte string laid out as nonce, ciphertext, then tag,
 * and opens it again. seal encodes the snapshot and encrypts it under a nonce from the given
 * source. open splits the bytes, decrypts them, checks the tag and only then decodes the JSON.
 */
#include "phone/format/SnapshotSealing.h"

#include "phone/format/LimitsCloudError.h"
#include "phone/format/SecureRandom.h"
#include "phone/format/SnapshotSizeBound.h"

#include <nettle/gcm.h>
#include <nettle/memops.h>

namespace brimlow::LimitsCloud {

namespace {
const std::uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}
} // namespace

Nonce randomNonce() {
    Nonce nonce{};
    fillRandomBytes(nonce.data(), nonce.size());
    return nonce;
}

SealedBox openSealedBox(std::string_view combined) {
    // The shortest accepted input is a nonce and a tag with an empty ciphertext, for which
    // openBytes yields an empty plaintext.
    if (combined.size() < nonceSize + tagSize) {
        throw Error(Failure::unreadable);
    }
    SealedBox box;
    std::copy_n(bytesOf(combined), nonceSize, box.nonce.begin());
    box.ciphertext.assign(combined.substr(nonceSize, combined.size() - nonceSize - tagSize));
    std::copy_n(bytesOf(combined) + combined.size() - tagSize, tagSize, box.tag.begin());
    return box;
}

std::string sealBytes(std::string_view plaintext, const SymmetricKey& key, const Nonce& nonce) {
    gcm_aes256_ctx context;
    gcm_aes256_set_key(&context, key.data());
    gcm_aes256_set_iv(&context, nonce.size(), nonce.data());

    std::string combined(nonceSize + plaintext.size() + tagSize, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(combined.data());
    std::copy(nonce.begin(), nonce.end(), out);
    gcm_aes256_encrypt(&context, plaintext.size(), out + nonceSize, bytesOf(plaintext));
    gcm_aes256_digest(&context, tagSize, out + nonceSize + plaintext.size());
    return combined;
}

std::string openBytes(std::string_view combined, const SymmetricKey& key) {
    const SealedBox box = openSealedBox(combined);

    gcm_aes256_ctx context;
    gcm_aes256_set_key(&context, key.data());
    gcm_aes256_set_iv(&context, box.nonce.size(), box.nonce.data());

    std::string plaintext(box.ciphertext.size(), '\0');
    gcm_aes256_decrypt(&context, box.ciphertext.size(), reinterpret_cast<std::uint8_t*>(plaintext.data()),
                       bytesOf(box.ciphertext));
    Tag tag{};
    gcm_aes256_digest(&context, tag.size(), tag.data());
    // The tags are compared with nettle's constant-time comparison; on a mismatch the decrypted
    // bytes are discarded and the input counts as unreadable.
    if (!nettle_memeql_sec(tag.data(), box.tag.data(), tag.size())) {
        throw Error(Failure::unreadable);
    }
    return plaintext;
}

std::string seal(const Snapshot& snapshot, const SymmetricKey& key, const NonceSource& nonces) {
    const std::string plaintext = encodeFitting(snapshot, compactJson);
    // One nonce is drawn per seal, so sealing the same snapshot twice gives different bytes
    // whenever the source gives different nonces.
    return sealBytes(plaintext, key, nonces());
}

Snapshot open(std::string_view sealed, const SymmetricKey& key) {
    const std::string plaintext = openBytes(sealed, key);
    try {
        return decodeSnapshot(plaintext);
    } catch (const Error&) {
        throw;
    } catch (...) {
        throw Error(Failure::unreadable);
    }
}

} // namespace brimlow::LimitsCloud
