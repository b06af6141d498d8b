#pragma once

#include <QString>

// The exclusive lock on a storage folder that the drive daemon takes around every name translation and
// every append to the name index. Held, the index can be replaced without losing a record the daemon adds.
class StorageFolderLock
{
public:
    // Waits for the lock; isLocked() is false when the folder could not be opened.
    explicit StorageFolderLock(const QString &folder);
    ~StorageFolderLock();
    StorageFolderLock(const StorageFolderLock &) = delete;
    StorageFolderLock &operator=(const StorageFolderLock &) = delete;

    bool isLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};
