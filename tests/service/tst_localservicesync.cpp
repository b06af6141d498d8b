// The program kelvara-local-service as the client syncs against it: a folder with a large file and a
// few small ones, the service stopped with SIGTERM and with SIGKILL and started again over the same
// data folder, and the client's next run finds nothing to do; a service killed in the middle of an
// upload keeps no trace of it, and the client's next run uploads the file again.
#include <QtTest>

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "SyncRunFixture.h"

namespace {
constexpr qint64 largeSize = 50 * 1024 * 1024;

QByteArray randomContent(qint64 size)
{
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    generator.fillRange(reinterpret_cast<quint32 *>(content.data()), size / 4);
    return content;
}

QString sha256Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// A local file as the sync leaves it alone: its node, size and times, the last of which any write
// or change of its node moves on.
struct LocalFile
{
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const LocalFile &other) const
    {
        return inode == other.inode && size == other.size && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs;
    }
};

// Every file below the folder by its path from there ("folder" entries for folders).
QMap<QString, LocalFile> localFiles(const QString &root)
{
    QMap<QString, LocalFile> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        struct stat status;
        if (::lstat(QFile::encodeName(it.filePath()).constData(), &status) != 0)
            continue;
        LocalFile file;
        file.inode = status.st_ino;
        file.size = status.st_size;
        file.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        file.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        files.insert(QDir(root).relativeFilePath(it.filePath()), file);
    }
    return files;
}

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The client: its database and server interfaces over one session, and one sync setting of the
// account's private safe.
struct Client
{
    // Members end in the reverse order, the database's connection last.
    struct Connection
    {
        ~Connection() { StoreTestSupport::dropConnection(); }
    } connection;
    std::unique_ptr<DravoDatabase> database = StoreTestSupport::openFreshDatabase();
    LoopbackSession session;
    FilesafeRI files{&session, nullptr};
    FileObjectDao objects{database.get()};
    SyncHistoryDao histories{database.get()};
    FileSafeDao safes{database.get(), &files};
    SyncSettingsDao settings{database.get()};
    int settingId = 0;

    Client()
    {
        SyncRunFixture::useKey(StoreTestSupport::logIn(database.get(), LocalServiceState::defaultAccountName()));
    }
    ~Client() { Request::syncDelayTimer()->stop(); }

    SyncSeriesDriver driver() { return {&objects, &histories, &safes, &files, &settings, {}}; }

    // The safe of that name synchronised at its root into the local folder; false when it is not listed.
    bool addSetting(const QString &safeName, const QString &localFolder)
    {
        if (!driver().refreshSafes())
            return false;
        for (const FilesafeTO &safe : safes.getFileSafes()) {
            if (safe.safeName != safeName)
                continue;
            SyncSetting setting;
            setting.setSafeId(safe.safeId);
            setting.setSafeName(safe.safeName);
            setting.setSafeType(safe.safeType);
            setting.setRemoteDir(QStringLiteral("/"));
            setting.setRootFolderId(safe.rootFolderId);
            setting.setLocalDir(localFolder + QLatin1Char('/'));
            if (!settings.add(setting))
                return false;
            settingId = setting.id();
            return true;
        }
        return false;
    }

    SyncSeriesDriver::Run sync()
    {
        const SyncSeriesDriver::Series series = driver().run({settingId});
        return series.runs.value(0);
    }
};
} // namespace

class TestLocalServiceSync : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir root;
    int folders = 0;

    static QString program() { return QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM); }
    QString newFolder() { return root.filePath(QStringLiteral("folder-%1").arg(++folders)); }
    static QString account() { return LocalServiceState::defaultAccountName(); }

    // Starts the service (on the port given, or a free one) and logs the client in.
    static bool startAndLogIn(LocalServiceProcess &service, Client &client, quint16 port = 0)
    {
        if (!service.start(port)) {
            qWarning("the service did not start: %s", qPrintable(service.output()));
            return false;
        }
        const EmptyResult login = service.logIn(client.session, account(), service.password());
        if (!login.isSuccess())
            qWarning("the login failed: %s", qPrintable(login.message()));
        return login.isSuccess();
    }

    // A run that succeeded; its actions, described.
    static QString failureOf(const SyncSeriesDriver::Run &run, LocalServiceProcess &service)
    {
        const QString failure = failureOf(run);
        return failure.isEmpty() ? failure : failure + QStringLiteral("\n-- the service:\n") + service.output();
    }
    static QString failureOf(const SyncSeriesDriver::Run &run)
    {
        if (!run.analyzedOk)
            return QStringLiteral("analysis failed: ") + run.message;
        if (run.executedAll != 1 || run.nFailed != 0 || !run.failures.isEmpty())
            return QStringLiteral("execution: %1 of %2 done, %3 failed")
                .arg(run.nDone)
                .arg(run.nTotal)
                .arg(run.nFailed);
        return QString();
    }

    static QString describe(const QMap<QString, QString> &listing)
    {
        QStringList lines;
        for (auto it = listing.cbegin(); it != listing.cend(); ++it)
            lines << it.key() + QLatin1Char(' ') + it.value();
        return lines.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-localservicesync"));
        LocalServiceProcess::prepareClientProcess();
        Syncher::ensureExcludePatternsLoaded();
    }

    // After the service ends, by SIGTERM or by SIGKILL, and starts again over its folder, the
    // client's next run has nothing to do, and a new client downloads the same files.
    void restartedServiceKeepsWhatWasSynced()
    {
        const QString local = newFolder();
        SyncRunFixture::write(local + QStringLiteral("/large.bin"), randomContent(largeSize));
        SyncRunFixture::write(local + QStringLiteral("/notes.txt"), "first notes\n");
        SyncRunFixture::write(local + QStringLiteral("/one byte"), "1");
        SyncRunFixture::write(local + QStringLiteral("/Docs/plan.md"), "# Plan\n");
        SyncRunFixture::write(local + QStringLiteral("/Docs/Old/list.csv"), randomContent(70001).toBase64());
        const QMap<QString, QString> expected = ServiceFiles::listingOf(local);

        LocalServiceProcess service(program(), newFolder());
        auto client = std::make_unique<Client>();
        QVERIFY(startAndLogIn(service, *client));
        QVERIFY(client->addSetting(QStringLiteral("Private"), local));
        const SyncSeriesDriver::Run first = client->sync();
        QVERIFY2(failureOf(first).isEmpty(), qPrintable(failureOf(first, service)));
        QVERIFY(first.nDone >= expected.size());
        const QMap<QString, LocalFile> untouched = localFiles(local);
        const quint16 port = service.port();

        struct Stop
        {
            const char *name;
            int signal;
            int exitCode;
        };
        for (const Stop &stop : {Stop{"SIGTERM", SIGTERM, 0}, Stop{"SIGKILL", SIGKILL, -1}}) {
            const QStringList contents = entriesOf(service.folder() + QStringLiteral("/contents"));
            QCOMPARE(service.stop(stop.signal), stop.exitCode);
            QString failure;
            const QMap<QString, QString> listed = service.listing(account(), &failure);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY2(listed == expected, qPrintable(QStringLiteral("after %1:\n%2\n-- expected:\n%3")
                                                        .arg(stop.name, describe(listed), describe(expected))));
            // Started again on the same port, it serves the same state: no upload, download or deletion.
            QVERIFY(startAndLogIn(service, *client, port));
            const SyncSeriesDriver::Run again = client->sync();
            QVERIFY2(failureOf(again).isEmpty(), qPrintable(failureOf(again, service)));
            QVERIFY2(again.actions.isEmpty() && again.nTotal == 0,
                     qPrintable(QStringLiteral("after %1: %2 actions").arg(stop.name).arg(again.actions.size())));
            QVERIFY2(localFiles(local) == untouched, stop.name);
            QCOMPARE(entriesOf(service.folder() + QStringLiteral("/contents")), contents);
            QCOMPARE(service.listing(account()), expected);
        }

        // Another client, new to the account, downloads every file as it was.
        client.reset();
        client = std::make_unique<Client>();
        QVERIFY(startAndLogIn(service, *client, port));
        const QString elsewhere = newFolder();
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(client->addSetting(QStringLiteral("Private"), elsewhere));
        const SyncSeriesDriver::Run download = client->sync();
        QVERIFY2(failureOf(download).isEmpty(), qPrintable(failureOf(download, service)));
        QCOMPARE(ServiceFiles::listingOf(elsewhere), expected);
        QCOMPARE(service.stop(SIGTERM), 0);
    }

    // A service killed while a large upload comes in: started again, it holds no object and no part
    // file of it, and the client's next run uploads the file once.
    void uploadCutByKillIsDroppedAndSentAgain()
    {
        const QString local = newFolder();
        const QByteArray large = randomContent(largeSize + 1234);
        SyncRunFixture::write(local + QStringLiteral("/large.bin"), large);
        LocalServiceProcess service(program(), newFolder());
        const QString contents = service.folder() + QStringLiteral("/contents");
        auto client = std::make_unique<Client>();
        QVERIFY(startAndLogIn(service, *client));
        QVERIFY(client->addSetting(QStringLiteral("Private"), local));

        // Killed once a part file of the upload holds some MiB of it.
        bool killed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&]() {
            for (const QFileInfo &part : QDir(contents).entryInfoList({QStringLiteral("*.part")}, QDir::Files)) {
                if (!killed && part.size() > 4 * 1024 * 1024 && part.size() < largeSize) {
                    killed = ::kill(pid_t(service.pid()), SIGKILL) == 0;
                }
            }
        });
        watch.start(5);
        const SyncSeriesDriver::Run cut = client->sync();
        watch.stop();
        QVERIFY(killed);
        QVERIFY(!failureOf(cut).isEmpty());
        QCOMPARE(service.stop(SIGKILL), -1);
        QVERIFY(!entriesOf(contents).filter(QStringLiteral(".part")).isEmpty());

        QVERIFY(startAndLogIn(service, *client, service.port()));
        QCOMPARE(entriesOf(contents), QStringList());
        QCOMPARE(service.listing(account()), (QMap<QString, QString>{}));
        const SyncSeriesDriver::Run again = client->sync();
        QVERIFY2(failureOf(again).isEmpty(), qPrintable(failureOf(again, service)));
        QCOMPARE(service.stop(SIGTERM), 0);
        const QMap<QString, QString> listed = service.listing(account());
        QCOMPARE(listed, (QMap<QString, QString>{{QStringLiteral("/large.bin"),
                                                  QStringLiteral("%1 %2").arg(large.size()).arg(sha256Hex(large))}}));
        // One content file, and no part file left.
        const QStringList left = entriesOf(contents);
        QCOMPARE(left.size(), 1);
        QVERIFY2(!left.first().endsWith(QStringLiteral(".part")), qPrintable(left.first()));
        QCOMPARE(QFileInfo(contents + QLatin1Char('/') + left.first()).size(), large.size());
    }
};

QTEST_GUILESS_MAIN(TestLocalServiceSync)
#include "tst_localservicesync.moc"
