// The two resets as the user meets them: the settings reset confirmed in its dialog, with and without the local
// files, and the reset offered when the database key of a login is missing. Over a real database, the private
// keyring and real folders: only within the listed folders is anything removed, nothing beside or behind them,
// and of a synced folder only what the service holds.
#include "DatabaseTestSupport.h"
#include "DravoDBcleaner.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "ForgetCredentialsConfirmationDialog.h"
#include "IFolderIconOverlay.h"
#include "IForcedLogout.h"
#include "ISyncScheduler.h"
#include "LocalDataRemover.h"
#include "LocalFolderSupport.h"
#include "MessageBoxAnswers.h"
#include "ModalAnswer.h"
#include "NoDaemonDriverManager.h"
#include "PushButton.h"
#include "ResetConfirmationDialogs.h"
#include "ResetController.h"
#include "ResetDialog.h"
#include "StoreTestSupport.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"
#include "UninstallerTableElement.h"
#include "UserCredUtil.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace StoreTestSupport;
using namespace LocalFolderSupport;

namespace {

class Recorder : public ISyncScheduler, public IForcedLogout
{
public:
    void loggedIn(bool) override { ++starts; }
    void loggedOut() override { ++stops; }
    void forceLogout() override { ++logouts; }
    int starts = 0;
    int stops = 0;
    int logouts = 0;
};

} // namespace

class TestSettingsReset : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<DravoDBcleaner> m_cleaner;
    NoDaemonDriverManager m_drives;
    std::unique_ptr<LocalDataRemover> m_remover;
    ResetConfirmationDialogFactory m_confirmations;
    Recorder m_recorder;
    QWidget m_window;
    std::unique_ptr<QTemporaryDir> m_disk;
    User m_alice;
    User m_bob;

    QString folder(const QString &name) const { return m_disk->filePath(name); }

    // A plain setting holds a file as its last sync stored it; the folder of an encrypted one is the mount
    // point of its drive, empty while none runs, beside the storage folder.
    void addSetting(const QString &name, bool encrypted)
    {
        const QString localDir = folder(name) + QLatin1Char('/');
        QVERIFY(addSyncSetting(m_database.get(), QStringLiteral("S-") + name, localDir, encrypted));
        if (encrypted) {
            QVERIFY(QDir().mkpath(localDir));
            QVERIFY(writeFile(folder(QLatin1Char('.') + name + QStringLiteral("-encrypted")) + QStringLiteral("/1"),
                              "cipher"));
            return;
        }
        const QString readme = localDir + QStringLiteral("readme.txt");
        QVERIFY(writeFile(readme, name.toUtf8()));
        SyncSetting stored;
        for (const SyncSetting &setting : SyncSettingsDao(m_database.get()).getSettings()) {
            if (setting.localDir() == localDir)
                stored = setting;
        }
        QVERIFY(stored.id());
        const QDateTime mtime = QFileInfo(readme).lastModified();
        FileObjectDao(m_database.get())
            .store(FsObject(QStringLiteral("O-") + name, QStringLiteral("readme.txt"), name.toUtf8().size(), mtime,
                            mtime, QString(), FsObject::typeFile, QString(), QString()),
                   QString(), stored);
    }

    bool exists(const QString &name) const { return QFileInfo::exists(folder(name)); }

    // Answers the confirmation with Yes, ticking the deletion of the local files when asked to.
    static std::unique_ptr<ModalAnswer> confirmWithYes(bool deleteFiles)
    {
        return std::make_unique<ModalAnswer>([deleteFiles](QWidget *modal) {
            if (deleteFiles)
                modal->findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
            QTest::mouseClick(
                modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Yes),
                Qt::LeftButton);
        });
    }

private slots:
    void init()
    {
        m_disk = std::make_unique<QTemporaryDir>();
        QVERIFY(m_disk->isValid());
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        // Bob's settings are another user's: no reset of Alice's touches them.
        QVERIFY(useFreshKey(logIn(m_database.get(), QStringLiteral("bob"))));
        m_bob = DravoSession::instance()->user();
        addSetting(QStringLiteral("BobsTeam"), false);
        QVERIFY(useFreshKey(logIn(m_database.get(), QStringLiteral("alice"))));
        m_alice = DravoSession::instance()->user();
        addSetting(QStringLiteral("Team"), false);
        addSetting(QStringLiteral("Vault"), true);
        UserCredUtil().setDatabaseKey(int(m_alice.id()), QByteArray(32, 'k'));
        // Beside the synced folders: a sibling of a similar name, a folder a link inside a synced folder
        // points to, and the user's own files in the home-like folder above them all.
        QVERIFY(writeFile(folder(QStringLiteral("Team2/kept.txt")), "kept"));
        QVERIFY(writeFile(folder(QStringLiteral("outside/precious.txt")), "precious"));
        QVERIFY(QFile::link(folder(QStringLiteral("outside")), folder(QStringLiteral("Team/link-out"))));

        m_remover = std::make_unique<LocalDataRemover>(&m_drives);
        m_recorder = Recorder();
        CleanerPeers peers;
        peers.logout = &m_recorder;
        peers.syncScheduler = &m_recorder;
        peers.localDataRemover = m_remover.get();
        peers.confirmationDialogs = &m_confirmations;
        m_cleaner = std::make_unique<DravoDBcleaner>(m_database.get(), peers);
        m_cleaner->setMainWindow(&m_window);
    }

    void cleanup()
    {
        m_cleaner.reset();
        m_database.reset();
        dropConnection();
        m_disk.reset();
    }

    void settingsResetWithoutTheFilesKeepsEveryFolder()
    {
        const auto before = manifest(m_disk->path());
        const auto answer = confirmWithYes(false);
        const MessageBoxAnswers notices({});
        m_cleaner->on_forgetCredentials();
        QVERIFY(qobject_cast<ForgetCredentialsConfirmationDialog *>(answer->answered()));

        QCOMPARE(m_recorder.stops, 1);
        QCOMPARE(m_recorder.logouts, 1);
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(m_alice.id())), 0);
        QCOMPARE(manifest(m_disk->path()), before);
        QVERIFY(notices.askedTitles().isEmpty());
    }

    void settingsResetWithTheFilesDeletesOnlyWhatTheServiceHolds()
    {
        // A user of plain folders only: what an encrypted safe holds is told through its running drive, which the
        // test of the reset over a mounted drive looks at.
        SyncSettingsDao settings(m_database.get());
        for (const SyncSetting &setting : settings.getEncryptedSettings())
            QVERIFY(settings.remove(setting, false));
        const auto outside = manifest(folder(QStringLiteral("outside")));
        const auto sibling = manifest(folder(QStringLiteral("Team2")));
        const auto bobs = manifest(folder(QStringLiteral("BobsTeam")));

        const auto answer = confirmWithYes(true);
        const MessageBoxAnswers notices({});
        m_cleaner->on_forgetCredentials();
        QVERIFY(qobject_cast<ForgetCredentialsConfirmationDialog *>(answer->answered()));

        QCOMPARE(m_recorder.stops, 1);
        QCOMPARE(m_recorder.starts, 0);
        QCOMPARE(m_recorder.logouts, 1);
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(m_alice.id())), 0);
        // The synced file goes; the link in the folder is nothing the service holds, stays and is named.
        QCOMPARE(manifest(folder(QStringLiteral("Team"))).keys(), QStringList{QStringLiteral("link-out")});
        QCOMPARE(notices.askedTitles(), QStringList{QStringLiteral("Files kept on this device")});
        QCOMPARE(m_cleaner->keptFiles(), QStringList{folder(QStringLiteral("Team/link-out"))});
        QCOMPARE(manifest(folder(QStringLiteral("outside"))), outside);
        QCOMPARE(manifest(folder(QStringLiteral("Team2"))), sibling);
        QCOMPARE(manifest(folder(QStringLiteral("BobsTeam"))), bobs);
    }

    void anEncryptedSafeThatNoDriveShowsStopsTheResetWithTheFiles()
    {
        // No drive runs here: nothing tells what the storage folder holds, and decrypting it shows fewer entries
        // than it stores. The reset removes nothing and says so; the sync, stopped for the check, starts again.
        const auto before = manifest(m_disk->path());
        const auto answer = confirmWithYes(true);
        const MessageBoxAnswers notices({});
        QTest::ignoreMessage(QtWarningMsg, "DravoDBcleaner::resetSignedInUser: not reset, a safe could not be "
                                           "decrypted");
        m_cleaner->on_forgetCredentials();
        QVERIFY(qobject_cast<ForgetCredentialsConfirmationDialog *>(answer->answered()));

        QCOMPARE(notices.askedTitles(), (QStringList{QString(), QStringLiteral("Settings not reset")}));
        QCOMPARE(manifest(m_disk->path()), before);
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(m_alice.id())), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from sync_setting where encryption = 2")), 1);
        QCOMPARE(UserCredUtil().getDatabaseKey(int(m_alice.id())).size(), 32);
        QCOMPARE(m_recorder.stops, 1);
        QCOMPARE(m_recorder.starts, 1);
        QCOMPARE(m_recorder.logouts, 0);
        QVERIFY(m_cleaner->keptFiles().isEmpty());
    }

    void settingsResetNotConfirmedChangesNothing()
    {
        const auto before = manifest(m_disk->path());
        ModalAnswer answer([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        m_cleaner->on_forgetCredentials();
        QVERIFY(answer.answered());
        QCOMPARE(m_recorder.stops, 0);
        QCOMPARE(m_recorder.logouts, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(m_alice.id())), 1);
        QCOMPARE(manifest(m_disk->path()), before);
    }

    void aSecondRequestWhileAskingOpensNoSecondQuestion()
    {
        int questions = 0;
        ModalAnswer answer([&](QWidget *modal) {
            ++questions;
            // Asked again while the first question is open: ignored.
            m_cleaner->on_forgetCredentials();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        m_cleaner->on_forgetCredentials();
        QCOMPARE(questions, 1);
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(m_alice.id())), 1);
    }

    void loginNotPossibleResetDeletesOnlyTheEncryptedCopies()
    {
        const auto team = manifest(folder(QStringLiteral("Team")));
        const auto outside = manifest(folder(QStringLiteral("outside")));
        SyncSettingsDao settings(m_database.get());
        ResetController reset(&settings, m_cleaner.get(), DravoSession::instance(),
                              std::make_unique<ResetDialog>(&m_window));
        QStringList listed;
        ModalAnswer answer([&](QWidget *modal) {
            auto *table = modal->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            for (int row = 0; row < table->rowCount(); ++row)
                listed << static_cast<UninstallerTableElement *>(table->indexWidget(table->model()->index(row, 0)))
                              ->text();
            QTest::mouseClick(modal->findChild<PushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        });
        QVERIFY(reset.resetUser(m_alice));
        QCOMPARE(listed, QStringList{QStringLiteral("S-Vault")});
        QVERIFY(!exists(QStringLiteral("Vault")));
        QVERIFY(!exists(QStringLiteral(".Vault-encrypted")));
        QCOMPARE(manifest(folder(QStringLiteral("Team"))), team);
        QCOMPARE(manifest(folder(QStringLiteral("outside"))), outside);
        QVERIFY(exists(QStringLiteral("BobsTeam")));
    }

    void loginNotPossibleCancelledDeletesNothing()
    {
        const auto before = manifest(m_disk->path());
        SyncSettingsDao settings(m_database.get());
        ResetController reset(&settings, m_cleaner.get(), DravoSession::instance(),
                              std::make_unique<ResetDialog>(&m_window));
        ModalAnswer answer([](QWidget *modal) { modal->close(); });
        QVERIFY(!reset.resetUser(m_alice));
        QVERIFY(answer.answered());
        QCOMPARE(manifest(m_disk->path()), before);
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(m_alice.id())), 1);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    TestApplication::useLanguage(QStringLiteral("en"));
    TestSettingsReset test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsreset.moc"
