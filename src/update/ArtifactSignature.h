#pragma once

#include <QByteArray>
#include <QString>

namespace brimlow::ArtifactSignature {

inline constexpr qsizetype publicKeyBytes = 32;
inline constexpr qsizetype signatureBytes = 64;

// Whether `signature` is the Ed25519 signature, under `publicKey`, of the whole content of the file at
// `path`. A key or signature of the wrong size, or a file that cannot be read, gives false.
bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

// The 32-byte key from its standard base64 text; empty when the text is not such a key.
QByteArray publicKeyFromBase64(const QString& text);

} // namespace brimlow::ArtifactSignature
