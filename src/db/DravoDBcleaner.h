#pragma once

#include "IDravoDBcleaner.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

class DravoDatabase;
class IFolderIconOverlay;
class IForcedLogout;
class ILocalDataRemover;
class IResetConfirmationDialog;
class IResetConfirmationDialogFactory;
class ISyncScheduler;
class QSqlDatabase;
class QSqlQuery;
class QWidget;
class UserCredUtil;

// The neighbours the cleaner works with; none is owned.
struct CleanerPeers
{
    IForcedLogout *logout = nullptr;
    ISyncScheduler *syncScheduler = nullptr;
    ILocalDataRemover *localDataRemover = nullptr;
    IFolderIconOverlay *iconOverlay = nullptr;
    IResetConfirmationDialogFactory *confirmationDialogs = nullptr;
};

// Removes a user's rows, the program's settings, the user's credential-store entries and, on
// request, the synchronised folders. Serves the reset action and the uninstaller.
class DravoDBcleaner : public IDravoDBcleaner
{
    Q_OBJECT
public:
    DravoDBcleaner(DravoDatabase *database, const CleanerPeers &peers, QObject *parent = nullptr);

    void setMainWindow(QWidget *mainWindow) { m_mainWindow = mainWindow; }

    bool doCleanup(qint64 userId, bool deleteFiles, bool deleteNonEncryptedSafes) override;
    // The files the last cleanup that deleted files left in place because the service does not hold them.
    QStringList keptFiles() const { return m_keptFiles; }
    void wipeKeychain(int userId, const QString &accountName, const QString &serverId, bool removeKeys) override;
    void wipeQSettings() override;
    // Removes only the settings kept for this one user of the device, the application-wide ones stay.
    void wipeUserSettings(const QString &serverId, const QString &accountName);
    void stopSynchronisation() override;

public slots:
    void on_forgetCredentialsFailed();
    void on_forgetCredentials();

signals:
    void forgetCredentialsFailed();
    void settingsWiped();

private:
    // After the user confirmed the reset: stops the sync, then removes the signed-in user's rows, settings and
    // credentials and, with deleteFiles, the local copies of what the service holds; or nothing, when a safe kept
    // encrypted that holds other files cannot be decrypted, and then the sync goes on.
    void resetSignedInUser(bool deleteFiles);
    bool cleanDatabase(qint64 userId);
    void deleteUserRows(QSqlDatabase &db, qint64 userId);
    void removeFolderIcons();
    void wipeEncryptionKeys(UserCredUtil &credentials, int userId);
    static QList<qint64> selectIds(QSqlDatabase &db, const QString &statement, const QString &placeholder,
                                   qint64 value);
    static void prepareOrThrow(QSqlQuery &query, const QString &statement);
    static void execOrThrow(QSqlQuery &query);

    DravoDatabase *m_database;
    CleanerPeers m_peers;
    QWidget *m_mainWindow = nullptr;
    QPointer<IResetConfirmationDialog> m_dialog;
    // Setting ids of each cleaned user, collected before their rows go, so their keys can be removed.
    QHash<qint64, QList<qint64>> m_removedSettingIds;
    QList<qint64> m_pendingSettingIds;
    QStringList m_keptFiles;
};
