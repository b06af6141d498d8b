#pragma once

#include <QDateTime>
#include <QString>

// One file or folder of a sync pair as one side sees it (local scan, server listing or the
// state stored after the last synchronisation). Objects compare by their NFC path only.
class FsObject
{
public:
    static const QString typeFile;
    static const QString typeDir;

    FsObject() = default;
    FsObject(const QString &objectId, const QString &path, qint64 size, const QDateTime &localMtime,
             const QDateTime &remoteMtime, const QString &access, const QString &type, const QString &checksum,
             const QString &parentId);
    FsObject(const FsObject &other) = default;
    FsObject(FsObject &&other) noexcept = default;
    FsObject &operator=(const FsObject &other);
    FsObject &operator=(FsObject &&other) noexcept;

    QString objectId() const { return m_objectId; }
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }
    QDateTime localMtime() const { return m_localMtime; }
    QDateTime remoteMtime() const { return m_remoteMtime; }
    QString access() const { return m_access; }
    QString type() const { return m_type; }
    QString checksum() const { return m_checksum; }
    QString parentId() const { return m_parentId; }

    void setLocalMtime(const QDateTime &localMtime);
    void setRemoteMtime(const QDateTime &remoteMtime) { m_remoteMtime = remoteMtime; }
    void setChecksum(const QString &checksum) { m_checksum = checksum; }
    void setSize(qint64 size) { m_size = size; }

    bool hasPath() const { return !m_path.isEmpty(); }
    bool isEmpty() const { return m_path.isEmpty(); }
    bool isFile() const { return m_type == typeFile; }
    bool isDir() const { return m_type == typeDir; }

    QString fileName() const;
    QString dirPath() const;
    int depth() const;

    // True when the object lies strictly below the folder; the path then becomes relative to it.
    // An empty folder or the root counts as containing everything and leaves the path alone.
    bool isInFolder(const QString &folder);

    bool operator==(const FsObject &other) const;
    bool operator!=(const FsObject &other) const { return !(*this == other); }
    bool operator<(const FsObject &other) const;

private:
    void warnIfLocalMtimeInvalid() const;

    QString m_objectId;
    QString m_path;
    qint64 m_size = 0;
    QDateTime m_localMtime;
    QDateTime m_remoteMtime;
    QString m_access;
    QString m_type;
    QString m_checksum;
    QString m_parentId;
};
