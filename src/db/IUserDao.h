#pragma once

#include <QList>
#include <QMap>
#include <QString>

class User;

// The accounts that have logged in on this device, one row each.
class IUserDao
{
public:
    virtual ~IUserDao() = default;

    // Appends every stored user to users.
    virtual bool loadAllUsers(QList<User> &users) = 0;
    // Sets counts[user id] to the number of locally encrypted sync settings of each such user: by the row, as two
    // accounts of one name on two servers are two users.
    virtual bool loadUsersWithEncryptedSafes(QMap<qint64, int> &counts) = 0;
    // The account's row after inserting it or refreshing its last login; id 0 when that failed.
    virtual User createOrUpdate(const QString &accountName, const QString &serverId, bool &created) = 0;
    // False when the lookup could not run; found and user carry the result otherwise.
    virtual bool loadUser(const QString &accountName, const QString &serverId, User &user, bool &found) = 0;
    virtual void remove(const User &user) = 0;
};
