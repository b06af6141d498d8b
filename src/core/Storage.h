#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

class QObject;
class QSettings;
class ServerEntry;

// Small pieces of view state kept between uses, grouped by the object that owns them.
class Storage
{
public:
    enum Flag {
        Persist = 1,  // written into the settings store, otherwise kept in memory for this run
        PerUser = 2,  // dropped when another user logs in
        ReadOnce = 4, // removed when it is loaded
    };

    virtual ~Storage();

    virtual void store(const QString &groupKey, const QVariantMap &values, int flags) = 0;
    virtual void store(const QObject *object, const QVariantMap &values, int flags) = 0;
    virtual QVariantMap load(const QObject *object) = 0;
    // Removes the object's state.
    virtual void take(const QObject *object) = 0;
    virtual void clearUserGroups() = 0;
    virtual QSettings *settings() = 0;
    // A plain settings value outside the state groups.
    virtual void setValue(const QString &group, const QString &key, const QVariant &value) = 0;
    virtual QVariant value(const QString &group, const QString &key) = 0;
    // From now on nothing reaches the settings store: what is stored is kept in memory for this run. Once the
    // profile data of the device is removed, the program ends without writing anything back.
    virtual void stopPersisting() = 0;

    // "<class name>:<object name>": two objects of one class need different object names to keep apart.
    static QString groupKey(const QObject *object);

    // Drops the per-user groups when the server or the user differs from the current one.
    void setUser(const ServerEntry *server, const QString &userServerId);

protected:
    Storage() = default;

private:
    const ServerEntry *m_server = nullptr; // compared by identity only
    QString m_userServerId;
};
