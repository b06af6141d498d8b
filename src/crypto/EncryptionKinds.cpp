#include "EncryptionKinds.h"

const QMap<int, int> ivLengths = {{1, 16}, {2, 16}, {3, 16}, {4, 12}};
