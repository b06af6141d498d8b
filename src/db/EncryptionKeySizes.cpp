/*
 * Looks up key and IV lengths without ever inserting unknown kinds.
 */
#include "EncryptionKeySizes.h"

namespace EncryptionSizes {

int keySize(int kind)
{
    return keySizeByKind.value(kind, 0);
}

int ivSize(int kind)
{
    return ivSizeByKind.value(kind, 0);
}

} // namespace EncryptionSizes
