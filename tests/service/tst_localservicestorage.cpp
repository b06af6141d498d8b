// The program kelvara-local-service when its disk cannot take what comes: a new file and a new version
// onto a small tmpfs that is full (a storage failure, 5xx, the service still up, nothing left behind, the
// next upload after room is made taken, and after a restart the store holds everything acknowledged),
// and an upload whose announced size is beyond the safe's quota (refused before a byte is stored).
#include <QtTest>

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/mount.h>

#include "LocalServiceClient.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"

namespace {
QString account()
{
    return LocalServiceState::defaultAccountName();
}

QString sha256Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QString listed(const QByteArray &content)
{
    return QStringLiteral("%1 %2").arg(content.size()).arg(sha256Hex(content));
}

QByteArray patterned(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 % 251);
    return bytes;
}

// A tmpfs of its own, the size given, mounted for the test's life.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &size)
    {
        m_mounted = m_folder.isValid() &&
                    ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            QByteArray("size=" + size.toLatin1() + ",mode=0700").constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Fills the disk to the last byte with a file of its own; false when it could not.
    bool fill()
    {
        m_filler.setFileName(path(QStringLiteral("filler")));
        if (!m_filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        for (const qint64 piece : {qint64(1024 * 1024), qint64(4096), qint64(1)}) {
            const QByteArray bytes(piece, 'f');
            while (m_filler.write(bytes) == piece) {
            }
        }
        return m_filler.size() > 0;
    }
    // Gives that many bytes back.
    bool freeBytes(qint64 bytes) { return m_filler.resize(qMax<qint64>(0, m_filler.size() - bytes)); }
    void makeRoom()
    {
        m_filler.close();
        m_filler.remove();
    }

private:
    QTemporaryDir m_folder;
    QFile m_filler;
    bool m_mounted = false;
};

// The files of the content folder: the stored contents and any part file left.
QStringList contentFiles(const QString &dataFolder)
{
    QStringList names = QDir(dataFolder + QStringLiteral("/contents")).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}
} // namespace

class TestLocalServiceStorage : public QObject
{
    Q_OBJECT
private:
    DataFolders folders;

    // The client's report of a storage failure of the service: a server error, not a fault of its own.
    static QString notAServerFailure(const Result<FilesafeObjectsTO> &result)
    {
        if (result.errorCode() == ERR_NETWORK_FAILURE &&
            result.message().contains(QLatin1String("server replied: Internal Server Error")))
            return QString();
        return QStringLiteral("%1: %2").arg(int(result.errorCode())).arg(result.message());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folders.isValid());
        LocalServiceProcess::prepareClientProcess();
    }

    void fullDiskAnswersAStorageFailureAndLosesNothing()
    {
        SmallDisk disk(QStringLiteral("12m"));
        QVERIFY2(disk.isMounted(), "a tmpfs could not be mounted (the test runs as root)");
        LocalServiceProcess service(disk.path(QStringLiteral("data")));
        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const FilesafeTO safe = LocalServiceClient::privateSafe(session);
        QVERIFY(!safe.rootFolderId.isEmpty());
        const QByteArray first = patterned(40000, 'a');
        const auto kept = LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("kept.bin"), first);
        QVERIFY2(kept.isSuccess(), qPrintable(kept.message()));
        const QString keptId = kept.value().objects.value(0).objectId;
        const QStringList contentsBefore = contentFiles(service.folder());
        QCOMPARE(contentsBefore.size(), 1);

        // Nothing left at all: the content cannot be written.
        QVERIFY(disk.fill());
        const QByteArray large = patterned(64 * 1024, 'b');
        QString failure = notAServerFailure(
            LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("kept.bin"), large, keptId));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("new version: ") + failure));
        failure =
            notAServerFailure(LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("new.bin"), large));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("new file: ") + failure));
        QVERIFY2(service.isRunning(), qPrintable(service.output()));
        QCOMPARE(contentFiles(service.folder()), contentsBefore);

        // Room for a small content, none for the store to keep the change.
        QVERIFY(disk.freeBytes(4096));
        const QByteArray small = patterned(100, 'c');
        failure = notAServerFailure(
            LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("kept.bin"), small, keptId));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("small new version: ") + failure));
        failure = notAServerFailure(
            LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("small.bin"), small));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("small new file: ") + failure));
        QVERIFY2(service.isRunning(), qPrintable(service.output()));
        QCOMPARE(contentFiles(service.folder()), contentsBefore);
        QVERIFY2(service.output().contains(QStringLiteral("could not keep a change")), qPrintable(service.output()));

        // With room again the next uploads are taken, over the same login.
        disk.makeRoom();
        const QByteArray second = patterned(50000, 'd');
        const auto version =
            LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("kept.bin"), second, keptId);
        QVERIFY2(version.isSuccess(), qPrintable(version.message() + QStringLiteral("\n") + service.output()));
        const auto added = LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("after.bin"), first);
        QVERIFY2(added.isSuccess(), qPrintable(added.message()));

        // Started again, the store holds what was acknowledged and nothing else.
        QCOMPARE(service.stop(SIGKILL), -1);
        QVERIFY2(service.start(), qPrintable(service.output()));
        QString listFailure;
        const QMap<QString, QString> objects = service.listing(account(), &listFailure);
        QVERIFY2(listFailure.isEmpty(), qPrintable(listFailure));
        QCOMPARE(objects, (QMap<QString, QString>{{QStringLiteral("/kept.bin"), listed(second)},
                                                  {QStringLiteral("/after.bin"), listed(first)}}));
        QCOMPARE(contentFiles(service.folder()).size(), 2);
        QCOMPARE(service.stop(SIGTERM), 0);
    }

    // An upload that announces more than the safe's free quota is refused before a byte is stored: no part
    // file appears while its body comes. One that fits is stored.
    void quotaIsCheckedAgainstTheAnnouncedSize()
    {
        LocalServiceProcess service(folders.next());
        QVERIFY2(service.start(), qPrintable(service.output()));
        QCOMPARE(service.stop(SIGTERM), 0);
        const QString store = service.folder() + QStringLiteral("/store.db");
        QCOMPARE(ServiceFiles::sqlite(
                     store, QStringLiteral("UPDATE safes SET record = json_set(record, '$.storage_quota', 1048576) "
                                           "WHERE owner = '%1';")
                                .arg(account())),
                 QByteArray());
        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const FilesafeTO safe = LocalServiceClient::privateSafe(session);
        QVERIFY(!safe.rootFolderId.isEmpty());

        const QString contents = service.folder() + QStringLiteral("/contents");
        bool partSeen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&]() {
            if (!QDir(contents).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty())
                partSeen = true;
        });
        watch.start(2);
        const auto refused = LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("too large.bin"),
                                                        patterned(40 * 1024 * 1024, 'q'));
        watch.stop();
        QCOMPARE(refused.errorCode(), ERR_STORAGE_QUOTA);
        QVERIFY(!partSeen);
        QCOMPARE(contentFiles(service.folder()), QStringList());

        const QByteArray fits = patterned(1000, 'r');
        const auto stored = LocalServiceClient::upload(session, safe.rootFolderId, QStringLiteral("fits.bin"), fits);
        QVERIFY2(stored.isSuccess(), qPrintable(stored.message()));
        QCOMPARE(service.listing(account()), (QMap<QString, QString>{{QStringLiteral("/fits.bin"), listed(fits)}}));
    }
};

QTEST_GUILESS_MAIN(TestLocalServiceStorage)
#include "tst_localservicestorage.moc"
