/*
 * Turns the JSON answer into a list of records, counts them by type and passes a selection of them
 * to RemoteFolderTree, which fills the item model. A record with an unusable path goes to
 * uncleanPaths instead, so it appears in neither the counts nor the tree. A load that fails leaves
 * the list of objects as it was and gives its reason through errorString().
 */
#include "FilesafeObjectsTO.h"

#include <QDebug>
#include <QJsonArray>

#include "JsonUtil.h"
#include "RemoteFolderTree.h"
#include "StringUtil.h"

bool FilesafeObjectsTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    const QJsonArray array = JsonUtil::getArray(data, QStringLiteral("filesafe_objects"), true, ok, m_errorString);
    if (!ok)
        return false;
    // Collected apart from the member, because a later element that is no object or does not load
    // ends the whole load with false.
    QList<RemoteObjectRecord> read;
    read.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonObject object = JsonUtil::toObject(element, ok, m_errorString);
        if (!ok)
            return false;
        RemoteObjectRecord record;
        if (!record.loadFromJsonObject(object)) {
            m_errorString = record.errorString();
            return false;
        }
        if (!record.hasCleanPath()) {
            // One bad record must not cost the user the rest of the safe.
            qWarning() << "FilesafeObjectsTO::loadFromJsonObject: record left out, its path is unusable:"
                       << StringUtil::escapeNonPrintable(record.path)
                       << "id:" << StringUtil::escapeNonPrintable(record.objectId);
            uncleanPaths.append(record.path);
            continue;
        }
        read.append(record);
    }
    objects = read;
    return true;
}

int FilesafeObjectsTO::countOfType(const QString &type) const
{
    int count = 0;
    for (const RemoteObjectRecord &record : objects) {
        if (record.type == type)
            ++count;
    }
    return count;
}

void FilesafeObjectsTO::toItemModel(QStandardItemModel *model, const QString &typeFilter) const
{
    QList<RemoteObjectRecord> candidates;
    for (const RemoteObjectRecord &record : objects) {
        if (typeFilter.isEmpty() || record.type == typeFilter)
            candidates.append(record);
    }
    RemoteFolderTree::fill(model, candidates);
}
