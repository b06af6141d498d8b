/*
 * Converts between the fields of a share-link request and its JSON form. toJsonObject nests the
 * ids and the path under "safeObject", with "actions" beside it, and the document and log methods
 * build on its result. loadFromJsonObject reads the same shape back, first into locals and then
 * into the members.
 */
#include "SafeObjectRequestTO.h"

#include "JsonUtil.h"

#include <QDebug>
#include <QJsonArray>

SafeObjectRequestTO::SafeObjectRequestTO(qint64 safeId, qint64 rootFolderId, qint64 id, const QString &path,
                                         const QStringList &actions)
    : m_safeId(safeId), m_rootFolderId(rootFolderId), m_id(id), m_path(path), m_actions(actions)
{
}

QJsonObject SafeObjectRequestTO::toJsonObject() const
{
    QJsonObject object;
    object.insert(keySafeObject, QJsonObject{{keySafeId, m_safeId},
                                             {keyRootFolderId, m_rootFolderId},
                                             {keyId, m_id},
                                             {keyPath, m_path}});
    if (!m_actions.isEmpty())
        object.insert(keyActions, QJsonArray::fromStringList(m_actions));
    return object;
}

QJsonDocument SafeObjectRequestTO::toJsonDocument() const
{
    return QJsonDocument(toJsonObject());
}

// The ok flag is threaded through the reads: the first one that fails skips the rest, so the error
// text kept is that of the first failure.
bool SafeObjectRequestTO::loadFromJsonObject(const QJsonObject &object)
{
    bool ok = false;
    QString error;
    const QJsonObject safeObject = JsonUtil::getObject(object, keySafeObject, true, ok, error);
    qint64 safeId = 0;
    qint64 rootFolderId = 0;
    qint64 id = 0;
    QString path;
    QJsonArray actions;
    if (ok)
        safeId = JsonUtil::getInt64(safeObject, keySafeId, true, ok, error);
    if (ok)
        rootFolderId = JsonUtil::getInt64(safeObject, keyRootFolderId, true, ok, error);
    if (ok)
        id = JsonUtil::getInt64(safeObject, keyId, true, ok, error);
    if (ok)
        path = JsonUtil::getString(safeObject, keyPath, true, ok, error);
    // Asked for with false where the other reads pass true, since toJsonObject writes no "actions"
    // for an empty list.
    if (ok)
        actions = JsonUtil::getArray(object, keyActions, false, ok, error);
    if (!ok) {
        m_errorString = error;
        return false;
    }
    // Members change from here on, once every read has succeeded; a failed load has already
    // returned.
    m_safeId = safeId;
    m_rootFolderId = rootFolderId;
    m_id = id;
    m_path = path;
    m_actions.clear();
    // Going through QVariant turns a number such as 5 into "5", where QJsonValue::toString would
    // give an empty string.
    for (const QJsonValue &action : actions)
        m_actions.append(action.toVariant().toString());
    m_errorString.clear();
    return true;
}

void SafeObjectRequestTO::logJsonFormatted() const
{
    // Without noquote, QDebug would escape the quotes and line breaks of the JSON.
    qDebug().noquote() << "SafeObjectRequestTO::logJsonFormatted: Indented JSON data of the request:"
                       << toJsonDocument().toJson(QJsonDocument::Indented);
}

void SafeObjectRequestTO::logJsonCompact() const
{
    qDebug().noquote() << "SafeObjectRequestTO::logJsonCompact: Compact JSON data of the request:"
                       << toJsonDocument().toJson(QJsonDocument::Compact);
}
