/*
 * Lists the same five kinds in both maps, so a new kind needs an entry in each.
 */
#include "EncryptionKinds.h"

const QMap<int, int> keySizeByKind = {{0, 0}, {1, 16}, {2, 32}, {3, 32}, {4, 32}};
const QMap<int, int> ivSizeByKind = {{0, 0}, {1, 16}, {2, 16}, {3, 16}, {4, 12}};
