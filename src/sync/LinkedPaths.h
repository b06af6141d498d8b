#pragma once

#include <QHash>
#include <QString>

#include "SyncState.h"

// Which paths of a run lie behind a symbolic link in the local folder. The local scan neither lists
// nor follows links, so a path behind one is missing from the local view although it may exist:
// such a path must not be written locally, and its stored objects must not count as deleted. Paths
// the scan listed lie behind no link; for the others each folder on the way is looked at once.
class LinkedPaths
{
public:
    LinkedPaths(const QString &root, const SyncState &localView);

    // True when the path, or a folder on its way below the root, is a symbolic link on the disk.
    bool leadsThroughLink(const QString &relativePath);

private:
    enum class Entry { Missing, Plain, Link };

    Entry folderEntry(const QString &relativeFolder);
    Entry entryAt(const QString &relativePath) const;

    QString m_root;
    const SyncState &m_local;
    QHash<QString, Entry> m_folders;
};
