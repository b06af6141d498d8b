#pragma once

#include <QVariantMap>

class IAppConfig;

// The last known local size of each sync setting, kept in memory and stored as one map
// under "app/sync_setting_size".
class SyncSettingSizeCache
{
public:
    // The store is not owned; null keeps the sizes in memory only.
    explicit SyncSettingSizeCache(IAppConfig *store);

    // Stores the whole map when the size differs from the cached one.
    void setSize(unsigned id, quint64 size);
    // The cached size; a missing or zero entry reads the stored map again.
    qint64 size(unsigned id);

private:
    QVariantMap storedSizes() const;

    IAppConfig *const m_store;
    QVariantMap m_sizes;
    // Whether m_sizes holds the stored map, so a store never drops the sizes of other settings.
    bool m_loaded = false;
};
