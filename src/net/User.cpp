/*
 * Fills a user in one step; the class has no setters.
 */
#include "User.h"

User::User(qint64 id, const QString &accountName, const QString &serverId, const QDateTime &lastLogin)
    : m_id(id), m_accountName(accountName), m_serverId(serverId), m_lastLogin(lastLogin)
{
}
