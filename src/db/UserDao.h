/*
 * Declares the access to the user table; the load methods return success and deliver their rows
 * through reference parameters, so that an empty result differs from a failed one.
 */
#pragma once

#include "IUserDao.h"

#include <QObject>

class DravoDatabase;
class QSqlQuery;

// Keeps the table user on the shared connection.
class UserDao : public QObject, public IUserDao
{
    Q_OBJECT
public:
    UserDao(DravoDatabase *database, QObject *parent = nullptr);

    bool loadAllUsers(QList<User> &users) override;
    bool loadUsersWithEncryptedSafes(QMap<qint64, int> &counts) override;
    User createOrUpdate(const QString &accountName, const QString &serverId, bool &created) override;
    bool loadUser(const QString &accountName, const QString &serverId, User &user, bool &found) override;
    void remove(const User &user) override;

private:
    static User readUser(const QSqlQuery &query);

    // Borrowed, never deleted here; it must outlive this object.
    DravoDatabase *m_database;
};
