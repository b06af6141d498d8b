/*
 * Answers from a map in memory and falls back to the stored map. Both setSize and size can load
 * it, and a changed size writes the whole map back.
 */
#include "SyncSettingSizeCache.h"

#include "IAppConfig.h"

namespace {
const QString sizesKey = QStringLiteral("app/sync_setting_size");
}

SyncSettingSizeCache::SyncSettingSizeCache(IAppConfig *store) : m_store(store) {}

void SyncSettingSizeCache::setSize(unsigned id, quint64 size)
{
    if (!m_loaded) {
        m_sizes = storedSizes();
        m_loaded = true;
    }
    const QString key = QString::number(id);
    const auto it = m_sizes.constFind(key);
    // An entry has to exist to skip the write, so a first size of 0 is still stored.
    if (it != m_sizes.constEnd() && it->toULongLong() == size)
        return;
    m_sizes.insert(key, QVariant::fromValue<qulonglong>(size));
    if (m_store)
        m_store->setValue(sizesKey, m_sizes, true);
}

qint64 SyncSettingSizeCache::size(unsigned id)
{
    const QString key = QString::number(id);
    const qint64 cached = m_sizes.value(key).toLongLong();
    if (cached != 0)
        return cached;
    // Replaces the whole map in memory. Without a store, storedSizes returns that same map, so
    // nothing is lost.
    m_sizes = storedSizes();
    m_loaded = true;
    return m_sizes.value(key).toLongLong();
}

QVariantMap SyncSettingSizeCache::storedSizes() const
{
    return m_store ? m_store->value(sizesKey, true).toMap() : m_sizes;
}
