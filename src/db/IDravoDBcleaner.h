#pragma once

#include <QObject>
#include <QString>

// Removes what the client keeps on this computer about a user; the reset and the uninstaller
// drive it.
class IDravoDBcleaner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Deletes the user's rows (and, with deleteFiles, afterwards the local folders); true when
    // the database part committed.
    virtual bool doCleanup(qint64 userId, bool deleteFiles, bool deleteNonEncryptedSafes) = 0;
    virtual void wipeKeychain(int userId, const QString &accountName, const QString &serverId, bool removeKeys) = 0;
    virtual void wipeQSettings() = 0;
    virtual void stopSynchronisation() = 0;
};
