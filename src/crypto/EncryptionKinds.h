#pragma once

#include <QMap>

// Key and IV lengths in bytes by encryption kind: 0 none, 1 AES-128-CTR, 2 AES-256-CTR,
// 3 AES-256-CBC, 4 AES-256-GCM. A kind that is not listed has neither: look it up with value(kind, 0).
extern const QMap<int, int> keySizeByKind;
extern const QMap<int, int> ivSizeByKind;

namespace EncryptionKind {
constexpr int AesCbc256 = 3;
constexpr int AesGcm256 = 4;
} // namespace EncryptionKind
