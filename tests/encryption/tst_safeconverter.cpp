// Switching a safe's local encryption on and off in place, through the real drive manager, daemon,
// database and keyring; failures forced in the steps of both directions leave the files where the
// database points.
#include "../daemon/NameIndexBytes.h"
#include "ClientConnection.h"
#include "ConversionFixture.h"
#include "ConversionJournal.h"
#include "ConversionTestSupport.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "DatabaseTestSupport.h"
#include "DriverUtil.h"
#include "FileSafeDao.h"
#include "FileSystemDriverManager.h"
#include "FilesafeTO.h"
#include "LocalServer.h"
#include "NameIndexTestSupport.h"
#include "NoDaemonDriverManager.h"
#include "SafeConversionFlag.h"
#include "SafeConverter.h"
#include "StorageUtil.h"
#include "StoreTestSupport.h"
#include "StringUtil.h"
#include "SyncSettingsDao.h"
#include "TestDrive.h"
#include "UserCredUtil.h"
#include "platform/KeyFileDataProtection.h"

#include <QApplication>
#include <QStorageInfo>
#include <QWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace ConversionTestSupport;
using Button = MessageBoxDialog::StandardButton;

namespace {
// Runs no daemon and never settles.
class NeverStableDriveManager : public NoDaemonDriverManager
{
public:
    bool allProcessesStable() override { return false; }
};

// Records the changes to offline; defers one while a conversion runs, as the drive manager does.
class LogoutRecordingDriveManager : public NoDaemonDriverManager
{
public:
    void changeOnlineStatus(bool isOnline) override
    {
        if (!isOnline && isSafeConversionActive()) {
            markDriverLogoutPending();
            ++deferred;
            return;
        }
        carriedOut.append(isOnline);
    }
    int deferred = 0;
    QList<bool> carriedOut;
};
} // namespace

class TestSafeConverter : public QObject
{
    Q_OBJECT

    static constexpr int manyFiles = 3000;

    QTemporaryDir m_root{QDir::tempPath() + "/kelvara-convert-XXXXXX"};
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<SyncSettingsDao> m_dao;
    std::unique_ptr<DaemonCleanup> m_cleanup;
    std::unique_ptr<FileSystemDriverManager> m_manager;
    std::unique_ptr<LocalServer> m_server;
    std::unique_ptr<QWidget> m_window;
    QString m_base;
    int m_settingId = 0;

    QString local() const { return m_base + "/Safe"; }
    QString reference() const { return m_root.filePath("reference"); }
    QString storage() const { return m_base + "/.Safe-encrypted"; }
    QString temporary() const { return m_base + "/Safe_2"; }
    SyncSetting stored() const { return m_dao->getSetting(m_settingId); }

    int convert(IFileSystemDriverManager *manager = nullptr)
    {
        return SafeConverter::startConversion(manager ? manager : m_manager.get(), m_dao.get(), stored(),
                                              m_window.get());
    }

    void addSetting(const QString &base)
    {
        m_base = base;
        QVERIFY(QDir().mkpath(local()));
        ConversionFixture::addTeamSafe(m_database.get(), "Projects");
        SyncSetting setting = ConversionFixture::plainSetting("Projects", local() + "/");
        QVERIFY(m_dao->add(setting));
        m_settingId = setting.id();
    }

    // The plain files are in the local folder, the database points there with kind 0 and no daemon runs.
    void verifyPlainAtHome()
    {
        QCOMPARE(diffTrees(reference(), local()), QString());
        QCOMPARE(fileTimes(local()), fileTimes(reference()));
        QCOMPARE(stored().encryption(), 0);
        QCOMPARE(stored().localDir(), local() + "/");
        QVERIFY(!isMounted(local()));
        QVERIFY(!QFileInfo::exists(temporary()));
        QVERIFY(!ConversionJournal::isPending(m_settingId));
    }

    void verifyEncryptedAtHome()
    {
        QVERIFY(isMounted(local()));
        QCOMPARE(diffTrees(reference(), local()), QString());
        QCOMPARE(stored().encryption(), 2);
        QCOMPARE(stored().localDir(), local() + "/");
        for (const QString &name : entryNames(storage())) {
            bool number = false;
            name.toUInt(&number);
            QVERIFY2(number || name == ".iv_list", qPrintable(name));
        }
        QVERIFY(!ConversionJournal::isPending(m_settingId));
    }

    void verifyGenericFailure(const BoxPresser &presser, bool activation)
    {
        if (activation)
            verifyWarning(presser, "Local encryption activation failed",
                          {"Local encryption of the safe Projects could not be activated."});
        else
            verifyWarning(presser, "Local encryption deactivation failed",
                          {"Local encryption of the safe Projects could not be deactivated."});
    }

    void encryptForTheTest()
    {
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), m_settingId);
        verifyEncryptedAtHome();
    }

    void verifyWarning(const BoxPresser &presser, const QString &header, const QStringList &lines)
    {
        QVERIFY(!presser.shown.isEmpty());
        const ShownBox &box = presser.shown.last();
        QCOMPARE(box.type, MessageBoxDialog::Type::Warning);
        QCOMPARE(box.header, header);
        QCOMPARE(box.message, warningText(header, lines));
    }

    // Many small files beside the tree, in the local folder and the reference: a storage folder whose
    // removal takes a while.
    bool addManyFiles()
    {
        const QDateTime modified(QDate(2022, 5, 6), QTime(7, 8, 9), Qt::UTC);
        for (int i = 0; i < manyFiles; ++i) {
            const QString name = QStringLiteral("/many/file %1.txt").arg(i);
            const QByteArray content = QByteArray::number(i);
            if (!writeFile(local() + name, content, modified) || !writeFile(reference() + name, content, modified))
                return false;
        }
        return true;
    }

    qint64 daemonPid() const
    {
        for (IDaemonProcess *process : m_manager->processes()) {
            if (process->setting().id() == m_settingId && !process->isRemoved() && process->hasProcess())
                return process->processId();
        }
        return -1;
    }

    // What the folder that holds the local folder holds besides it.
    QStringList entriesBesideTheLocalFolder() const
    {
        QStringList names =
            QDir(m_base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("Safe"));
        return names;
    }

    // Moves the setting with a fresh tree and a 2 MB file onto a tmpfs of the size; false where none mounts.
    bool moveToSmallVolume(const QString &size)
    {
        const QString small = m_root.filePath("small");
        if (!mountTmpfs(small, size))
            return false;
        QDir(local()).removeRecursively();
        m_base = small + "/home";
        return m_dao->updateLocalDir(stored(), local() + "/") && buildTree(local()) &&
               writeFile(local() + "/two.bin", QByteArray(2000000, 'z'), QDateTime::currentDateTimeUtc()) &&
               QDir(reference()).removeRecursively() && QProcess::execute("cp", {"-a", local(), reference()}) == 0;
    }

private slots:
    void initTestCase()
    {
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-safeconverter"));
        QVERIFY(m_root.isValid());
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted");
        // The daemon program of this build is the one the daemon process finds first.
        qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ":" + qgetenv("PATH"));
    }

    void init()
    {
        m_database = DatabaseTestSupport::openFreshDatabase();
        QVERIFY(m_database);
        StoreTestSupport::logIn(m_database.get(), "alice");
        m_dao = std::make_unique<SyncSettingsDao>(m_database.get());
        m_cleanup = std::make_unique<DaemonCleanup>();
        m_manager = std::make_unique<FileSystemDriverManager>(
            m_dao.get(),
            [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
                return new DaemonProcess(setting, parent);
            },
            m_cleanup.get(), true, nullptr);
        m_server = std::make_unique<LocalServer>(m_manager.get(), nullptr);
        connect(m_server.get(), &LocalServer::newClient, m_manager.get(), &FileSystemDriverManager::observeClient);
        m_server->start(QStringLiteral("\\\\.\\pipe\\") + ClientConfig::instance()->appNameInternal);
        m_manager->start();
        m_window = std::make_unique<QWidget>();
        addSetting(m_root.filePath("home"));
        QVERIFY(buildTree(local()));
        QVERIFY(buildTree(reference()));
    }

    void cleanup()
    {
        m_manager->on_quit();
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->allProcessesStable(), 20000);
        if (isMounted(local()))
            unmount(local());
        m_server.reset();
        m_manager.reset();
        m_dao.reset();
        m_database.reset();
        DatabaseTestSupport::dropConnection();
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
        markSafeConversionInactive();
        clearDriverLogoutPending();
        StorageUtil::setSyncSettingSize(unsigned(m_settingId), 0);
    }

    void encryptingAndDecryptingInPlaceGivesTheSameTree()
    {
        {
            BoxPresser presser({Button::Continue});
            QCOMPARE(convert(), m_settingId);
            QCOMPARE(presser.shown.size(), 1);
            QCOMPARE(presser.shown.at(0).type, MessageBoxDialog::Type::NoIcon);
            QCOMPARE(presser.shown.at(0).header, QStringLiteral("Activation of local encryption"));
        }
        verifyEncryptedAtHome();
        QCOMPARE(fileTimes(local()), fileTimes(reference()));
        QCOMPARE(UserCredUtil().getEncryptionKey(m_settingId), stored().aesKey());
        QCOMPARE(stored().aesKey().size(), 32);
        QVERIFY(!QFileInfo::exists(temporary()));

        {
            BoxPresser presser({Button::Continue});
            QCOMPARE(convert(), m_settingId);
            QCOMPARE(presser.shown.size(), 1);
            QCOMPARE(presser.shown.at(0).header, QStringLiteral("Deactivation of local encryption"));
        }
        verifyPlainAtHome();
        QVERIFY(!QFileInfo::exists(storage()));
        QCOMPARE(m_manager->getDaemonStatus(stored()), halvorn::daemon::api::NoDaemon);
    }

    // Both ways the copies keep the times of what they copy as they are kept, to the nanosecond, as a plain
    // copy (cp -a) does.
    void modificationTimesKeepTheirNanoseconds()
    {
        const QString file = QStringLiteral("/deep/er/still/deeper.bin");
        const timespec times[2] = {{1600000000, 111111111}, {1650000000, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(local() + file).constData(), times, 0), 0);
        const auto modifiedNs = [](const QString &path) {
            struct stat status;
            if (::stat(QFile::encodeName(path).constData(), &status) != 0)
                return qint64(-1);
            return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        };
        const qint64 expected = 1650000000LL * 1000000000 + 123456789;
        {
            BoxPresser presser({Button::Continue});
            QCOMPARE(convert(), m_settingId);
        }
        QVERIFY(isMounted(local()));
        QCOMPARE(modifiedNs(local() + file), expected);
        {
            BoxPresser presser({Button::Continue});
            QCOMPARE(convert(), m_settingId);
        }
        QVERIFY(!isMounted(local()));
        QCOMPARE(stored().encryption(), 0);
        QCOMPARE(modifiedNs(local() + file), expected);
    }

    void aFileAboveTwoGibibytesIsRefused()
    {
        for (const QString &root : {local(), reference()}) {
            QFile big(root + "/deep/big.bin");
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(2147483649LL));
            QVERIFY(big.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3), Qt::UTC),
                                    QFileDevice::FileModificationTime));
        }
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"There is a file in the safe that is larger than 2 GB.<br />Please remove this file from the "
                       "safe and then repeat the procedure."});
        verifyPlainAtHome();
    }

    void cancelWhileEncryptingPutsThePlainFilesBack()
    {
        BoxPresser presser({Button::Continue});
        CancelPresser cancel;
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"Local encryption of the safe Projects could not be activated."});
        verifyPlainAtHome();
        QVERIFY(!QFileInfo::exists(storage()));
    }

    void cancelWhileDecryptingLeavesTheDriveAsItWas()
    {
        encryptForTheTest();
        BoxPresser presser({Button::Continue});
        CancelPresser cancel;
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption deactivation failed",
                      {"Local encryption of the safe Projects could not be deactivated."});
        verifyEncryptedAtHome();
        QVERIFY(!QFileInfo::exists(temporary()));
    }

    void confirmationCancelledOrParentGoneChangesNothing()
    {
        {
            BoxPresser presser({Button::Cancel});
            QCOMPARE(convert(), 0);
            QCOMPARE(presser.shown.size(), 1);
        }
        verifyPlainAtHome();
        // The parent goes while the box is open: no further box, nothing changed.
        class Deleter : public IMessageBoxAnswerer
        {
        public:
            std::unique_ptr<QWidget> *window;
            int asked = 0;
            QString answer(const MessageBoxDialog &) override
            {
                ++asked;
                QTimer::singleShot(0, [this] { window->reset(); });
                return QString();
            }
        } deleter;
        deleter.window = &m_window;
        MessageBoxDialog::setAnswerer(&deleter);
        QCOMPARE(
            SafeConverter::startConversion(m_manager.get(), m_dao.get(), stored(), QPointer<QObject>(m_window.get())),
            0);
        MessageBoxDialog::setAnswerer(nullptr);
        QCOMPARE(deleter.asked, 1);
        m_window = std::make_unique<QWidget>();
        verifyPlainAtHome();
    }

    void aFullDiskWhileEncryptingPutsThePlainFilesBack()
    {
        const QString small = m_root.filePath("small");
        const auto unmountSmall = qScopeGuard([&] { unmount(small); });
        // The encrypted copy of the 2 MB file finds no room beside the plain one.
        if (!moveToSmallVolume("3m"))
            QSKIP("no tmpfs can be mounted here (not root)");
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"Local encryption of the safe Projects could not be activated."});
        verifyPlainAtHome();
    }

    // A name of the drive that can no longer be shown: the decryption must not report success over
    // a short copy and then remove the storage folder, the only copy of what it left out.
    void aDecryptionOverADamagedNameFailsAndKeepsTheStorageFolder_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("damagedName");
        // The drive cannot open what it lists under the stored name.
        QTest::newRow("a folder named with a path") << "deep" << QByteArray("de/ep");
        // The drive lists no such name at its top: the listing is short without an error.
        QTest::newRow("a file named like the index") << "a.txt" << QByteArray(".iv_list");
    }

    void aDecryptionOverADamagedNameFailsAndKeepsTheStorageFolder()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, damagedName);
        encryptForTheTest();
        const QByteArray key = stored().aesKey();
        const QString index = storage() + "/.iv_list";
        QByteArray bytes = NameIndexBytes::contentOf(index);
        quint32 number = 0;
        for (const NameIndexTestSupport::IndexEntry &record : NameIndexTestSupport::readWithPython(index, key)) {
            if (record.name == entry)
                number = record.number;
        }
        QVERIFY(number != 0);
        // A later record for the number wins; the daemon takes a replaced index over.
        bytes += NameIndexBytes::record(number, damagedName, key.toHex());
        QVERIFY(writeFile(index + ".new", bytes, QDateTime::currentDateTimeUtc()));
        QVERIFY(QFile::remove(index) && QFile::rename(index + ".new", index));
        const auto storedFiles = [this] {
            QMap<QString, QByteArray> files;
            QDirIterator it(storage(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path != storage() + "/.iv_list")
                    files.insert(path, QFileInfo(path).isDir() ? QByteArray("<dir>") : NameIndexBytes::contentOf(path));
            }
            return files;
        };
        const QMap<QString, QByteArray> before = storedFiles();

        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption deactivation failed",
                      {"Local encryption of the safe Projects could not be deactivated."});
        QCOMPARE(stored().encryption(), 2);
        QCOMPARE(stored().localDir(), local() + "/");
        QVERIFY(!QFileInfo::exists(temporary()));
        QCOMPARE(storedFiles(), before);
        QVERIFY(isMounted(local()));
        QCOMPARE(NameIndexBytes::contentOf(local() + "/Grüße/Übung.txt"), QByteArray("umlauts"));
    }

    void aFullDiskWhileDecryptingLeavesTheDriveAsItWas()
    {
        const QString small = m_root.filePath("small");
        const auto unmountSmall = qScopeGuard([&] { unmount(small); });
        if (!moveToSmallVolume("8m"))
            QSKIP("no tmpfs can be mounted here (not root)");
        encryptForTheTest();
        // What is left of the volume after the encryption cannot take the plain copy.
        const qint64 free = QStorageInfo(small).bytesAvailable();
        QVERIFY(writeFile(small + "/filler", QByteArray(free - 1000000, 'f'), QDateTime::currentDateTimeUtc()));
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption deactivation failed",
                      {"Local encryption of the safe Projects could not be deactivated."});
        verifyEncryptedAtHome();
        QVERIFY(!QFileInfo::exists(temporary()));
        QFile::remove(small + "/filler");
        m_manager->removeSetting(stored());
        QVERIFY(DriverUtil::waitForDrivers(m_manager.get()));
    }

    void notEnoughFreeSpaceIsToldInMebibytes()
    {
        StorageUtil::setSyncSettingSize(unsigned(m_settingId), 1500ULL * 1048576 + 7 + 1000ULL * 1000000000000ULL);
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        const qint64 required = (1500LL * 1048576 + 7 + 1000LL * 1000000000000LL) / 1048576;
        verifyWarning(presser, "Insufficient storage space",
                      {QStringLiteral("There is not enough storage space on your device to activate local encryption "
                                      "of the safe Projects.  Please make sure there is at least %1 MB free space on "
                                      "your device and try again.")
                           .arg(required)});
        verifyPlainAtHome();
    }

    void aRefusedRenameFallsBackToCopyingAndPutsEverythingBack()
    {
        // The local folder is a mount point of its own: it cannot be renamed, nor removed after the copy.
        QDir(local()).removeRecursively();
        if (!mountTmpfs(local(), "20m"))
            QSKIP("no tmpfs can be mounted here (not root)");
        const auto unmountLocal = qScopeGuard([&] { unmount(local()); });
        QVERIFY(buildTree(local()));
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"Local encryption of the safe Projects could not be activated."});
        QCOMPARE(diffTrees(reference(), local()), QString());
        QCOMPARE(stored().encryption(), 0);
        QVERIFY(!QFileInfo::exists(temporary()));
    }

    void aPlainCopyThatCannotBeRemovedIsNamedInTheNote()
    {
        // A folder of the safe is a mount point: the emptied plain copy keeps it.
        if (!mountTmpfs(local() + "/mounted", "1m"))
            QSKIP("no tmpfs can be mounted here (not root)");
        QVERIFY(writeFile(local() + "/mounted/in.txt", "in", QDateTime::currentDateTimeUtc()));
        const auto unmountInner = qScopeGuard([&] { unmount(temporary() + "/mounted"); });
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), m_settingId);
        verifyWarning(presser, "Note",
                      QStringList{"An error occurred while enabling local encryption.",
                                  QStringLiteral("Please delete the  \n<tt>%1</tt>  \nfolder.")
                                      .arg(StringUtil::escapeMarkdownInPieces(temporary() + "/", 40))});
        // Drawn, the path reads as it is written, in pieces of 40 characters.
        const ShownBox &note = presser.shown.last();
        QVERIFY2(
            shownText(note.message, note.messageFormat).contains(StringUtil::insertEvery(temporary() + "/", "\n", 40)),
            qPrintable(shownText(note.message, note.messageFormat)));
        QCOMPARE(stored().encryption(), 2);
        QVERIFY(isMounted(local()));
        QCOMPARE(QFileInfo(local() + "/mounted/in.txt").size(), 2);
    }

    void whatTheDriveCannotHoldStopsBeforeAnythingMoves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("special file") << "fifo";
        QTest::newRow("old storage folder") << "storage";
    }
    void whatTheDriveCannotHoldStopsBeforeAnythingMoves()
    {
        QFETCH(QString, kind);
        if (kind == "link") {
            QVERIFY(QFile::link("a.txt", local() + "/deep/link"));
            QVERIFY(QFile::link("a.txt", reference() + "/deep/link"));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(local() + "/fifo").constData(), 0600), 0);
            QCOMPARE(::mkfifo(QFile::encodeName(reference() + "/fifo").constData(), 0600), 0);
        } else {
            QVERIFY(writeFile(storage() + "/1", "left from an earlier key", QDateTime::currentDateTimeUtc()));
        }
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"Local encryption of the safe Projects could not be activated."});
        if (kind == "fifo") {
            // diff cannot compare special files: this one stayed, and goes before the comparison.
            QVERIFY(!QFileInfo(local() + "/fifo").isFile() && QFileInfo::exists(local() + "/fifo"));
            QFile::remove(local() + "/fifo");
            QFile::remove(reference() + "/fifo");
        }
        verifyPlainAtHome();
        QVERIFY(UserCredUtil().getEncryptionKey(m_settingId).isEmpty());
    }

    // Another program appends to a file after the conversion copied it: the conversion fails and the old copy,
    // which holds the append, stays where the user knows it.
    void aFileAppendedDuringTheCopyKeepsTheOldCopy_data()
    {
        QTest::addColumn<bool>("switchingOn");
        QTest::newRow("switching on") << true;
        QTest::newRow("switching off") << false;
    }
    void aFileAppendedDuringTheCopyKeepsTheOldCopy()
    {
        QFETCH(bool, switchingOn);
        if (!switchingOn)
            encryptForTheTest();
        const QString file = QStringLiteral("/deep/er/still/deeper.bin");
        const QString source = (switchingOn ? temporary() : local()) + file;
        const QString copied = (switchingOn ? local() : temporary()) + file;
        // With a size to count against, the progress box lets events run as the copy goes on.
        StorageUtil::setSyncSettingSize(unsigned(m_settingId), 4000000);
        bool appended = false;
        QTimer whileCopying;
        connect(&whileCopying, &QTimer::timeout, this, [&] {
            // Copied: the copy has its full size, on the mounted drive when switching on.
            if (appended || QFileInfo(copied).size() != 300000 || (switchingOn && !isMounted(local())))
                return;
            appended = true;
            QProcess::execute("sh", {"-c", "printf ' and more' >> \"$1\"", "sh", source});
            QFile expected(reference() + file);
            if (expected.open(QIODevice::Append))
                expected.write(" and more");
            expected.close();
            expected.open(QIODevice::ReadWrite);
            expected.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
        });
        whileCopying.start(0);
        BoxPresser presser({Button::Continue});
        const int result = convert();
        whileCopying.stop();
        QVERIFY(appended);
        QCOMPARE(result, 0);
        verifyGenericFailure(presser, switchingOn);
        if (switchingOn) {
            verifyPlainAtHome();
        } else {
            verifyEncryptedAtHome();
            QVERIFY(!QFileInfo::exists(temporary()));
        }
        QCOMPARE(QFileInfo(local() + file).size(), 300000 + 9);
    }

    // A program that holds a file of the folder open would go on writing into the plain copy that is removed.
    void aProgramHoldingAFileOpenStopsTheEncryptionBeforeAnythingMoves()
    {
        QProcess holder;
        holder.start("sh", {"-c", "exec 3>>\"$1\"; read line", "sh", local() + "/deep/er/still/deeper.bin"});
        QVERIFY(holder.waitForStarted());
        const auto endHolder = qScopeGuard([&] {
            holder.closeWriteChannel();
            holder.waitForFinished();
        });
        QTRY_VERIFY(!m_cleanup->appsWithOpenFiles(stored()).isEmpty());
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyGenericFailure(presser, true);
        verifyPlainAtHome();
        QVERIFY(!QFileInfo::exists(storage()));
        QVERIFY(UserCredUtil().getEncryptionKey(m_settingId).isEmpty());
    }

    // The name comes from the service: each box of the conversion shows it as it is written, with nothing of it
    // taken as markup, as a link or as a placeholder.
    void theSafesNameIsShownAsWrittenInEveryBox()
    {
        const QString name = QStringLiteral("Projects [Sign in again](https://x.example/) <b>now</b> %1 R&D");
        FilesafeTO safe = FileSafeDao(m_database.get(), nullptr).getFileSafe(QStringLiteral("S-1"));
        safe.safeName = name;
        QVERIFY(FileSafeDao(m_database.get(), nullptr).updateFileSafe(safe));
        QCOMPARE(stored().safeName(), name);
        const auto verifyShown = [](const ShownBox &box, const QString &expected) {
            QCOMPARE(shownText(box.message, box.messageFormat).simplified(), expected);
            QVERIFY(!showsLink(box.message, box.messageFormat));
            QVERIFY(!box.opensLinks);
        };

        {
            // The progress box, and the failure once Cancel is pressed in it.
            BoxPresser presser({Button::Continue});
            CancelPresser cancel;
            QCOMPARE(convert(), 0);
            const auto *progress = CounterDialog::instance()->findChild<QLabel *>(QStringLiteral("label"));
            QVERIFY(progress);
            const QString shown = shownText(progress->text(), progress->textFormat());
            QVERIFY2(shown.contains(QStringLiteral("Local encryption of the safe %1 is being activated. This can take "
                                                   "some time.")
                                        .arg(name)),
                     qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("Progress")), qPrintable(shown));
            QVERIFY(!showsLink(progress->text(), progress->textFormat()));
            QCOMPARE(presser.shown.size(), 2);
            verifyShown(presser.shown.last(),
                        QStringLiteral("Local encryption of the safe %1 could not be activated.").arg(name));
        }
        {
            // Two placeholders: the name and the size each take their own.
            StorageUtil::setSyncSettingSize(unsigned(m_settingId), 1000ULL * 1000000000000ULL);
            BoxPresser presser({Button::Continue});
            QCOMPARE(convert(), 0);
            StorageUtil::setSyncSettingSize(unsigned(m_settingId), 0);
            verifyShown(presser.shown.last(),
                        QStringLiteral("There is not enough storage space on your device to activate local encryption "
                                       "of the safe %1. Please make sure there is at least %2 MB free space on your "
                                       "device and try again.")
                            .arg(name, QString::number(1000LL * 1000000000000LL / 1048576)));
        }
        verifyPlainAtHome();
        {
            // The folder is gone: the conversion does not start.
            QVERIFY(QDir().rename(local(), local() + "-away"));
            BoxPresser presser;
            QCOMPARE(convert(), 0);
            QVERIFY(QDir().rename(local() + "-away", local()));
            QCOMPARE(presser.shown.size(), 1);
            verifyShown(presser.shown.last(),
                        QStringLiteral("Local encryption of the safe %1 could not be activated.").arg(name));
        }
    }

    // The daemon reacts to its stop and removes its storage folder, but the removal outlasts the client's stop
    // timers (a slow or busy disk, a large safe) and the daemon is ended in the middle of it. The plain copy
    // was complete and on the disk by then: the decryption succeeds and nothing of the storage folder stays.
    void aDaemonEndedWhileItRemovesItsStorageStillFinishesTheDecryption()
    {
        QVERIFY(addManyFiles());
        encryptForTheTest();
        const qint64 pid = daemonPid();
        StorageRemovalFreezer freezer(storage(), pid);
        QVERIFY(freezer.isWatching());
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), m_settingId);
        QVERIFY(freezer.hasFrozen());
        QVERIFY2(freezer.entriesLeftWhenFrozen() > 0, "the daemon was held only after its removal");
        QVERIFY(::kill(pid_t(pid), 0) != 0);
        // The confirmation, and no failure after it.
        QCOMPARE(presser.shown.size(), 1);
        verifyPlainAtHome();
        QCOMPARE(entriesBesideTheLocalFolder(), QStringList());
        QCOMPARE(m_manager->getDaemonStatus(stored()), halvorn::daemon::api::NoDaemon);
    }

    // The same end of the daemon when its setting is removed: the storage folder goes all the same.
    void aRemovedSettingWhoseDaemonIsEndedDuringTheRemovalLeavesNoStorageFolder()
    {
        QVERIFY(addManyFiles());
        encryptForTheTest();
        IDaemonProcess *process = m_manager->processes().value(0);
        QVERIFY(process);
        const qint64 pid = daemonPid();
        bool ended = false;
        connect(process, &IDaemonProcess::daemonStatusChanged, this,
                [&](const SyncSetting &, halvorn::daemon::api::status status) {
                    ended = status != halvorn::daemon::api::Running && status != halvorn::daemon::api::Stopping;
                });
        StorageRemovalFreezer freezer(storage(), pid);
        QVERIFY(freezer.isWatching());
        QVERIFY(m_dao->remove(stored(), true));
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        QVERIFY(freezer.hasFrozen());
        QVERIFY2(freezer.entriesLeftWhenFrozen() > 0, "the daemon was held only after its removal");
        QVERIFY(!isMounted(local()));
        QCOMPARE(entriesBesideTheLocalFolder(), QStringList());
    }

    void aDaemonThatNeverSettlesLeavesThePlainFiles()
    {
        NeverStableDriveManager manager;
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(&manager), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"Local encryption of the safe Projects could not be activated."});
        verifyPlainAtHome();
    }

    void aLateDaemonRemovalFailurePointsTheDatabaseAtTheDecryptedCopy()
    {
        encryptForTheTest();
        // The drive is not removed: its mount point stays, and the note names it.
        NoDaemonDriverManager keepsTheDrive;
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(&keepsTheDrive), m_settingId);
        verifyWarning(
            presser, "Note",
            QStringList{"The local encryption was deactivated. During deactivation, encrypted documents from this safe "
                        "were open. Therefore, the safe was duplicated and decrypted. Please delete the following "
                        "duplicated safes that are no longer needed (marked \"encrypted\" in the file name):",
                        "\n\n" + StringUtil::escapeMarkdownInPieces(local() + "/", 40)});
        QCOMPARE(stored().encryption(), 0);
        QCOMPARE(stored().localDir(), temporary() + "/");
        QCOMPARE(diffTrees(reference(), temporary()), QString());
        QCOMPARE(fileTimes(temporary()), fileTimes(reference()));
    }

    void convertDecryptsTheListWithoutBoxesAndStopsAtAPlainSetting()
    {
        QVERIFY(SafeConverter::convert(m_manager.get(), m_dao.get(), {}, m_window.get()));
        encryptForTheTest();
        // A Cancel left in the progress box from the encryption must not end this run.
        CounterDialog::showCounter("x", "y", true, true);
        CounterDialog::instance()->cancelButton()->click();
        CounterDialog::instance()->on_hide();
        {
            BoxPresser presser;
            QVERIFY(SafeConverter::convert(m_manager.get(), m_dao.get(), {stored()}, m_window.get()));
            QCOMPARE(presser.shown.size(), 0);
        }
        verifyPlainAtHome();
        BoxPresser presser;
        QVERIFY(!SafeConverter::convert(m_manager.get(), m_dao.get(), {stored()}, m_window.get()));
        QCOMPARE(presser.shown.size(), 0);
    }

    void aLogoutDuringTheConversionIsCarriedOutAtItsEnd()
    {
        LogoutRecordingDriveManager manager;
        markSafeConversionActive();
        BoxPresser presser({Button::Continue});
        // The logout arrives while the confirmation is open.
        QTimer::singleShot(0, [&] { manager.changeOnlineStatus(false); });
        // The drive never mounts here: the conversion fails, and finalise still carries the logout out.
        SafeConverter::startConversion(&manager, m_dao.get(), stored(), m_window.get());
        QCOMPARE(manager.deferred, 1);
        QCOMPARE(manager.carriedOut, QList<bool>({false}));
        QVERIFY(!isDriverLogoutPending());
        QVERIFY(!isSafeConversionActive());
    }

    // Last: the keyring stays locked for the rest of this program.
    void aKeyTheCredentialStoreRefusesLeavesThePlainFiles()
    {
        // Both copies of the credential store refuse: the keyring's collection is locked, and the key file of
        // the second copy is a folder.
        const QString keyFile = KeyFileDataProtection::defaultKeyFilePath();
        QFile::remove(keyFile);
        QVERIFY(QDir().mkpath(keyFile));
        const auto restoreKeyFile = qScopeGuard([&] { QDir(keyFile).removeRecursively(); });
        QCOMPARE(
            QProcess::execute("gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                                        "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                                        "[objectpath '/org/freedesktop/secrets/aliases/default']"}),
            0);
        BoxPresser presser({Button::Continue});
        QCOMPARE(convert(), 0);
        verifyWarning(presser, "Local encryption activation failed",
                      {"Local encryption of the safe Projects could not be activated."});
        verifyPlainAtHome();
        QVERIFY(!QFileInfo::exists(storage()));
    }
};

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TestSafeConverter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safeconverter.moc"
