// The removal of this device's profile data over a safe that the real drive daemon keeps encrypted, opened from the
// application menu of the real window in a temporary HOME: two users from real logins against the fake service,
// the signed-in one with a safe encrypted in place by the program's own conversion, files beside the folders and
// an item of another program in the keyring. A complete run decrypts the safe back into plain files at its folder,
// stops its daemon and takes its mount and storage folder away, removes every user's rows, credentials, keys and
// settings, and leaves everything else in HOME as it was; a decryption that fails removes nothing.
#include "ClientConfig.h"
#include "ConversionTestSupport.h"
#include "DarkModeHandler.h"
#include "DatabaseBackup.h"
#include "DatabaseTestSupport.h"
#include "DravoSession.h"
#include "EncryptedFolderSupport.h"
#include "FileSystemDriverManager.h"
#include "IDaemonProcess.h"
#include "LocalFolderSupport.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "PushButton.h"
#include "SafeConversionFlag.h"
#include "SafeConverter.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"
#include "Uninstaller.h"
#include "UninstallerTableElement.h"
#include "UninstallerTestSupport.h"
#include "UninstallerWizardDialog.h"
#include "UninstallerWizardView.h"
#include "UserCredUtil.h"
#include "UserDao.h"

#include "../../daemon/MountInfo.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

using namespace ConversionTestSupport;
using namespace UninstallerTestSupport;
using halvorn::daemon::api::status;

namespace {
const QString bobsAccount = QStringLiteral("bob@example.org");
const QString bobsPassword = QStringLiteral("battery staple");
// Another program's secret in the same keyring, which the removal must leave alone.
const QString foreignService = QStringLiteral("kelvara-test-other-program");
const QByteArray foreignSecret = "another program's secret";

QString homeFolder()
{
    return QDir::homePath();
}

QString vaultFolder()
{
    return homeFolder() + QStringLiteral("/Safes/Vault");
}

QString storageFolder()
{
    return homeFolder() + QStringLiteral("/Safes/.Vault-encrypted");
}

QByteArray encryptionKey(int settingId)
{
    try {
        return UserCredUtil().getEncryptionKey(settingId);
    } catch (...) {
        return QByteArray();
    }
}

// Every entry below HOME with what it holds, the drive's storage folder left out: its content is the program's,
// and the mounted drive shows the same files in plain.
QMap<QString, QString> homeManifest()
{
    QMap<QString, QString> entries = LocalFolderSupport::manifest(homeFolder());
    const QString storage = QDir(homeFolder()).relativeFilePath(storageFolder());
    for (auto it = entries.begin(); it != entries.end();) {
        if (it.key() == storage || it.key().startsWith(storage + QLatin1Char('/')))
            it = entries.erase(it);
        else
            ++it;
    }
    return entries;
}

// The stored bytes of every entry of the storage folder, as the drive wrote them.
QMap<QString, QByteArray> storedBytes()
{
    QMap<QString, QByteArray> files;
    QDirIterator it(storageFolder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path,
                     QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly) ? QByteArray("<dir>") : file.readAll());
    }
    return files;
}

// A property of an object of the session's Secret Service, read over its bus API; an invalid variant on error.
QVariant secretServiceProperty(const QString &path, const QString &interface, const QString &name, QString *error)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(get);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        *error = answer.errorMessage();
        return QVariant();
    }
    return answer.arguments().first().value<QDBusVariant>().variant();
}

// The attributes of every item of the keyring's default collection.
QList<QMap<QString, QString>> keyringItems(QString *error)
{
    QList<QMap<QString, QString>> items;
    const QVariant paths =
        secretServiceProperty(QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                              QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Items"), error);
    if (!paths.isValid())
        return items;
    QList<QDBusObjectPath> itemPaths;
    paths.value<QDBusArgument>() >> itemPaths;
    for (const QDBusObjectPath &path : std::as_const(itemPaths)) {
        const QVariant attributes = secretServiceProperty(path.path(), QStringLiteral("org.freedesktop.Secret.Item"),
                                                          QStringLiteral("Attributes"), error);
        if (!attributes.isValid())
            return items;
        QMap<QString, QString> map;
        attributes.value<QDBusArgument>() >> map;
        items << map;
    }
    return items;
}

QString runSecretTool(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted())
        return QStringLiteral("<secret-tool did not start>");
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(20000);
    return tool.exitCode() == 0
               ? QString::fromUtf8(tool.readAllStandardOutput())
               : QStringLiteral("<secret-tool failed: %1>").arg(QString::fromUtf8(tool.readAllStandardError()));
}
} // namespace

class TestUninstallerDrive : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    QTemporaryDir m_outside{QDir::tempPath() + QStringLiteral("/kelvara-uninstall-reference-XXXXXX")};
    SyncSetting m_vault;
    qint64 m_alice = 0;
    qint64 m_bob = 0;
    QList<int> m_pages;

    QString reference() const { return m_outside.filePath(QStringLiteral("Vault")); }

    // Opens the wizard from the menu and goes on from its first page, recording every page it shows in m_pages.
    // Null unless it arrives at the confirmation page, where nothing holding files in the mounted drive stopped it.
    UninstallerWizardDialog *openToConfirmation()
    {
        UninstallerWizardDialog *dialog = openWizard(m_fixture->window());
        if (!dialog)
            return nullptr;
        UninstallerWizardView *view = dialog->wizardView();
        m_pages = {view->currentIndex()};
        connect(view, &QStackedWidget::currentChanged, dialog, [this](int page) { m_pages << page; });
        click(dialog, "continueButton_P1");
        return view->currentIndex() == UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX ? dialog : nullptr;
    }

    SyncSetting storedVault() const { return m_fixture->syncSettings()->getSetting(m_vault.id()); }

    // The vault's daemon runs and shows the plain tree at the folder; its storage folder holds only numbered
    // entries and the name index.
    void verifyEncryptedAtHome()
    {
        QVERIFY(isMounted(vaultFolder()));
        QCOMPARE(m_fixture->driveControl()->getDaemonStatus(storedVault()), halvorn::daemon::api::Running);
        QCOMPARE(storedVault().encryption(), 2);
        QCOMPARE(diffTrees(reference(), vaultFolder()), QString());
        const QStringList stored = entryNames(storageFolder());
        QVERIFY(!stored.isEmpty());
        for (const QString &name : stored) {
            bool number = false;
            name.toUInt(&number);
            QVERIFY2(number || name == QStringLiteral(".iv_list"), qPrintable(name));
        }
    }

    // Holds the scheduler's own timer off and waits for a run in progress, so that nothing writes into the folders
    // while the test compares them.
    void settleSync()
    {
        m_fixture->scheduler()->setSyncTimer(3600);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
    }

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted here");
        // The daemon program of this build is the one the drive control finds first.
        qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ':' + qgetenv("PATH"));
        qRegisterMetaType<status>("halvorn::daemon::api::status");
        QVERIFY(m_outside.isValid());
        MainWindowFixture::prepareProcess();
        m_fixture = std::make_unique<MainWindowFixture>(nullptr, nullptr, MainWindowFixture::Drives::Daemons);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->daemonDrives());

        // Bob used this device first: his login leaves his row, his stored password and his database key.
        m_fixture->service().login().addAccount(bobsAccount, bobsPassword, QByteArray::fromHex("0b0b0c0c0d0d0e0e"));
        QVERIFY(m_fixture->logInToMainPageAs(bobsAccount, bobsPassword));
        m_bob = DravoSession::instance()->userId();
        UserCredUtil().storePassword(DravoSession::instance()->user().serverId(), bobsAccount, bobsPassword);
        QVERIFY(m_fixture->logOut());
        QVERIFY(m_fixture->logInToMainPage());
        m_alice = DravoSession::instance()->userId();
        QVERIFY(m_alice != m_bob);
        QVERIFY(hasDatabaseKey(int(m_alice)));
        QVERIFY(hasDatabaseKey(int(m_bob)));

        // Files beside the folders, a link among them, and Alice's safe synchronised with a folder of HOME.
        QVERIFY(LocalFolderSupport::writeFile(homeFolder() + QStringLiteral("/notes.txt"), "beside the safes"));
        QVERIFY(LocalFolderSupport::writeFile(homeFolder() + QStringLiteral("/Safes/readme.txt"), "kept as well"));
        QVERIFY(LocalFolderSupport::writeFile(homeFolder() + QStringLiteral("/Other/Vault_2/older.txt"),
                                              "named like a converter's folder, elsewhere"));
        QVERIFY(QFile::link(QStringLiteral("Vault"), homeFolder() + QStringLiteral("/Safes/Vault link")));
        QVERIFY(buildTree(vaultFolder()));
        QVERIFY(buildTree(reference()));
        settleSync();
        // Encrypted in place by the program's conversion, over the real daemon.
        m_vault = EncryptedFolderSupport::addEncryptedFolder(*m_fixture, vaultFolder() + QLatin1Char('/'));
        QVERIFY(m_vault.id());
        verifyEncryptedAtHome();
        QVERIFY(!QFileInfo::exists(homeFolder() + QStringLiteral("/Safes/Vault_2")));
        QCOMPARE(encryptionKey(m_vault.id()).size(), 32);

        QCOMPARE(runSecretTool({QStringLiteral("store"), QStringLiteral("--label=Another program"),
                                QStringLiteral("service"), foreignService},
                               foreignSecret),
                 QString());
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void cleanup() { delete liveDialog(); }

    // A program working in the mounted drive stops the run on page 2, named there; once it has ended, "Repeat"
    // leads on to the confirmation page. Nothing has been touched meanwhile.
    void aProgramInTheMountedDriveStopsTheRunUntilItEnds()
    {
        verifyProgramInFolderStopsTheRun(m_fixture->window(), vaultFolder() + QStringLiteral("/deep"));
        if (QTest::currentTestFailed())
            return;
        verifyEncryptedAtHome();
        QVERIFY(!m_fixture->login()->isLoggedOut());
    }

    // The stored drive holds an entry that the daemon cannot show: the copy comes out short, so the decryption
    // fails. The run ends on the error page and nothing is removed: the drive runs on over the same storage
    // folder, the user stays logged in and syncing, and every row, key and setting is still there.
    void aFailedDecryptionKeepsTheDriveAndRemovesNothing()
    {
        settleSync();
        const QString databasePath = ClientConfig::instance()->databasePath();
        const QStringList settingsBefore = QSettings().allKeys();
        const QMap<QString, QString> homeBefore = homeManifest();
        const QMap<QString, QByteArray> storedBefore = storedBytes();
        const QByteArray keyBefore = encryptionKey(m_vault.id());
        QVERIFY(!keyBefore.isEmpty());
        const QString stray = storageFolder() + QStringLiteral("/4000000000");
        QVERIFY(ConversionTestSupport::writeFile(stray, QByteArray(64, 's'), QDateTime::currentDateTimeUtc()));
        auto removeStray = qScopeGuard([&] { QFile::remove(stray); });

        UninstallerWizardDialog *dialog = openToConfirmation();
        QVERIFY(dialog);
        QTest::ignoreMessage(QtWarningMsg, "Uninstaller::decryption failed");
        {
            BoxPresser presser;
            click(dialog, "continueButton_P4");
            // The conversion tells of its failure itself.
            QCOMPARE(presser.shown.size(), 1);
            QCOMPARE(presser.shown.first().header, QStringLiteral("Local encryption deactivation failed"));
        }
        QCOMPARE(m_pages, (QList<int>{0, 3, 4, 5, 8}));
        QCOMPARE(m_fixture->uninstaller()->state(), Uninstaller::DECRYPTION);
        QVERIFY(!isSafeConversionActive());

        // Without the entry it could not show, the same drive serves the whole tree again.
        QVERIFY(QFileInfo::exists(stray));
        removeStray.dismiss();
        QVERIFY(QFile::remove(stray));
        verifyEncryptedAtHome();
        // The stored entries are untouched; the name index only gained the number the drive gave the name it
        // could not open.
        QMap<QString, QByteArray> storedAfter = storedBytes();
        const QString index = storageFolder() + QStringLiteral("/.iv_list");
        const QByteArray indexAfter = storedAfter.take(index);
        QMap<QString, QByteArray> storedEntriesBefore = storedBefore;
        QVERIFY(indexAfter.startsWith(storedEntriesBefore.take(index)));
        QCOMPARE(storedAfter, storedEntriesBefore);
        QCOMPARE(homeManifest(), homeBefore);
        QVERIFY(!QFileInfo::exists(homeFolder() + QStringLiteral("/Safes/Vault_2")));
        QCOMPARE(storedVault().localDir(), vaultFolder() + QLatin1Char('/'));
        QVERIFY(!m_fixture->login()->isLoggedOut());
        QVERIFY(m_fixture->scheduler()->isSyncTimerActive());
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user;")), 2);
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from sync_setting where encryption = 2;")), 1);
        QCOMPARE(encryptionKey(m_vault.id()), keyBefore);
        QVERIFY(hasDatabaseKey(int(m_alice)));
        QVERIFY(hasDatabaseKey(int(m_bob)));
        QCOMPARE(QSettings().allKeys(), settingsBefore);

        const QPointer<UninstallerWizardDialog> closed = dialog;
        click(dialog, "okButton_P9");
        QTRY_VERIFY(!closed);
    }

    // Last: the run leaves the device without any user, and ends the program.
    void aCompleteRunDecryptsTheSafeInPlaceAndRemovesTheProfiles()
    {
        settleSync();
        verifyEncryptedAtHome();
        const QMap<QString, QString> homeBefore = homeManifest();
        const QMap<QString, qint64> timesBefore = fileTimes(vaultFolder());
        const QString databasePath = ClientConfig::instance()->databasePath();
        const QString numberedBackup = DatabaseBackup::numberedBackupPath(databasePath, 1);
        QFile::remove(numberedBackup);
        QVERIFY(QFile::copy(databasePath, numberedBackup));
        QVERIFY(countIn(numberedBackup, QStringLiteral("select count(*) from user;")) == 2);
        // Before: the program's items beside the other program's.
        QString error;
        QVERIFY(keyringItems(&error).size() > 1);
        QCOMPARE(error, QString());
        const QList<IDaemonProcess *> daemons = m_fixture->daemonDrives()->processes();
        QCOMPARE(daemons.size(), 1);
        const qint64 daemonPid = daemons.first()->processId();
        QVERIFY(daemonPid > 0);

        // The user works in the shown window.
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));

        UninstallerWizardDialog *dialog = openToConfirmation();
        QVERIFY(dialog);
        QStringList users = rowTexts(child<QTableWidget>(dialog, "table_1_P4"));
        users.sort();
        QCOMPARE(users, (QStringList{QStringLiteral("alice@example.org"), bobsAccount}));
        const QString safeName = m_vault.safeName();
        auto *foldersToKeep = child<QTableWidget>(dialog, "table_2_P4");
        QCOMPARE(rowTexts(foldersToKeep), QStringList{safeName});
        QVERIFY(rows(foldersToKeep).first()->isPadlockShown());

        QTest::ignoreMessage(QtInfoMsg, "Uninstaller::uninstall finished successfully");
        {
            BoxPresser presser;
            click(dialog, "continueButton_P4");
            QCOMPARE(presser.shown.size(), 0);
        }
        QCOMPARE(m_pages, (QList<int>{0, 3, 4, 5, 6}));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Complete uninstallation"));
        QCOMPARE(rowTexts(child<QTableWidget>(dialog, "table_1_P7")).size(), 2);
        // The same folder, no longer encrypted.
        auto *keptFolders = child<QTableWidget>(dialog, "table_2_P7");
        QCOMPARE(rowTexts(keptFolders), QStringList{safeName});
        QVERIFY(!rows(keptFolders).first()->isPadlockShown());
        QVERIFY(!isSafeConversionActive());

        // Decrypted in place: plain files at the folder, the same tree and times, no mount, no daemon, no
        // storage folder and no second copy.
        QVERIFY(!isMounted(vaultFolder()));
        QVERIFY(QFileInfo(vaultFolder()).isDir());
        QCOMPARE(diffTrees(reference(), vaultFolder()), QString());
        QCOMPARE(fileTimes(vaultFolder()), timesBefore);
        QVERIFY(!QFileInfo::exists(storageFolder()));
        QVERIFY(!QFileInfo::exists(homeFolder() + QStringLiteral("/Safes/Vault_2")));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(daemonPid)), 15000);
        for (IDaemonProcess *process : m_fixture->daemonDrives()->processes())
            QVERIFY(!process->hasProcess());
        // Everything else in HOME as it was.
        QCOMPARE(homeManifest(), homeBefore);

        // Gone: every user's rows, in the database and in its backups, their keys, the safe's key and every
        // setting; logged out.
        QTRY_VERIFY(m_fixture->login()->isLoggedOut());
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user;")), 0);
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from sync_setting;")), 0);
        QVERIFY(!QFileInfo::exists(numberedBackup));
        QCOMPARE(countIn(databasePath + QStringLiteral(".bak"), QStringLiteral("select count(*) from user;")), 0);
        QVERIFY(!hasDatabaseKey(int(m_alice)));
        QVERIFY(!hasDatabaseKey(int(m_bob)));
        QCOMPARE(encryptionKey(m_vault.id()), QByteArray());
        // The window lives on until the quit: the desktop's colour mode is polled again and the window moves, and
        // neither writes into the emptied settings.
        DarkModeHandler *colourMode = m_fixture->window()->darkModeHandler();
        QVERIFY(colourMode);
        colourMode->detectModeWin();
        m_fixture->window()->move(m_fixture->window()->pos() + QPoint(10, 10));
        QCoreApplication::processEvents();
        QVERIFY2(QSettings().allKeys().isEmpty(), qPrintable(QSettings().allKeys().join(QLatin1Char(' '))));
        // The keyring keeps the other program's item, and only that.
        const QList<QMap<QString, QString>> items = keyringItems(&error);
        QCOMPARE(error, QString());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().value(QStringLiteral("service")), foreignService);
        QCOMPARE(runSecretTool({QStringLiteral("lookup"), QStringLiteral("service"), foreignService}).toUtf8(),
                 foreignSecret);

        click(dialog, "continueButton_P7");
        QCOMPARE(m_pages, (QList<int>{0, 3, 4, 5, 6, 7}));

        // "Close" quits the program, and asks once more 2 s later; the quit writes nothing into the settings.
        QTimer::singleShot(0, dialog, [dialog] {
            QTest::ignoreMessage(QtInfoMsg, "Uninstaller::close: quit app");
            click(dialog, "closeButton_P8");
        });
        // A quit that does not come ends the event loop with another code.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        guard.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QElapsedTimer sinceFirstQuit;
        sinceFirstQuit.start();
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY2(sinceFirstQuit.elapsed() >= 1500, qPrintable(QString::number(sinceFirstQuit.elapsed())));
        guard.stop();
        // The quit closed the window.
        QVERIFY(!m_fixture->window()->isVisible());
        QVERIFY2(QSettings().allKeys().isEmpty(), qPrintable(QSettings().allKeys().join(QLatin1Char(' '))));
        QCOMPARE(keyringItems(&error).size(), 1);
        QCOMPARE(error, QString());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestUninstallerDrive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uninstallerdrive.moc"
