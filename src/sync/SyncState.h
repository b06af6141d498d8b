#pragma once

#include "FsObject.h"
#include "ScanLog.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// One view of a sync pair: its objects keyed by relative path (NFC), in ascending UTF-16 order.
// Copies share their contents until one of them changes.
class SyncState
{
public:
    struct ScanResult;

    // Entries this many folder levels below the base or deeper are left out of a scan.
    static constexpr int kMaxFolderDepth = 50;
    // Milliseconds of scanning after which pending events get their turn.
    static constexpr qint64 kEventInterval = 2;

    SyncState() = default;
    explicit SyncState(QMap<QString, FsObject> objects) : m_objects(std::move(objects)) {}

    // Scans the tree below basePath. With a final "/" the keys lie below the base folder; without
    // one they start with the base folder's own name.
    static ScanResult scan(const QString &basePath);
    // As scan, writing to the log given. With a held-back log the scan runs away from the event
    // loop's thread and polls no events.
    static ScanResult scan(const QString &basePath, ScanLog &log);

    int size() const { return static_cast<int>(m_objects.size()); }
    int countFiles() const;
    int countDirs() const;
    QStringList paths() const { return m_objects.keys(); }
    bool contains(const QString &path) const { return m_objects.contains(path); }
    // A copy of the stored object, or an empty object when the path is unknown.
    FsObject object(const QString &path) const { return m_objects.value(path); }
    // Puts the server's object id in; a missing parent id is filled from parentId.
    bool updateObjectId(const QString &path, const QString &parentId, const QString &objectId);

    const QMap<QString, FsObject> &objects() const { return m_objects; }

private:
    // Lists the tree below basePath into objects; false when a folder of it could not be listed.
    static bool scanDir(qint64 &totalSize, const QString &basePath, QMap<QString, FsObject> &objects, ScanLog &log);

    QMap<QString, FsObject> m_objects;
};

// What a local scan gives: the view and the total size of the objects taken, or a failure when
// the tree could not be read whole (then the view must not stand for the local side).
struct SyncState::ScanResult
{
    bool ok = false;
    SyncState state;
    qint64 totalSize = 0;
};
