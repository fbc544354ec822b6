/*
 * Checks a downloaded file's Ed25519 signature with Nettle, mapping the file rather than reading
 * it. It also turns base64 key text into raw key bytes, rejecting any text that does not decode to
 * exactly the key size.
 */
#include "update/ArtifactSignature.h"

#include <QFile>

#include <nettle/eddsa.h>

namespace brimlow::ArtifactSignature {

bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey) {
    if (signature.size() != signatureBytes || publicKey.size() != publicKeyBytes) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    static const uchar nothing = 0;
    // Mapped rather than read, so that a large download is not copied into memory.
    const uchar* message = size > 0 ? file.map(0, size) : &nothing;
    if (!message) {
        return false;
    }
    const int valid = ed25519_sha512_verify(reinterpret_cast<const uint8_t*>(publicKey.constData()),
                                            static_cast<size_t>(size), message,
                                            reinterpret_cast<const uint8_t*>(signature.constData()));
    // Nettle answers 1 only for a matching signature.
    return valid == 1;
}

QByteArray publicKeyFromBase64(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A decoding error and a wrong length both give an empty array.
    return decoded && decoded.decoded.size() == publicKeyBytes ? decoded.decoded : QByteArray();
}

} // namespace brimlow::ArtifactSignature
