#pragma once

#include "EncryptionKinds.h"

// Lookups in the length tables of the encryption kinds (keySizeByKind, ivSizeByKind).
namespace EncryptionSizes {

// 0 for a kind without an entry, which every caller treats as "no key" or a mismatch.
int keySize(int kind);
int ivSize(int kind);

} // namespace EncryptionSizes
