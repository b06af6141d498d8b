// Switching local encryption on in the synchronised-folders view of the real main window, over the program's own
// drive control and the real drive daemon with a real FUSE mount: the switch of the detail pane runs the window's
// conversion, which encrypts the folder in place. Afterwards the stored setting has the encryption kind of the
// drive, the folder is the mount and shows the same files with the same contents, the storage folder holds only
// the drive's numbered entries, the tile shows the padlock, and the daemon stops by itself when going offline.
#include "ClientConfig.h"
#include "ConversionTestSupport.h"
#include "DatabaseTestSupport.h"
#include "FileSystemDriverManager.h"
#include "FilesTabTestSupport.h"
#include "IDaemonProcess.h"
#include "MultiSyncher.h"
#include "SafeConversionFlag.h"
#include "TestApplication.h"

#include "../../daemon/MountInfo.h"

#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ConversionTestSupport;
using halvorn::daemon::api::status;

namespace {
// The setting's encryption kind as the database file holds it, read by the sqlite3 program.
QString storedEncryptionKind(int settingId)
{
    return DatabaseTestSupport::sqlite3(
               ClientConfig::instance()->databasePath(),
               QStringLiteral("select encryption from sync_setting where id = %1;").arg(settingId))
        .trimmed();
}
} // namespace

class TestFileSyncEncryption : public QObject
{
    Q_OBJECT

private:
    // Declared before the fixture: the folders outlive the fixture, which stops the daemon and its mount first.
    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<FilesTab> m_tab;

    FileSyncSettingsView *folders() const { return m_tab->folders(); }
    QString folder() const { return m_base->filePath(QStringLiteral("Private")); }
    QString reference() const { return m_base->filePath(QStringLiteral("reference")); }

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted here");
        // The daemon program of this build is the one the drive control finds first.
        qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ':' + qgetenv("PATH"));
        qRegisterMetaType<status>("halvorn::daemon::api::status");
        m_base = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/kelvara-switch-XXXXXX"));
        QVERIFY(m_base->isValid());
        MainWindowFixture::prepareProcess();
        m_fixture = std::make_unique<MainWindowFixture>(nullptr, nullptr, MainWindowFixture::Drives::Daemons);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->daemonDrives());
        QVERIFY(m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        m_fixture->scheduler()->setSyncTimer(3600);
        m_fixture->window()->resize(1200, 800);
        m_fixture->window()->show();
        m_tab = std::make_unique<FilesTab>(*m_fixture);
        QVERIFY(m_tab->tab());
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
        m_tab->tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
    }

    void cleanupTestCase()
    {
        m_tab.reset();
        m_fixture.reset();
        m_base.reset();
    }

    // A program of this user holds a file of the plain folder open: the switch is refused and names it, and
    // nothing is converted.
    void aProgramWithAFileOpenRefusesSwitchingOn()
    {
        const QString open = m_base->filePath(QStringLiteral("Open"));
        QVERIFY(buildTree(open));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        const SyncSetting plain = m_fixture->addSyncedFolder(open + QLatin1Char('/'));
        QVERIFY(plain.id());
        const auto removeSetting = qScopeGuard([this] { m_tab->removeAllSettings(); });
        QTRY_COMPARE(m_tab->rowOf(plain.id()), 0);
        folders()->selectSetting(plain.id());

        QProcess holder;
        holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; read line"),
                                            QStringLiteral("sh"), open + QStringLiteral("/a.txt")});
        QVERIFY(holder.waitForStarted());
        const auto endHolder = qScopeGuard([&holder] {
            holder.closeWriteChannel();
            holder.waitForFinished();
        });
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(holder.processId())).symLinkTarget();
        QVERIFY(!program.isEmpty());
        QTRY_VERIFY(m_fixture->window()->getAppsWithOpenFiles(plain).contains(program));

        auto *slider = m_tab->part<QSlider>("conversionSlider");
        QCOMPARE(slider->value(), 0);
        {
            // A conversion would ask first: it is told no.
            BoxPresser presser({MessageBoxDialog::StandardButton::Cancel});
            QTest::mouseClick(slider, Qt::LeftButton);
            QCOMPARE(presser.shown.size(), 0);
        }
        MessageBoxDialog *box = openBox(QStringLiteral("activationRefusedBox"));
        QVERIFY(box);
        auto *message = box->findChild<QLabel *>(QStringLiteral("messageText"));
        QVERIFY2(shownText(message->text(), message->textFormat()).contains(program), qPrintable(message->text()));
        box->button(MessageBoxDialog::StandardButton::Ok)->click();
        QTRY_COMPARE(slider->value(), 0);
        QCOMPARE(storedEncryptionKind(plain.id()), QStringLiteral("0"));
        QVERIFY(m_fixture->daemonDrives()->processes().isEmpty());
        QVERIFY(!isMounted(open));
    }

    void switchingOnEncryptsTheFolderInPlaceAndShowsThePadlock()
    {
        // A plain setting of the private safe over a folder with nested files, and the same tree elsewhere.
        QVERIFY(buildTree(folder()));
        QVERIFY(buildTree(reference()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        const SyncSetting plain = m_fixture->addSyncedFolder(folder() + QLatin1Char('/'));
        QVERIFY(plain.id());
        QCOMPARE(storedEncryptionKind(plain.id()), QStringLiteral("0"));
        QTRY_COMPARE(m_tab->rowOf(plain.id()), 0);
        folders()->selectSetting(plain.id());
        QCOMPARE(folders()->getCurrentSyncSetting().id(), plain.id());
        auto *padlock = m_tab->tile(0)->findChild<QLabel *>(QStringLiteral("padlockIcon"));
        QVERIFY(padlock);
        QVERIFY(!padlock->isVisible());
        QVERIFY(m_fixture->daemonDrives()->processes().isEmpty());

        auto *slider = m_tab->part<QSlider>("conversionSlider");
        QVERIFY(slider);
        QVERIFY(slider->isVisible());
        QVERIFY(slider->isEnabled());
        QCOMPARE(slider->value(), 0);
        {
            // The conversion asks once, and the user goes on; it runs to its end inside the click.
            BoxPresser presser({MessageBoxDialog::StandardButton::Continue});
            QTest::mouseClick(slider, Qt::LeftButton);
            QCOMPARE(presser.shown.size(), 1);
            QCOMPARE(presser.shown.first().header, QStringLiteral("Activation of local encryption"));
        }
        QVERIFY(!isSafeConversionActive());

        // Stored as the drive's kind, in place: in the database file and through the store.
        QCOMPARE(storedEncryptionKind(plain.id()), QStringLiteral("2"));
        const SyncSetting stored = m_fixture->syncSettings()->getSetting(plain.id());
        QCOMPARE(stored.encryption(), 2);
        QCOMPARE(stored.localDir(), folder() + QLatin1Char('/'));

        // The folder is the mount of the setting's daemon and shows the same tree, bytes and all.
        const QList<IDaemonProcess *> daemons = m_fixture->daemonDrives()->processes();
        QCOMPARE(daemons.size(), 1);
        QCOMPARE(daemons.first()->setting().id(), plain.id());
        QVERIFY(isMounted(folder()));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->driveControl()->getDaemonStatus(stored), halvorn::daemon::api::Running,
                                  15000);
        QCOMPARE(diffTrees(reference(), folder()), QString());
        // Below it the storage folder holds only the drive's numbered entries and its name index.
        const QString storage = QDir::cleanPath(QDir::fromNativeSeparators(stored.encryptedLocalDir()));
        QVERIFY2(storage != QDir::cleanPath(folder()), qPrintable(storage));
        const QStringList storedNames = entryNames(storage);
        QVERIFY2(!storedNames.isEmpty(), qPrintable(storage));
        for (const QString &name : storedNames) {
            bool number = false;
            name.toUInt(&number);
            QVERIFY2(number || name == QStringLiteral(".iv_list"), qPrintable(name));
        }

        // The view shows the stored state: the switch on, the row's tile with the padlock.
        QCOMPARE(slider->value(), 1);
        QCOMPARE(folders()->getCurrentSyncSetting().encryption(), 2);
        const int row = m_tab->rowOf(plain.id());
        QVERIFY(row >= 0);
        SettingsSyncSettingView *tile = m_tab->tile(row);
        QVERIFY(tile->setting().isEncrypted());
        padlock = tile->findChild<QLabel *>(QStringLiteral("padlockIcon"));
        QVERIFY(padlock->isVisible());
        QVERIFY(!padlock->pixmap().isNull());
        // With the daemon running and no problem, the tile tells the (not yet made) last run.
        QTRY_COMPARE(m_tab->tileText(row), QStringLiteral("-"));

        // Going offline, the daemon unmounts the folder and ends by itself. The drive control may drop the
        // process objects of stopped daemons, so they are asked for again each time.
        const qint64 pid = daemons.first()->processId();
        QVERIFY(pid > 0);
        m_fixture->daemonDrives()->changeOnlineStatus(false);
        const auto stopped = [this]() {
            for (IDaemonProcess *process : m_fixture->daemonDrives()->processes()) {
                if (process->hasProcess() || process->daemonStatus() == halvorn::daemon::api::Stopping)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)), 15000);
        QVERIFY(!isMounted(folder()));
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestFileSyncEncryption test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filesyncencryption.moc"
