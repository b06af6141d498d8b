// The settings page over a safe that the real drive daemon keeps encrypted and mounted, in the real window with the
// key-credential layer switched on. The login section: a change that needs a logout is refused while another program
// holds something in the mounted drive, and the box names that program as written, its name escaped for the box's
// Markdown; once the program has ended, the same click asks to log out instead; the client's own open files do not
// count. The offline-decryption switch: held while a real run goes on and while the daemon it restarts comes up.
#include "ClientConfig.h"
#include "ConversionTestSupport.h"
#include "DravoSession.h"
#include "EncryptedFolderSupport.h"
#include "FileSystemDriverManager.h"
#include "IDaemonProcess.h"
#include "LoginController.h"
#include "MainSettingsView.h"
#include "MainSettingsViewController.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

#include "../../daemon/MountInfo.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace ConversionTestSupport;

namespace {
// A program name that Markdown would otherwise read as emphasis, a link and an escape.
const QString programName = QStringLiteral("my*sleep_[1](x)\\");

IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

bool storedBool(const char *key)
{
    return settings()->value(QLatin1String(key), true).toBool();
}

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

QString vaultFolder()
{
    return QDir::homePath() + QStringLiteral("/Safes/Vault");
}

// The lines a label's Markdown shows.
QStringList shownLines(const QLabel *label)
{
    QTextDocument document;
    document.setMarkdown(label->text());
    QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines;
}

// Whether one of the process's open descriptors, or its working folder, lies below the folder, read from /proc.
bool holdsSomethingBelow(qint64 pid, const QString &folder)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QStringList targets{QFileInfo(proc + QStringLiteral("/cwd")).symLinkTarget()};
    for (const QFileInfo &fd :
         QDir(proc + QStringLiteral("/fd")).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        targets << fd.symLinkTarget();
    for (const QString &target : std::as_const(targets)) {
        if (target == folder || target.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}
} // namespace

class TestSettingsDrive : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    QTemporaryDir m_programs{QDir::tempPath() + QStringLiteral("/kelvara-settings-programs-XXXXXX")};
    QString m_program;
    SyncSetting m_vault;

    MainSettingsView *page() const
    {
        return m_fixture->mainView() ? qobject_cast<MainSettingsView *>(m_fixture->mainView()->getMainSettingsView())
                                     : nullptr;
    }
    QCheckBox *rememberPassword() const
    {
        return page()->findChild<QCheckBox *>(QStringLiteral("rememberUsernamePasswordCheckbox"));
    }
    MessageBoxDialog *openBox(const char *name) const
    {
        auto *found = page()->findChild<MessageBoxDialog *>(QLatin1String(name));
        return found && found->isVisible() ? found : nullptr;
    }
    SyncSetting storedVault() const { return m_fixture->syncSettings()->getSetting(m_vault.id()); }

    void verifyMounted()
    {
        QVERIFY(isMounted(vaultFolder()));
        QCOMPARE(m_fixture->driveControl()->getDaemonStatus(storedVault()), halvorn::daemon::api::Running);
        QCOMPARE(storedVault().encryption(), 2);
    }

    // Nothing of the login section was stored or changed by the click that a box answered.
    void verifyNothingStored()
    {
        QVERIFY(!rememberPassword()->isChecked());
        QVERIFY(!storedBool("account/save_password"));
        QVERIFY(!page()->loginSectionController()->state()->rememberUsernamePassword);
        QVERIFY(m_fixture->login()->isLoggedIn());
    }

    // Clicks "remember password", expects the logout question and closes it unanswered, which stores nothing.
    void verifyTheClickAsksToLogOut()
    {
        QVERIFY(!rememberPassword()->isChecked());
        click(rememberPassword());
        QVERIFY(!openBox("loginSettingRefusalBox"));
        MessageBoxDialog *prompt = openBox("loginSettingLogoutBox");
        QVERIFY(prompt);
        prompt->close();
        QTRY_VERIFY(!openBox("loginSettingLogoutBox"));
        verifyNothingStored();
    }

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted here");
        // The daemon program of this build is the one the drive control finds first.
        qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ':' + qgetenv("PATH"));
        qRegisterMetaType<halvorn::daemon::api::status>("halvorn::daemon::api::status");
        QVERIFY(m_programs.isValid());
        MainWindowFixture::prepareProcess();
        settings()->setValue(QStringLiteral("login/keyCredentialsEnabled"), true, true);
        m_fixture = std::make_unique<MainWindowFixture>(nullptr, nullptr, MainWindowFixture::Drives::Daemons);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->logInToMainPage());

        // The private safe synchronised with a folder of HOME, encrypted in place by the program's conversion.
        QVERIFY(buildTree(vaultFolder()));
        m_fixture->scheduler()->setSyncTimer(3600);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        m_vault = EncryptedFolderSupport::addEncryptedFolder(*m_fixture, vaultFolder() + QLatin1Char('/'));
        QVERIFY(m_vault.id());
        verifyMounted();

        // The holding program: sleep under a name full of Markdown, outside the drive.
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        m_program = m_programs.filePath(programName);
        QVERIFY(QFile::copy(sleep, m_program));
        QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
        QVERIFY(page());
        verifyNothingStored();
    }

    // Nothing started for the drive outlives the test: no daemon, no helper watching its mount, no mount.
    void cleanupTestCase()
    {
        m_fixture.reset();
        QCOMPARE(MainWindowFixture::driveProcesses(), QStringList());
        QVERIFY(!isMounted(vaultFolder()));
    }

    // A failed case leaves no box open for the next; closed unanswered, a box stores nothing.
    void cleanup()
    {
        if (!page())
            return;
        for (const char *name : {"loginSettingRefusalBox", "loginSettingLogoutBox"}) {
            if (MessageBoxDialog *box = openBox(name))
                box->close();
        }
        QTRY_VERIFY(!openBox("loginSettingRefusalBox") && !openBox("loginSettingLogoutBox"));
    }

    void refusalNamesTheProgramHoldingTheMountedSafe_data()
    {
        QTest::addColumn<bool>("openFile");
        QTest::addColumn<bool>("workingFolder");
        QTest::addColumn<int>("processes");
        QTest::newRow("a file open") << true << false << 1;
        QTest::newRow("working in a folder") << false << true << 1;
        QTest::newRow("two processes of one program") << true << true << 2;
    }

    void refusalNamesTheProgramHoldingTheMountedSafe()
    {
        QFETCH(bool, openFile);
        QFETCH(bool, workingFolder);
        QFETCH(int, processes);
        verifyMounted();
        const QString held = vaultFolder() + QStringLiteral("/deep/er/still/deeper.bin");
        const QString workIn = vaultFolder() + QStringLiteral("/Grüße");
        std::vector<std::unique_ptr<QProcess>> holders;
        auto endHolders = qScopeGuard([&] {
            for (auto &holder : holders) {
                holder->kill();
                holder->waitForFinished();
            }
        });
        for (int i = 0; i < processes; ++i) {
            auto holder = std::make_unique<QProcess>();
            // With several processes, each holds by one way only.
            const bool byFile = processes == 1 ? openFile : i == 0;
            const bool byFolder = processes == 1 ? workingFolder : i == 1;
            holder->setWorkingDirectory(byFolder ? workIn : m_programs.path());
            if (byFile)
                holder->setStandardInputFile(held);
            holder->start(m_program, {QStringLiteral("60")});
            QVERIFY2(holder->waitForStarted(), qPrintable(holder->errorString()));
            QVERIFY(holdsSomethingBelow(holder->processId(), vaultFolder()));
            holders.push_back(std::move(holder));
        }

        click(rememberPassword());
        QVERIFY(!openBox("loginSettingLogoutBox"));
        MessageBoxDialog *refusal = openBox("loginSettingRefusalBox");
        QVERIFY(refusal);
        QCOMPARE(refusal->findChild<QLabel *>(QStringLiteral("headerText"))->text(),
                 QStringLiteral("The change could not be applied"));
        const auto *message = refusal->findChild<QLabel *>(QStringLiteral("messageText"));
        QCOMPARE(message->textFormat(), Qt::MarkdownText);
        // Shown as written, once, between the request and its reason.
        QCOMPARE(shownLines(message), (QStringList{QStringLiteral("Please close:"), programName,
                                                   QStringLiteral("first and then change the settings again.")}));
        click(refusal->button(IMessageBoxDialog::StandardButton::Ok));
        QTRY_VERIFY(!openBox("loginSettingRefusalBox"));
        verifyNothingStored();
        verifyMounted();

        // The program ends: the same change asks to log out.
        endHolders.dismiss();
        for (auto &holder : holders) {
            holder->kill();
            QVERIFY(holder->waitForFinished());
        }
        verifyTheClickAsksToLogOut();
    }

    // The client itself holds files in the drive all the time: that is no reason for a refusal.
    void theClientsOwnOpenFileIsNoReason()
    {
        verifyMounted();
        QFile held(vaultFolder() + QStringLiteral("/a.txt"));
        QVERIFY(held.open(QIODevice::ReadOnly));
        QVERIFY(holdsSomethingBelow(QCoreApplication::applicationPid(), vaultFolder()));
        verifyTheClickAsksToLogOut();
    }

    // The offline-decryption switch over real runs and the real daemon: free when idle, held with its reason while a
    // run goes on, and held while a click restarts the daemon, until the restarted drive is mounted again.
    void offlineDecryptionSwitchFollowsRunsAndDaemonRestarts()
    {
        verifyMounted();
        auto *box = page()->findChild<QCheckBox *>(QStringLiteral("decryptWhenOfflineCheckbox"));
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->isEnabled(), 30000);
        QVERIFY(box->toolTip().isEmpty());

        QVERIFY(m_fixture->startHeldRun());
        QTRY_VERIFY(!box->isEnabled());
        QCOMPARE(box->toolTip(), QStringLiteral("Synchronisation in progress"));
        m_fixture->service().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        QTRY_VERIFY(box->isEnabled());
        QVERIFY(box->toolTip().isEmpty());

        // Online, a switch either way keeps the drive and its daemon; it ends switched off.
        const qint64 first = m_fixture->daemonDrives()->processes().first()->processId();
        QVERIFY(first > 0);
        do {
            const bool wasChecked = box->isChecked();
            ::click(box);
            QCOMPARE(settings()->value(QStringLiteral("app/decrypt_when_offline"), true).toBool(), !wasChecked);
            QTRY_VERIFY(box->isEnabled());
            QVERIFY(box->toolTip().isEmpty());
            QCOMPARE(m_fixture->daemonDrives()->processes().first()->processId(), first);
            verifyMounted();
        } while (box->isChecked());

        // Offline without offline decryption the daemon stops and the drive goes.
        m_fixture->daemonDrives()->changeOnlineStatus(false);
        QTRY_VERIFY_WITH_TIMEOUT(!isMounted(vaultFolder()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(first)), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->driveControl()->allProcessesStable(), 30000);

        // Switched on while offline, a new daemon mounts the drive; until it runs, the switch is held.
        QTRY_VERIFY(box->isEnabled());
        ::click(box);
        QVERIFY(settings()->value(QStringLiteral("app/decrypt_when_offline"), true).toBool());
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->toolTip(), QStringLiteral("Encryption in progress"));
        QTRY_VERIFY_WITH_TIMEOUT(box->isEnabled(), 60000);
        QVERIFY(box->toolTip().isEmpty());
        verifyMounted();
        const qint64 second = m_fixture->daemonDrives()->processes().first()->processId();
        QVERIFY(second > 0);
        QVERIFY(second != first);
        QVERIFY(box->isChecked());

        m_fixture->daemonDrives()->changeOnlineStatus(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->driveControl()->allProcessesStable(), 30000);
        verifyMounted();
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestSettingsDrive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsdrive.moc"
