/*
 * Runs the removal behind the uninstaller wizard, in two stages. The view's collectData signal
 * starts usersCheck and then openFilesCheck, which pick the next page; its decrypt signal starts
 * uninstall, which goes through decryption, icon overlays, rows, credentials and logout, and ends
 * in finalise. The stages share the member lists: the settings loaded by usersCheck yield the
 * encrypted ones to decrypt, and the users recorded by dataRemoval are those whose credentials go
 * and whom the last page names. Each step reports itself through enter, so m_state tells how far a
 * run came.
 */
#include "Uninstaller.h"

#include "ClientConfig.h"
#include "DaemonCleanup.h"
#include "DatabaseBackup.h"
#include "DravoDBcleaner.h"
#include "DravoSession.h"
#include "FileObjectDao.h"
#include "IFileSystemDriverManager.h"
#include "IFolderIconOverlay.h"
#include "ILoginController.h"
#include "SafeConversionFlag.h"
#include "SafeConverter.h"
#include "ServerList.h"
#include "SyncSettingsDao.h"
#include "UninstallerWizardDialog.h"
#include "UninstallerWizardView.h"
#include "UserCredUtil.h"
#include "UserDao.h"
#include "platform/DesktopEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QSet>
#include <QTimer>

#include <algorithm>

#include <exception>

namespace {
// The name comes from the meta-object that Q_ENUM fills, so a new state needs no entry here. The
// text is static data that nobody frees; a value outside the enumeration gives null.
const char *stateName(Uninstaller::State state)
{
    return QMetaEnum::fromType<Uninstaller::State>().valueToKey(state);
}
} // namespace

// The collaborators are held in QPointers that turn null when their object dies, so a step has to
// test one before calling it. m_parent is a plain pointer, which holds because a QObject parent
// deletes its children with itself.
Uninstaller::Uninstaller(ILoginController *login, UserDao *users, SyncSettingsDao *settings, FileObjectDao *fileObjects,
                         DaemonCleanup *daemonCleanup, IFileSystemDriverManager *drives, DravoDBcleaner *cleaner,
                         const ServerList *servers, QObject *parent)
    : QObject(parent), m_parent(parent), m_login(login), m_users(users), m_settings(settings),
      m_fileObjects(fileObjects), m_daemonCleanup(daemonCleanup), m_drives(drives), m_cleaner(cleaner),
      m_servers(servers)
{
}

// Called before a step does its work, so that after a failure m_state still names the step that
// failed. The numbers of the states are not the order of the run: FOLDER_ICON_REMOVAL (7) and
// USER_DATA_REMOVAL (6) both come before CREDENTIALS_REMOVAL (4).
void Uninstaller::enter(State state)
{
    m_state = state;
    qInfo("Uninstaller state: %s", stateName(state));
}

UninstallerWizardView *Uninstaller::view() const
{
    return m_dialog ? m_dialog->wizardView() : nullptr;
}

void Uninstaller::switchToPage(int page)
{
    if (UninstallerWizardView *wizard = view())
        wizard->switchToWizardPageIndex(page);
}

void Uninstaller::showWizard(QWidget *parent)
{
    // One Uninstaller can serve several runs. Without clearing, users recorded by an earlier run
    // would be shown as removed again, since dataRemoval only appends to the list.
    m_removedUsers.clear();
    m_otherUsersWithEncryptedSafes.clear();
    m_settingsOfCurrentUser.clear();
    m_encryptedSettings.clear();
    m_dialog = UninstallerWizardDialog::showInstance(QPointer<Uninstaller>(this), parent);
    UninstallerWizardView *wizard = view();
    // showInstance may hand back a dialog that is still open and whose view is already connected.
    // The unique connections keep one click from starting a step twice.
    connect(wizard, &UninstallerWizardView::collectData, this, &Uninstaller::onCollectData, Qt::UniqueConnection);
    // The signal is named for the first step only: it starts the whole removal, not just the
    // decryption.
    connect(wizard, &UninstallerWizardView::decrypt, this, &Uninstaller::uninstall, Qt::UniqueConnection);
    connect(wizard, &UninstallerWizardView::openFilesCheckRepeat, this, &Uninstaller::openFilesCheck,
            Qt::UniqueConnection);
}

// The order matters: openFilesCheck reads both lists that usersCheck fills. True means that the
// checks could be made, not that the way is free, since a blocking user or program also gives true
// and shows only in the page chosen. When usersCheck fails, no page is switched and the wizard
// stays where it is.
bool Uninstaller::onCollectData()
{
    bool ok = usersCheck();
    if (ok)
        ok = openFilesCheck();
    qInfo() << "Uninstaller::onCollectData: ok:" << ok;
    return ok;
}

bool Uninstaller::usersCheck()
{
    enter(OTHER_USERS_CHECK);
    if (!m_settings || !m_users) {
        qWarning("Uninstaller::usersCheck: failed to load users");
        return false;
    }
    // This copy serves the rest of the run: openFilesCheck picks the encrypted safes from it, and
    // the folder lists before and after the removal are drawn from it.
    m_settingsOfCurrentUser = m_settings->getSettings();
    QMap<qint64, int> counts;
    QList<User> everyone;
    // The counts are keyed by the user's row id. Both lists are needed, as the second one gives
    // the ids their names.
    if (!m_users->loadUsersWithEncryptedSafes(counts) || !m_users->loadAllUsers(everyone)) {
        qWarning("Uninstaller::usersCheck: failed to load users");
        return false;
    }
    qInfo() << "Uninstaller::usersCheck: loaded" << counts.size() << "user(s) with encrypted safes";
    // By the row: another account of the same name on another server is another user.
    counts.remove(DravoSession::instance()->userId());
    m_otherUsersWithEncryptedSafes = namedCounts(counts, everyone);
    // The confirmation tables are filled only when no other user blocks the removal. They are
    // filled even if programs still hold files open, because a repeated openFilesCheck may lead
    // straight to the confirmation page without coming through here again.
    if (m_otherUsersWithEncryptedSafes.isEmpty()) {
        qInfo() << "Uninstaller::usersCheck: loaded" << everyone.size() << "user(s) to delete";
        if (UninstallerWizardView *wizard = view()) {
            if (!everyone.isEmpty())
                wizard->setUsersToRemove(everyone);
            wizard->setFoldersToKeep(m_settingsOfCurrentUser);
        }
    } else if (UninstallerWizardView *wizard = view()) {
        wizard->setUsersWithEncryptedSafes(m_otherUsersWithEncryptedSafes);
    }
    return true;
}

// Turns row ids into the names shown. If ids 4 and 7 are both called "ann", on servers shown as A
// and B, the result has "ann (A)" and "ann (B)"; under the bare name the second insert would
// replace the first and one count would be lost.
QHash<QString, quint32> Uninstaller::namedCounts(const QMap<qint64, int> &counts, const QList<User> &users) const
{
    QHash<QString, quint32> named;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const auto user = std::find_if(users.cbegin(), users.cend(), [&](const User &u) { return u.id() == it.key(); });
        if (user == users.cend()) {
            // A count without a loaded user still has to block the removal, so it is kept under
            // its number, such as "#12".
            named.insert(QStringLiteral("#%1").arg(it.key()), quint32(it.value()));
            continue;
        }
        // A name that more than one account of the device has is told apart by its server, named as the server
        // list names it.
        const bool nameShared = std::count_if(users.cbegin(), users.cend(), [&](const User &u) {
                                    return u.accountName() == user->accountName();
                                }) > 1;
        // Without a server list the raw server id tells the accounts apart.
        const QString server = m_servers ? m_servers->shownName(user->serverId()) : user->serverId();
        const QString name =
            nameShared ? QStringLiteral("%1 (%2)").arg(user->accountName(), server) : user->accountName();
        named.insert(name, quint32(it.value()));
    }
    return named;
}

// Also runs by itself when the user repeats the check, so it rebuilds m_encryptedSettings from the
// settings already loaded instead of adding to it. The users and settings themselves are not read
// again.
bool Uninstaller::openFilesCheck()
{
    enter(OPEN_FILES_CHECK);
    m_encryptedSettings.clear();
    for (const SyncSetting &setting : std::as_const(m_settingsOfCurrentUser)) {
        if (setting.isEncrypted())
            m_encryptedSettings << setting;
    }
    qInfo() << "Uninstaller::openFilesCheck: number of encrypted safes for current user:" << m_encryptedSettings.size();
    QStringList programs;
    if (m_daemonCleanup) {
        for (const SyncSetting &setting : std::as_const(m_encryptedSettings)) {
            // A program that holds files in several safes is listed once.
            for (const QString &program : m_daemonCleanup->appsHoldingFiles(setting)) {
                if (!programs.contains(program))
                    programs << program;
            }
        }
    }
    if (programs.isEmpty()) {
        qInfo("Uninstaller::openFilesCheck: no blocking open apps found");
    } else {
        qInfo() << "Uninstaller::openFilesCheck: found blocking app(s):" << programs;
        if (UninstallerWizardView *wizard = view())
            wizard->populateOpenAppsList(programs);
    }
    // Another user's encrypted safes outrank open programs: closing programs would not help, and
    // that page offers nothing but cancelling. Confirmation is reached only when both lists are
    // empty.
    if (!m_otherUsersWithEncryptedSafes.isEmpty()) {
        qInfo("Uninstaller::openFilesCheck: switch to encrypted safes page");
        switchToPage(UninstallerWizardView::USERS_WITH_ENCRYPTED_SAFES_PAGE_INDEX);
    } else if (!programs.isEmpty()) {
        qInfo("Uninstaller::openFilesCheck: switch to apps using files page");
        switchToPage(UninstallerWizardView::APPS_USING_FILES_PAGE_INDEX);
    } else {
        qInfo("Uninstalled::openFilesCheck: switch to two lists page for confirmation");
        switchToPage(UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX);
    }
    return true;
}

// Each step runs only if those before it succeeded, except credentialsRemoval, which follows
// dataRemoval whatever its result. With a login controller, true means that the logout was
// requested; the closing page then comes from on_logout.
bool Uninstaller::uninstall()
{
    // Set for the whole removal and cleared on every way out, an exception included: meanwhile automatic syncs,
    // the safe-list refresh and a switch to offline wait.
    const SafeConversionScope conversion;
    bool ok = true;
    try {
        switchToPage(UninstallerWizardView::DECRYPTION_IN_PROGRESS_PAGE_INDEX);
        ok = decryption();
        switchToPage(UninstallerWizardView::PROFILE_REMOVAL_IN_PROGRESS_PAGE_INDEX);
        // A failed decryption removes nothing: the user stays logged in and keeps syncing.
        if (ok && m_cleaner)
            m_cleaner->stopSynchronisation();
        // The overlays go while the settings rows are still there: the empty list makes
        // folderIconRemoval read the folders from them, and dataRemoval comes next.
        if (ok)
            ok = folderIconRemoval({});
        if (ok) {
            ok = dataRemoval();
            // Users whose rows went lose their credentials and database key even when another user's cleanup
            // failed, so that no later run finds them; the logout waits for a complete removal.
            const bool credentialsRemoved = credentialsRemoval();
            // Joined only after the call. Written as one expression, a failed dataRemoval would
            // short-circuit and skip the credentials of the users already removed.
            ok = ok && credentialsRemoved;
        }
        // The program's entries in the user's desktop folders (start at login, the share-link actions) go too.
        if (ok)
            DesktopEntries::removeAll();
        if (ok)
            ok = logout();
    } catch (const std::exception &e) {
        // Nothing may leave this slot by exception, as Qt does not support throwing through signal
        // delivery. An exception counts as a failed step and leads to the error page.
        qWarning() << "Uninstaller::uninstall exception:" << e.what();
        ok = false;
    } catch (...) {
        qWarning("Uninstaller::uninstall unknown exception");
        ok = false;
    }
    if (!ok)
        switchToPage(UninstallerWizardView::ERROR_PAGE);
    return ok;
}

bool Uninstaller::decryption()
{
    enter(DECRYPTION);
    // Converts the safes found by the latest openFilesCheck. On failure the marks below stay as
    // they are.
    if (!SafeConverter::convert(m_drives, m_settings, m_encryptedSettings, QPointer<QObject>(m_parent))) {
        qWarning("Uninstaller::decryption failed");
        return false;
    }
    // These copies were loaded before the conversion. finalise lists them as kept folders, and the
    // view draws a padlock on a folder still marked as encrypted.
    for (SyncSetting &setting : m_settingsOfCurrentUser)
        setting.setEncryption(0);
    return true;
}

// An empty list stands for all settings, not for none. Without a settings object or an overlay
// there is nothing to take off, and the step still succeeds, so icons never hold up the removal.
bool Uninstaller::folderIconRemoval(QList<SyncSetting> settings)
{
    enter(FOLDER_ICON_REMOVAL);
    if (!m_settings)
        return true;
    if (settings.isEmpty())
        settings = m_settings->getAllSettings();
    if (IFolderIconOverlay *overlay = m_settings->iconOverlay()) {
        for (const SyncSetting &setting : std::as_const(settings))
            overlay->removeOverlay(setting);
    }
    return true;
}

// One user's failure does not stop the others. With three users of whom one still has an encrypted
// safe, two are removed and recorded, the result is false, only the settings of those two are
// wiped, and uninstall shows the error page.
bool Uninstaller::dataRemoval()
{
    enter(USER_DATA_REMOVAL);
    QList<User> everyone;
    // Read after the decryption: a user still listed here keeps a storage folder that only the key opens.
    QMap<qint64, int> stillEncrypted;
    // Both lists are loaded before the first row goes, so a failed load leaves every user as they
    // were.
    if (!m_users || !m_cleaner || !m_users->loadAllUsers(everyone) ||
        !m_users->loadUsersWithEncryptedSafes(stillEncrypted)) {
        qWarning("Uninstaller::dataRemoval failed to load users");
        return false;
    }
    bool ok = true;
    for (const User &user : std::as_const(everyone)) {
        if (stillEncrypted.contains(user.id())) {
            ok = false;
            qWarning() << "Uninstaller::dataRemoval: kept the data of a user with encrypted safes:"
                       << user.accountName();
        } else if (m_cleaner->doCleanup(user.id(), false, false)) {
            // Only a completed cleanup puts a user on this list, and credentialsRemoval wipes
            // nobody else's keychain.
            m_removedUsers << user;
        } else {
            ok = false;
            qWarning() << "Uninstaller::dataRemoval failed to remove data for:" << user.accountName();
        }
    }
    if (ok) {
        // Before the settings go: the backup copy may note its time there.
        replaceDatabaseBackups();
        m_cleaner->wipeQSettings();
        emit settingsRemoved();
    } else {
        // The users that remain keep their settings, and so does the program, which goes on running for them.
        for (const User &user : std::as_const(m_removedUsers))
            m_cleaner->wipeUserSettings(user.serverId(), user.accountName());
    }
    return ok;
}

// The old copies go before the new one is made, since the loop could otherwise delete the fresh
// copy. A missing file only makes QFile::remove return false, which is ignored, and a failed copy
// is logged without undoing the removal.
void Uninstaller::replaceDatabaseBackups()
{
    ClientConfig *config = ClientConfig::instance();
    if (!config)
        return;
    const QString databasePath = config->databasePath();
    // Generations count from 1 and the last one is included: with three of them, the paths for 1,
    // 2 and 3 are removed.
    for (int generation = 1; generation <= DatabaseBackup::backupGenerations; ++generation)
        QFile::remove(DatabaseBackup::numberedBackupPath(databasePath, generation));
    QFile::remove(databasePath + QStringLiteral(".bak"));
    if (!DatabaseBackup::tryBackup(config->appConfig(), databasePath))
        qWarning("Uninstaller::dataRemoval: the emptied database could not be copied as its backup");
}

// Works on the users that dataRemoval recorded, so it has to run after it. It returns true on each
// path; an exception from wiping a keychain passes through to uninstall and fails the run there.
bool Uninstaller::credentialsRemoval()
{
    enter(CREDENTIALS_REMOVAL);
    qInfo() << "Uninstaller::credentialsRemoval loaded" << m_removedUsers.size() << "user(s) to delete";
    if (!m_cleaner)
        return true;
    for (const User &user : std::as_const(m_removedUsers))
        m_cleaner->wipeKeychain(int(user.id()), user.accountName(), user.serverId(), true);
    // With the last account gone, the program's own items leave the credential store as well; while any
    // account is left in them (its cleanup failed), they stay.
    try {
        const int removed = UserCredUtil().removeEmptyDocuments();
        qInfo() << "Uninstaller::credentialsRemoval removed" << removed << "empty credential document(s)";
    } catch (const std::exception &e) {
        // Leftover empty documents are no reason to refuse the logout, so this failure is only
        // logged.
        qWarning() << "Uninstaller::credentialsRemoval: the credential documents could not be checked:" << e.what();
    }
    return true;
}

bool Uninstaller::logout()
{
    enter(LOGOUT);
    // With no login controller no signal will arrive, so the closing step runs at once.
    if (!m_login)
        return finalise();
    // Connected before the logout is asked for, because the signal may come while forceLogout is
    // still running.
    connect(m_login, &ILoginController::loggedOut, this, &Uninstaller::on_logout, Qt::UniqueConnection);
    m_login->forceLogout();
    return true;
}

void Uninstaller::on_logout()
{
    // The connection serves this one logout. Left in place, a later logout would run finalise
    // again.
    if (m_login)
        disconnect(m_login, &ILoginController::loggedOut, this, &Uninstaller::on_logout);
    bool ok = false;
    // When the signal arrives later, uninstall has already returned and its handlers no longer
    // apply, so exceptions are caught here as well.
    try {
        ok = finalise();
    } catch (const std::exception &e) {
        qWarning() << "Uninstaller::uninstall exception:" << e.what();
    } catch (...) {
        qWarning("Uninstaller::uninstall unknown exception");
    }
    if (ok)
        qInfo("Uninstaller::uninstall finished successfully");
    else
        qInfo("Uninstaller::uninstall finished, failed at step: %s", stateName(m_state));
}

// The tables are filled before the page is shown. The folders come from the copy taken in
// usersCheck, as the rows behind them are gone by now.
bool Uninstaller::finalise()
{
    enter(FINALISE);
    if (UninstallerWizardView *wizard = view()) {
        wizard->setRemovedUsers(m_removedUsers);
        wizard->setKeptFolders(m_settingsOfCurrentUser);
    }
    switchToPage(UninstallerWizardView::OPERATION_SUCCESSFUL_PAGE_INDEX);
    return true;
}

void Uninstaller::close()
{
    qInfo("Uninstaller::close: quit app");
    // quit only asks the event loop to end and returns, so the timer below is still set. With this
    // object as its context, the timer's call is dropped if the object is deleted first.
    QCoreApplication::quit();
    // Once more, should the first request not have ended the event loop.
    QTimer::singleShot(2000, this, [] { QCoreApplication::quit(); });
}
