// The removal of this device's profile data, opened from the application menu of the real window after a real
// login: the wizard's pages, what goes (every user's rows and backups, their credentials, every setting) and
// what stays (the synced folders and everything outside the program's own files).
#include "ClientConfig.h"
#include "DatabaseBackup.h"
#include "DatabaseTestSupport.h"
#include "DravoDBcleaner.h"
#include "DravoSession.h"
#include "GlobalActions.h"
#include "IAppConfig.h"
#include "LocalFolderSupport.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxAnswers.h"
#include "MultiSyncher.h"
#include "PushButton.h"
#include "SafeConversionFlag.h"
#include "StartOnStartup.h"
#include "TestApplication.h"
#include "Uninstaller.h"
#include "UninstallerTableElement.h"
#include "UninstallerTestSupport.h"
#include "UninstallerWizardDialog.h"
#include "UninstallerWizardView.h"
#include "UserCredUtil.h"
#include "UserDao.h"
#include "platform/ShareLinkActions.h"
#include "platform/XdgAutostartEntry.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace LocalFolderSupport;
using namespace UninstallerTestSupport;

namespace {

// The wizard's tables only show: no cell takes the focus or can become the current one, which the style frames.
void verifyNoCellIsFramed(QTableWidget *table)
{
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            QCOMPARE(table->model()->flags(table->model()->index(row, column)), Qt::NoItemFlags);
    }
    // What a focus-in or a click would do to the first cell.
    if (table->rowCount() > 0)
        table->setCurrentIndex(table->model()->index(0, 0));
    QVERIFY(!table->currentIndex().isValid());
}

} // namespace

class TestUninstaller : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainWindowFixture> m_fixture;

    UninstallerWizardDialog *openWizard() { return UninstallerTestSupport::openWizard(m_fixture->window()); }

    // A second user of this device as a login leaves it: a user row, a stored password and a database key; of
    // the signed-in user's server unless another is given.
    qint64 addOtherUser(const QString &accountName, QString serverId = QString())
    {
        if (serverId.isEmpty())
            serverId = DravoSession::instance()->user().serverId();
        bool created = false;
        const User user = m_fixture->users()->createOrUpdate(accountName, serverId, created);
        UserCredUtil().storePassword(user.serverId(), accountName, QStringLiteral("secret"));
        UserCredUtil().setDatabaseKey(int(user.id()), QByteArray(32, 'b'));
        return user.id();
    }

    // An encrypted sync setting of another user, as that user's logins stored it, with its key; its id.
    static int addEncryptedSettingOf(qint64 userId)
    {
        QSqlQuery query(DatabaseTestSupport::connection());
        query.prepare("insert into file_safe (user_id, safe_id, safe_name) values (:u, 'S-BOB', 'Bob''s')");
        query.bindValue(":u", userId);
        if (!query.exec())
            return 0;
        const qint64 safe = query.lastInsertId().toLongLong();
        query.prepare("insert into sync_setting (file_safe_id, local_dir, encryption) values (:f, '/data/Bob/', 2)");
        query.bindValue(":f", safe);
        if (!query.exec())
            return 0;
        const int setting = query.lastInsertId().toInt();
        UserCredUtil().setEncryptionKey(setting, QByteArray(32, 'e'));
        return setting;
    }

    static QByteArray encryptionKey(int settingId)
    {
        try {
            return UserCredUtil().getEncryptionKey(settingId);
        } catch (...) {
            return QByteArray();
        }
    }

    static int rowsOf(qint64 userId)
    {
        return countIn(ClientConfig::instance()->databasePath(),
                       QStringLiteral("select (select count(*) from user where id = %1) + (select count(*) from "
                                      "file_safe where user_id = %1) + (select count(*) from sync_setting s join "
                                      "file_safe f on f.id = s.file_safe_id where f.user_id = %1);")
                           .arg(userId));
    }

    // Where the settings store keeps one user's keys: "user/<server prefix>/<account name>".
    static QString userGroup(const QString &serverPrefix, const QString &accountName)
    {
        return QStringLiteral("user/") + serverPrefix + QLatin1Char('/') + accountName;
    }

    // The keys the settings store holds below the group.
    static QStringList keysBelow(const QString &group)
    {
        QSettings settings;
        settings.beginGroup(group);
        return settings.allKeys();
    }

private slots:
    // One window fixture for the program, as its service's certificates are trusted once per process.
    void initTestCase()
    {
        MainWindowFixture::prepareProcess();
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void init()
    {
        if (m_fixture->currentPage() != 1)
            QVERIFY(m_fixture->logInToMainPage());
    }

    void cleanup() { delete liveDialog(); }

    void theEntryIsOfferedOnlyWhileLoggedIn()
    {
        QVERIFY(uninstallAction(m_fixture->window())->isVisible());
        QVERIFY(m_fixture->logOut());
        QVERIFY(!uninstallAction(m_fixture->window())->isVisible());
    }

    void anotherUsersEncryptedSafeStopsTheRun()
    {
        const qint64 bob = addOtherUser(QStringLiteral("bob@example.org"));
        QVERIFY(addEncryptedSettingOf(bob));
        const QString databasePath = ClientConfig::instance()->databasePath();

        UninstallerWizardDialog *dialog = openWizard();
        QVERIFY(dialog);
        click(dialog, "continueButton_P1");
        QCOMPARE(dialog->wizardView()->currentIndex(),
                 int(UninstallerWizardView::USERS_WITH_ENCRYPTED_SAFES_PAGE_INDEX));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Uninstallation problem"));
        auto *table = child<QTableWidget>(dialog, "table_P2");
        QCOMPARE(rowTexts(table), QStringList{QStringLiteral("bob@example.org")});
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("encrypted safes: 1"));
        verifyNoCellIsFramed(table);
        // This page only lets the user leave.
        QVERIFY(!child<PushButton>(dialog, "continueButton_P4")->isVisible());
        const QPointer<UninstallerWizardDialog> cancelled = dialog;
        click(dialog, "cancelButton_P2");
        QTRY_VERIFY(!cancelled);

        QVERIFY(!m_fixture->login()->isLoggedOut());
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user;")), 2);
        QVERIFY(hasDatabaseKey(int(bob)));

        // A new opening starts over on the first page with a fresh dialog.
        UninstallerWizardDialog *again = openWizard();
        QVERIFY(again);
        QCOMPARE(again->wizardView()->currentIndex(), int(UninstallerWizardView::PAGE_INDEX_0));
        QCOMPARE(child<QTableWidget>(again, "table_P2")->rowCount(), 0);
        // Bob is gone again for the tests that follow.
        QVERIFY(m_fixture->cleaner()->doCleanup(bob, false, false));
    }

    // The same account name on another server is another user: its encrypted safe stops the wizard on the page
    // that names it, told apart by its server as the server list names it, and keeps its rows and key.
    void anotherServersAccountOfTheSameNameStopsTheRun_data()
    {
        QTest::addColumn<QString>("serverPrefix");
        QTest::addColumn<QString>("shownServer");
        QTest::newRow("the default server") << "PROD" << "Kelvara";
        QTest::newRow("another listed server") << "KVRATEST" << "Acceptance";
        QTest::newRow("a server no longer listed") << "OTHER" << "OTHER";
    }

    void anotherServersAccountOfTheSameNameStopsTheRun()
    {
        QFETCH(QString, serverPrefix);
        QFETCH(QString, shownServer);
        const User me = DravoSession::instance()->user();
        const qint64 twin = addOtherUser(me.accountName(), serverPrefix);
        QVERIFY(twin != me.id());
        // A failed row leaves no twin behind for the next.
        auto removeTwin = qScopeGuard([&] { m_fixture->cleaner()->doCleanup(twin, false, false); });
        const int twinsSetting = addEncryptedSettingOf(twin);
        QVERIFY(twinsSetting);

        UninstallerWizardDialog *dialog = openWizard();
        QVERIFY(dialog);
        click(dialog, "continueButton_P1");
        QCOMPARE(dialog->wizardView()->currentIndex(),
                 int(UninstallerWizardView::USERS_WITH_ENCRYPTED_SAFES_PAGE_INDEX));
        auto *table = child<QTableWidget>(dialog, "table_P2");
        QCOMPARE(rowTexts(table), QStringList{QStringLiteral("%1 (%2)").arg(me.accountName(), shownServer)});
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("encrypted safes: 1"));
        const QPointer<UninstallerWizardDialog> cancelled = dialog;
        click(dialog, "cancelButton_P2");
        QTRY_VERIFY(!cancelled);

        QCOMPARE(rowsOf(twin), 3);
        QCOMPARE(encryptionKey(twinsSetting), QByteArray(32, 'e'));
        QVERIFY(hasDatabaseKey(int(twin)));
        QVERIFY(!m_fixture->login()->isLoggedOut());
        removeTwin.dismiss();
        QVERIFY(m_fixture->cleaner()->doCleanup(twin, false, false));
    }

    void aProgramHoldingFilesStopsTheRunUntilItEnds()
    {
        SyncSetting vault = m_fixture->addSyncedFolder();
        QVERIFY(vault.id());
        vault.setEncryption(2);
        QVERIFY(m_fixture->syncSettings()->updateLocalEncryption(vault));
        // A program working in the encrypted safe's folder.
        verifyProgramInFolderStopsTheRun(m_fixture->window(), vault.localDir());
        QVERIFY(m_fixture->syncSettings()->remove(m_fixture->syncSettings()->getSetting(vault.id()), false));
    }

    void aFailedDecryptionRemovesNothing()
    {
        // The drive control of the window runs no daemon: the encrypted safe has no storage folder to decrypt,
        // and the conversion's box telling so is closed.
        const MessageBoxAnswers boxes({});
        SyncSetting vault = m_fixture->addSyncedFolder();
        QVERIFY(vault.id());
        vault.setEncryption(2);
        QVERIFY(m_fixture->syncSettings()->updateLocalEncryption(vault));
        const QString databasePath = ClientConfig::instance()->databasePath();
        const QStringList settingsBefore = QSettings().allKeys();

        UninstallerWizardDialog *dialog = openWizard();
        QVERIFY(dialog);
        click(dialog, "continueButton_P1");
        QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX));
        click(dialog, "continueButton_P4");
        QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::ERROR_PAGE));
        QCOMPARE(m_fixture->uninstaller()->state(), Uninstaller::DECRYPTION);
        QVERIFY(!isSafeConversionActive());
        // The user stays logged in and keeps syncing; nothing is removed.
        QVERIFY(!m_fixture->login()->isLoggedOut());
        QVERIFY(m_fixture->scheduler()->isSyncTimerActive());
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user;")), 1);
        QCOMPARE(QSettings().allKeys(), settingsBefore);
        const QPointer<UninstallerWizardDialog> closed = dialog;
        click(dialog, "okButton_P9");
        QTRY_VERIFY(!closed);
        QVERIFY(m_fixture->syncSettings()->remove(m_fixture->syncSettings()->getSetting(vault.id()), false));
    }

    // Should a removal run all the same, a user whose safe is still encrypted keeps its rows, key and settings;
    // the others go, and so do their settings alone.
    void aRunKeepsTheUserWhoseSafeIsStillEncrypted()
    {
        const MessageBoxAnswers boxes({});
        const User me = DravoSession::instance()->user();
        const qint64 twin = addOtherUser(me.accountName(), QStringLiteral("OTHER"));
        const int twinsSetting = addEncryptedSettingOf(twin);
        QVERIFY(twinsSetting);
        const qint64 carol = addOtherUser(QStringLiteral("carol@example.org"));
        QSettings().setValue(userGroup(QStringLiteral("OTHER"), me.accountName()) + QStringLiteral("/k"), 1);
        QSettings().setValue(userGroup(me.serverId(), QStringLiteral("carol@example.org")) + QStringLiteral("/k"), 1);
        // The signed-in user's rows stay too, so that the fixture's login goes on.
        QSqlQuery query(DatabaseTestSupport::connection());
        QVERIFY(query.exec(QStringLiteral("create trigger keep_signed_in_user before delete on user when old.id = %1 "
                                          "begin select raise(abort, 'kept'); end;")
                               .arg(me.id())));
        auto dropTrigger = qScopeGuard([&] { query.exec(QStringLiteral("drop trigger keep_signed_in_user;")); });

        UninstallerWizardDialog *dialog = openWizard();
        QVERIFY(dialog);
        QVERIFY(m_fixture->uninstaller()->onCollectData());
        QVERIFY(!m_fixture->uninstaller()->uninstall());
        QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::ERROR_PAGE));

        QCOMPARE(rowsOf(twin), 3);
        QCOMPARE(encryptionKey(twinsSetting), QByteArray(32, 'e'));
        QVERIFY(hasDatabaseKey(int(twin)));
        QCOMPARE(keysBelow(userGroup(QStringLiteral("OTHER"), me.accountName())), QStringList{"k"});
        QCOMPARE(rowsOf(carol), 0);
        QVERIFY(!hasDatabaseKey(int(carol)));
        QVERIFY(keysBelow(userGroup(me.serverId(), QStringLiteral("carol@example.org"))).isEmpty());

        const QPointer<UninstallerWizardDialog> closed = dialog;
        click(dialog, "okButton_P9");
        QTRY_VERIFY(!closed);
        QVERIFY(m_fixture->cleaner()->doCleanup(twin, false, false));
    }

    // The signed-in user's rows cannot go (a trigger refuses their deletion): the two others still lose their rows
    // and credentials, the signed-in user keeps both, stays logged in, and the numbered backups stay.
    void oneUserFailingKeepsOnlyThatUsersData()
    {
        const MessageBoxAnswers boxes({});
        const qint64 alice = DravoSession::instance()->userId();
        const qint64 bob = addOtherUser(QStringLiteral("bob@example.org"));
        const qint64 carol = addOtherUser(QStringLiteral("carol@example.org"));
        const QString databasePath = ClientConfig::instance()->databasePath();
        const QString numberedBackup = DatabaseBackup::numberedBackupPath(databasePath, 1);
        QVERIFY(QFile::copy(databasePath, numberedBackup));
        QSqlQuery query(DatabaseTestSupport::connection());
        QVERIFY(query.exec(QStringLiteral("create trigger keep_signed_in_user before delete on user when old.id = %1 "
                                          "begin select raise(abort, 'kept'); end;")
                               .arg(alice)));
        // What the settings store holds for the signed-in user, for the program, and for one that goes.
        const QString aliceGroup =
            userGroup(DravoSession::instance()->user().serverId(), DravoSession::instance()->user().accountName());
        const QString bobGroup =
            userGroup(DravoSession::instance()->user().serverId(), QStringLiteral("bob@example.org"));
        QSettings().setValue(aliceGroup + QStringLiteral("/password/timeoutSeconds"), 20);
        QSettings().setValue(bobGroup + QStringLiteral("/password/timeoutSeconds"), 40);
        QSettings().setValue(QStringLiteral("app/sync_interval_minutes"), 25);
        QStringList keptSettings = QSettings().allKeys();
        keptSettings.removeAll(bobGroup + QStringLiteral("/password/timeoutSeconds"));

        UninstallerWizardDialog *dialog = openWizard();
        QVERIFY(dialog);
        click(dialog, "continueButton_P1");
        QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX));
        click(dialog, "continueButton_P4");
        QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::ERROR_PAGE));
        QVERIFY(!isSafeConversionActive());

        QCOMPARE(countIn(databasePath,
                         QStringLiteral("select count(*) from user where id in (%1, %2);").arg(bob).arg(carol)),
                 0);
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user where id = %1;").arg(alice)), 1);
        QVERIFY(!hasDatabaseKey(int(bob)));
        QVERIFY(!hasDatabaseKey(int(carol)));
        QVERIFY(hasDatabaseKey(int(alice)));
        QVERIFY(QFileInfo::exists(numberedBackup));
        QVERIFY(!m_fixture->login()->isLoggedOut());
        // The users that remain keep their settings, and so does the program; only the removed users' go.
        QCOMPARE(QSettings().allKeys(), keptSettings);
        QCOMPARE(QSettings().value(aliceGroup + QStringLiteral("/password/timeoutSeconds")).toInt(), 20);
        QVERIFY(keysBelow(bobGroup).isEmpty());

        const QPointer<UninstallerWizardDialog> closed = dialog;
        click(dialog, "okButton_P9");
        QTRY_VERIFY(!closed);
        QVERIFY(query.exec(QStringLiteral("drop trigger keep_signed_in_user;")));
        QVERIFY(QFile::remove(numberedBackup));
    }

    // Last: the run leaves the device without any user.
    void aCompleteRunRemovesTheProfilesAndKeepsTheFolders()
    {
        const SyncSetting folder = m_fixture->addSyncedFolder();
        QVERIFY(folder.id());
        QVERIFY(writeFile(folder.localDir() + QStringLiteral("report.txt"), "kept"));
        const auto folderBefore = manifest(folder.localDir());
        const qint64 alice = DravoSession::instance()->userId();
        const qint64 bob = addOtherUser(QStringLiteral("bob@example.org"));
        const QString databasePath = ClientConfig::instance()->databasePath();
        // Copies of the rows from before, as the daily rotation keeps them (it may have written one already: a
        // partly failed run before this one wiped the time of the last rotation).
        const QString numberedBackup = DatabaseBackup::numberedBackupPath(databasePath, 1);
        QFile::remove(numberedBackup);
        QVERIFY(QFile::copy(databasePath, numberedBackup));
        QVERIFY(hasDatabaseKey(int(alice)));
        // Start at login is on, and the file managers offer the share link.
        QVERIFY(StartOnStartup::enable());
        ShareLinkActions shareLinks;
        QVERIFY(shareLinks.install(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("Kelvara desktop app"),
                                    QStringLiteral("Share Kelvara desktop app Link"),
                                    {},
                                    QStringLiteral("Share Kelvara desktop app Link")}));

        UninstallerWizardDialog *dialog = openWizard();
        QVERIFY(dialog);
        UninstallerWizardView *view = dialog->wizardView();
        QCOMPARE(view->currentIndex(), int(UninstallerWizardView::PAGE_INDEX_0));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Prepare uninstallation"));
        // Only a page's own button ends the wizard.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());

        click(dialog, "continueButton_P1");
        QCOMPARE(view->currentIndex(), int(UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX));
        QStringList users = rowTexts(child<QTableWidget>(dialog, "table_1_P4"));
        users.sort();
        QCOMPARE(users, (QStringList{QStringLiteral("alice@example.org"), QStringLiteral("bob@example.org")}));
        verifyNoCellIsFramed(child<QTableWidget>(dialog, "table_1_P4"));
        verifyNoCellIsFramed(child<QTableWidget>(dialog, "table_2_P4"));
        QCOMPARE(rowTexts(child<QTableWidget>(dialog, "table_2_P4")), QStringList{folder.safeName()});

        QTest::ignoreMessage(QtInfoMsg, "Uninstaller::uninstall finished successfully");
        click(dialog, "continueButton_P4");
        QCOMPARE(view->currentIndex(), int(UninstallerWizardView::OPERATION_SUCCESSFUL_PAGE_INDEX));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Complete uninstallation"));
        QCOMPARE(rowTexts(child<QTableWidget>(dialog, "table_1_P7")).size(), 2);
        verifyNoCellIsFramed(child<QTableWidget>(dialog, "table_1_P7"));
        QCOMPARE(rowTexts(child<QTableWidget>(dialog, "table_2_P7")), QStringList{folder.safeName()});
        QVERIFY(!isSafeConversionActive());

        // Gone: every user's rows, in the database and in its backups, their keys and every setting.
        QTRY_VERIFY(m_fixture->login()->isLoggedOut());
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user;")), 0);
        QVERIFY(!QFileInfo::exists(numberedBackup));
        // The one backup left is the emptied database.
        QCOMPARE(countIn(databasePath + QStringLiteral(".bak"), QStringLiteral("select count(*) from user;")), 0);
        QVERIFY(!hasDatabaseKey(int(alice)));
        QVERIFY(!hasDatabaseKey(int(bob)));
        QVERIFY2(QSettings().allKeys().isEmpty(), qPrintable(QSettings().allKeys().join(QLatin1Char(' '))));
        // And the program's entries in the user's desktop folders.
        QVERIFY(!XdgAutostartEntry().exists());
        QVERIFY(!QFile::exists(shareLinks.applicationEntryPath()));
        QVERIFY(!QFile::exists(shareLinks.dolphinServiceMenuPath()));
        QVERIFY(shareLinks.nautilusScripts().isEmpty());
        // Kept: the synced folder as it was.
        QCOMPARE(manifest(folder.localDir()), folderBefore);

        click(dialog, "continueButton_P7");
        QCOMPARE(view->currentIndex(), int(UninstallerWizardView::FINAL_INFO_PAGE_INDEX));
        QTest::ignoreMessage(QtInfoMsg, "Uninstaller::close: quit app");
        click(dialog, "closeButton_P8");
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestUninstaller test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uninstaller.moc"
