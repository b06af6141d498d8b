#pragma once

#include <QMap>

// IV length in bytes by encryption kind of a sync setting (1 to 3: AES-CBC/CTR, 4: AES-GCM).
// A kind that is not listed has no IV: look it up with value(kind, 0).
extern const QMap<int, int> ivLengths;

namespace EncryptionKind {
constexpr int AesCbc256 = 3;
constexpr int AesGcm256 = 4;
} // namespace EncryptionKind
