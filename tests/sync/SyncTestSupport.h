#pragma once

#include "FsObject.h"
#include "SyncSetting.h"

#include <QDateTime>
#include <QString>

namespace SyncTest {

// A moment in whole milliseconds from a count of seconds since the epoch, so 10.2 s can be written.
inline QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
}

inline FsObject file(const QString &path, qint64 size, const QDateTime &localMtime = QDateTime(),
                     const QDateTime &remoteMtime = QDateTime(), const QString &checksum = QString(),
                     const QString &objectId = QString())
{
    return FsObject(objectId, path, size, localMtime, remoteMtime, QString(), FsObject::typeFile, checksum,
                    QString());
}

inline FsObject folder(const QString &path, const QString &objectId = QString())
{
    return FsObject(objectId, path, 4096, at(100), at(100), QString(), FsObject::typeDir, QString(), QString());
}

inline SyncSetting setting(const QString &localDir, const QString &remoteDir = QStringLiteral("/"))
{
    SyncSetting result(7);
    result.setLocalDir(localDir);
    result.setRemoteDir(remoteDir);
    result.setSafeId(QStringLiteral("safe-1"));
    result.setSafeName(QStringLiteral("Team"));
    result.setSafeType(QStringLiteral("TEAMSAFE"));
    return result;
}

} // namespace SyncTest
