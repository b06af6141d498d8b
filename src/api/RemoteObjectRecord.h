#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "FsObject.h"

// One file or folder of a file safe as the service lists it.
class RemoteObjectRecord
{
public:
    RemoteObjectRecord() = default;

    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    // False for a path that could leave the safe's folder on disk (".." or "." parts, empty parts,
    // NUL or backslash); such records are not used.
    bool hasCleanPath() const;
    FsObject toFsObject() const;
    // The last path component; empty for a path without components.
    QString fileName() const;
    // True when the path lies in the folder or is the folder itself; "/" and "" hold every object.
    bool isUnder(const QString &folderPath) const;
    bool isDirectChildOf(const QString &folderPath) const;

    // Components at "/", empty parts dropped.
    static QStringList components(const QString &path);

    QString objectId;
    QString path;
    qint64 size = 0;
    QString mtime;
    QString access;
    QString type;
    QString checksum;

private:
    // True when the path starts with every component of the folder; extra gets the count of further ones.
    bool startsWithFolder(const QString &folderPath, qsizetype *extra) const;

    QString m_errorString;
};
