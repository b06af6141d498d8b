#pragma once

#include <QDateTime>
#include <QString>

// The logged-in user as a value: database row id (0 when none), account name,
// prefix of the account's server and the time of the last login.
class User
{
public:
    User() = default;
    User(qint64 id, const QString &accountName, const QString &serverId, const QDateTime &lastLogin);

    qint64 id() const { return m_id; }
    const QString &accountName() const { return m_accountName; }
    const QString &serverId() const { return m_serverId; }
    const QDateTime &lastLogin() const { return m_lastLogin; }

private:
    qint64 m_id = 0;
    QString m_accountName;
    QString m_serverId;
    QDateTime m_lastLogin;
};
