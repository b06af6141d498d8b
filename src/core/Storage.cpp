/*
 * Builds the group keys and tracks the current user, leaving the storing itself to the derived
 * class.
 */
#include "Storage.h"

#include <QMetaObject>
#include <QObject>

Storage::~Storage() = default;

QString Storage::groupKey(const QObject *object)
{
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

void Storage::setUser(const ServerEntry *server, const QString &userServerId)
{
    // Initially the server is null and the id empty, so the first real login also clears the
    // per-user groups.
    if (server == m_server && userServerId == m_userServerId)
        return;
    clearUserGroups();
    m_server = server;
    m_userServerId = userServerId;
}
