/*
 * Turns one listed object from JSON into a record and answers where it lies in the folder tree.
 * Paths are compared by whole components rather than as text, so "/a/b" and "a//b/" name the same
 * place. The folder tests share startsWithFolder(), which also counts how many levels deeper the
 * object lies.
 */
#include "RemoteObjectRecord.h"

#include "JsonUtil.h"
#include "RelativePath.h"
#include "StringUtil.h"

bool RemoteObjectRecord::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    QString &error = m_errorString;
    const QString id = JsonUtil::getString(data, QStringLiteral("object_id"), true, ok, error);
    if (!ok)
        return false;
    const QString objectPath = JsonUtil::getString(data, QStringLiteral("path"), true, ok, error);
    if (!ok)
        return false;
    const qint64 objectSize = JsonUtil::getInt64(data, QStringLiteral("size"), true, ok, error);
    if (!ok)
        return false;
    const QString modified = JsonUtil::getString(data, QStringLiteral("mtime"), true, ok, error);
    if (!ok)
        return false;
    const QString accessValue = JsonUtil::getString(data, QStringLiteral("access"), true, ok, error);
    if (!ok)
        return false;
    const QString typeValue = JsonUtil::getString(data, QStringLiteral("type"), true, ok, error);
    if (!ok)
        return false;
    const QString sum = JsonUtil::getString(data, QStringLiteral("checksum"), true, ok, error);
    if (!ok)
        return false;
    // Assigned only after all seven reads succeeded, so a failed load changes nothing but the
    // error text.
    objectId = id;
    path = objectPath;
    size = objectSize;
    mtime = modified;
    access = accessValue;
    type = typeValue;
    checksum = sum;
    return true;
}

bool RemoteObjectRecord::hasCleanPath() const
{
    return RelativePath::isClean(path);
}

FsObject RemoteObjectRecord::toFsObject() const
{
    // The record knows a single time, mtime, so the other date is passed as a null QDateTime.
    return FsObject(objectId, path, size, QDateTime(), StringUtil::parseDateTime(mtime), access, type, checksum,
                    QString());
}

QStringList RemoteObjectRecord::components(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString RemoteObjectRecord::fileName() const
{
    const QStringList parts = components(path);
    return parts.isEmpty() ? QString() : parts.last();
}

bool RemoteObjectRecord::startsWithFolder(const QString &folderPath, qsizetype *extra) const
{
    // Comparing parts keeps "/ab/c" out of the folder "/a", which a plain text prefix would let
    // in.
    const QStringList own = components(path);
    const QStringList folder = components(folderPath);
    // Also keeps own.at(i) in range below. On every false return extra is left untouched.
    if (own.size() < folder.size())
        return false;
    for (qsizetype i = 0; i < folder.size(); ++i) {
        if (own.at(i) != folder.at(i))
            return false;
    }
    *extra = own.size() - folder.size();
    return true;
}

bool RemoteObjectRecord::isUnder(const QString &folderPath) const
{
    qsizetype extra = 0;
    // The folder "/" has no components and so matches any path; an object without components must
    // be ruled out separately.
    return !components(path).isEmpty() && startsWithFolder(folderPath, &extra);
}

bool RemoteObjectRecord::isDirectChildOf(const QString &folderPath) const
{
    qsizetype extra = 0;
    // For the folder "/a", the path "/a/b" gives extra = 1 and passes, while "/a" gives 0 and
    // "/a/b/c" gives 2.
    return startsWithFolder(folderPath, &extra) && extra == 1;
}
