/*
 * Counts stores per key in one function-local hash, which lives until the process ends.
 */
#include "KeychainStoreGeneration.h"

#include <QHash>

namespace {
QHash<QString, quint64> &generations()
{
    static QHash<QString, quint64> counts;
    return counts;
}
} // namespace

namespace KeychainStoreGeneration {

quint64 current(const QString &key)
{
    return generations().value(key, 0);
}

quint64 begin(const QString &key)
{
    // operator[] inserts 0 for a new key, so its first store gets 1.
    return ++generations()[key];
}

} // namespace KeychainStoreGeneration
