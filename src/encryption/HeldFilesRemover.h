#pragma once

#include "FsObject.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Deletes, below an open folder, the files the service holds: each regular file that still has the size, the
// modification second and (when one was stored) the checksum stored for it at the last sync; then every folder
// left empty. Every other entry stays where it is and is listed: a changed or new file, a file the sync leaves
// out, a link. Works from the folder's descriptor and enters subfolders without following links, so neither a
// link in the tree nor one swapped in meanwhile leads outside it.
class HeldFilesRemover
{
public:
    // The stored objects by their path relative to the folder.
    explicit HeldFilesRemover(const QHash<QString, FsObject> &synced);

    // True when the folder is empty afterwards.
    bool removeBelow(int folderFd);
    // Whether every entry below the folder is what the service holds, so that removeBelow would leave it empty.
    // Removes nothing, and stops at the first entry that would stay.
    static bool holdsOnlyHeld(int folderFd, const QHash<QString, FsObject> &synced);

    // The entries left in place as the service does not hold them, relative to the folder, in the order met.
    QStringList kept() const { return m_kept; }
    // How many held files or empty folders could not be removed.
    int failures() const { return m_failures; }

private:
    bool removeBelow(int folderFd, const QString &relativeFolder);
    // Records an entry that stays; false when the walk stops there.
    bool keep(const QString &relativePath);
    // The stored state of a file at the path; null when none is stored.
    const FsObject *storedFile(const QString &relativePath) const;

    QHash<QString, FsObject> m_synced; // keyed by the path in composed Unicode form
    QStringList m_kept;
    int m_failures = 0;
    bool m_removing = true;
};
