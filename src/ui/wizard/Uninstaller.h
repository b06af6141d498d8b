#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include "SyncSetting.h"
#include "User.h"

class DaemonCleanup;
class DravoDBcleaner;
class FileObjectDao;
class IFileSystemDriverManager;
class ILoginController;
class ServerList;
class SyncSettingsDao;
class UninstallerWizardDialog;
class UninstallerWizardView;
class UserDao;

// Removes the local profile data of every user of this device before the program is removed by hand, keeping all
// local folders and files: refuses while another user keeps a locally encrypted safe or programs hold files open
// in the current user's, decrypts the current user's encrypted safes, removes the rows, credentials, database keys
// and settings of all users, logs out and quits. Drives the uninstaller wizard page by page.
class Uninstaller : public QObject
{
    Q_OBJECT

public:
    enum State {
        INITIALISATION = 0,
        OTHER_USERS_CHECK = 1,
        OPEN_FILES_CHECK = 2,
        DECRYPTION = 3,
        CREDENTIALS_REMOVAL = 4,
        LOGOUT = 5,
        USER_DATA_REMOVAL = 6,
        FOLDER_ICON_REMOVAL = 7,
        FINALISE = 8
    };
    Q_ENUM(State)

    Uninstaller(ILoginController *login, UserDao *users, SyncSettingsDao *settings, FileObjectDao *fileObjects,
                DaemonCleanup *daemonCleanup, IFileSystemDriverManager *drives, DravoDBcleaner *cleaner,
                const ServerList *servers, QObject *parent = nullptr);

    void showWizard(QWidget *parent);
    // Ends the program, once the wizard's last page is closed.
    void close();

    State state() const { return m_state; }

signals:
    // Every setting of the device is gone; nothing may write the settings store again before the program ends.
    void settingsRemoved();

public slots:
    bool onCollectData();
    bool uninstall();
    bool openFilesCheck();
    void on_logout();

private:
    bool usersCheck();
    bool decryption();
    bool folderIconRemoval(QList<SyncSetting> settings);
    bool dataRemoval();
    bool credentialsRemoval();
    bool logout();
    bool finalise();

    void enter(State state);
    // The counts of the users' encrypted settings by account name as the wizard shows them.
    QHash<QString, quint32> namedCounts(const QMap<qint64, int> &counts, const QList<User> &users) const;
    // The live wizard's view; null once the dialog is gone, and then the page and table changes are skipped.
    UninstallerWizardView *view() const;
    void switchToPage(int page);
    // A complete removal leaves no copy of the removed rows in the database's backups.
    static void replaceDatabaseBackups();

    QObject *m_parent;
    State m_state = INITIALISATION;
    QPointer<ILoginController> m_login;
    QPointer<UserDao> m_users;
    QPointer<SyncSettingsDao> m_settings;
    QPointer<FileObjectDao> m_fileObjects;
    QPointer<DaemonCleanup> m_daemonCleanup;
    QPointer<IFileSystemDriverManager> m_drives;
    QPointer<DravoDBcleaner> m_cleaner;
    QPointer<const ServerList> m_servers;
    QPointer<UninstallerWizardDialog> m_dialog;
    QHash<QString, quint32> m_otherUsersWithEncryptedSafes;
    QList<SyncSetting> m_settingsOfCurrentUser;
    QList<SyncSetting> m_encryptedSettings;
    QList<User> m_removedUsers;
};
