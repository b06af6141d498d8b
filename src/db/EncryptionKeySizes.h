#pragma once

#include "EncryptionKinds.h"

#include <QMap>

// Key length in bytes by encryption kind: 0 none, 1 AES-128-CTR, 2 AES-256-CTR, 3 AES-256-CBC,
// 4 AES-256-GCM. The IV lengths live beside the ciphers (ivLengths).
extern const QMap<int, int> keySizeByKind;

namespace EncryptionSizes {

// 0 for a kind without an entry, which every caller treats as "no key" or a mismatch.
int keySize(int kind);
int ivSize(int kind);

} // namespace EncryptionSizes
