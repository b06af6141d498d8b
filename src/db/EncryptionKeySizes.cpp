#include "EncryptionKeySizes.h"

const QMap<int, int> keySizeByKind{{0, 0}, {1, 16}, {2, 32}, {3, 32}, {4, 32}};

namespace EncryptionSizes {

int keySize(int kind)
{
    return keySizeByKind.value(kind, 0);
}

int ivSize(int kind)
{
    return ivLengths.value(kind, 0);
}

} // namespace EncryptionSizes
