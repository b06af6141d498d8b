#pragma once

#include <QCryptographicHash>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

#include "ExcludePatterns.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "LoginFixture.h"
#include "Request.h"
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "Syncher.h"
#include "SyncSeriesDriver.h"
#include "SynchronizedFile.h"

// Whole sync series of the real client parts against the fake service: a real login over HTTPS,
// a real database, one syncher per series handing the settings one after another, as the
// scheduler does.
class SyncRunFixture
{
public:
    // One sync setting: its safe, remote folder and local folder.
    struct Pair
    {
        QString safeId;
        QString remoteDir;
        int settingId = 0;
        std::shared_ptr<QTemporaryDir> local;

        QString localPath(const QString &relative) const { return local->filePath(relative); }
        QString remotePath(const QString &relative) const
        {
            return remoteDir == QLatin1String("/") ? QLatin1Char('/') + relative : remoteDir + QLatin1Char('/') + relative;
        }
    };

    using Run = SyncSeriesDriver::Run;
    using Series = SyncSeriesDriver::Series;

    // An entry of one of the three trees: type, size and content checksum (files only).
    struct Entry
    {
        QString type;
        qint64 size = 0;
        QString checksum;
        bool operator==(const Entry &other) const
        {
            return type == other.type && size == other.size && checksum == other.checksum;
        }
    };
    using Tree = QMap<QString, Entry>;

    static constexpr const char *databaseKeyHex = "8f1d3c5a7b9e0f2468ace13579bdf02468ace13579bdf02468ace13579bdf024";

    SyncRunFixture()
    {
        using namespace StoreTestSupport;
        database = openFreshDatabase();
        userId = logIn(database.get(), QString::fromLatin1(LoginFixture::accountName));
        useKey(userId);
        loginRI = login.makeLoginRI();
        const EmptyResult result = login.logIn(*loginRI);
        loggedIn = result.isSuccess() && login.service.session().sessionKey().size() == 32;
        files = std::make_unique<FilesafeRI>(&login.service.session(), nullptr);
        objects = std::make_unique<FileObjectDao>(database.get());
        histories = std::make_unique<SyncHistoryDao>(database.get());
        safes = std::make_unique<FileSafeDao>(database.get(), files.get());
        settings = std::make_unique<SyncSettingsDao>(database.get());
        Syncher::ensureExcludePatternsLoaded();
    }

    ~SyncRunFixture()
    {
        Request::syncDelayTimer()->stop();
        settings.reset();
        safes.reset();
        histories.reset();
        objects.reset();
        files.reset();
        database.reset();
        StoreTestSupport::dropConnection();
    }

    // What each program of whole-run tests sets up first: its configuration, the signal types and
    // conflict copies named after a fixed host and day.
    static void prepareProcess(const QString &internalName)
    {
        DatabaseTestSupport::createClientConfig(internalName);
        ISyncher::registerMetaTypes();
        SyncAction::setConflictCopySource([]() { return QStringLiteral("PC7"); }, []() { return QDate(2026, 12, 17); });
    }

    // The two settings most tests run: a safe's root and a folder of another safe.
    void addTwoPairs()
    {
        addPair(QStringLiteral("/"));
        addPair(QStringLiteral("/Docs"));
    }

    // The database key is fixed, so that another process of the client can read the stored paths.
    static bool useKey(qint64 user)
    {
        static StoreTestSupport::MemoryKeyStore store;
        store.setDatabaseKey(static_cast<int>(user), QByteArray::fromHex(databaseKeyHex));
        SensitiveValueFilter filter(nullptr, &store);
        return filter.loadKey(static_cast<int>(user));
    }

    FakeService &service() { return login.fake(); }
    FakeFileSafes &fake() { return login.fake().fileSafes(); }

    // A team safe (with trash) synchronised at remoteDir, which is made when it is not "/".
    Pair &addPair(const QString &remoteDir, const QString &safeType = QStringLiteral("TEAMSAFE"),
                  std::shared_ptr<QTemporaryDir> local = nullptr)
    {
        Pair pair;
        pair.remoteDir = remoteDir;
        pair.local = local ? local : std::make_shared<QTemporaryDir>();
        pair.safeId = fake().addSafe(safeType, QStringLiteral("Safe %1").arg(pairs.size() + 1));
        const QString rootId =
            remoteDir == QLatin1String("/") ? fake().rootFolderId(pair.safeId) : fake().addFolder(pair.safeId, remoteDir);
        refreshSafes();
        const QJsonObject record = fake().safeRecord(pair.safeId);
        SyncSetting setting;
        setting.setSafeId(pair.safeId);
        setting.setSafeName(record.value(QStringLiteral("safe_name")).toString());
        setting.setSafeType(safeType);
        setting.setRemoteDir(remoteDir);
        setting.setRootFolderId(rootId);
        setting.setLocalDir(pair.local->path() + QLatin1Char('/'));
        if (!settings->add(setting))
            qWarning("SyncRunFixture: the setting was not stored");
        pair.settingId = setting.id();
        pairs.append(pair);
        return pairs.last();
    }

    // The safe list from the server into the database, as the scheduler does before a series.
    bool refreshSafes()
    {
        return SyncSeriesDriver{objects.get(), histories.get(), safes.get(), files.get(), settings.get(), {}}
            .refreshSafes();
    }

    // One series over every pair, in order.
    Series runSeries()
    {
        const int before = int(service().receivedRequests().size());
        SyncSeriesDriver driver{objects.get(), histories.get(), safes.get(), files.get(), settings.get(), onProgress};
        QList<int> ids;
        for (const Pair &pair : std::as_const(pairs))
            ids << pair.settingId;
        int afterSafeList = before;
        Series series = driver.run(ids, [&]() { afterSafeList = int(service().receivedRequests().size()); });
        const QList<ReceivedRequest> &received = service().receivedRequests();
        series.requestsAfterSafeList = int(received.size()) - afterSafeList;
        lastSeriesRequests = received.mid(before);
        return series;
    }

    // Requests of the kind in the last series.
    int requestsOfKind(FakeRequestKind kind) const
    {
        int count = 0;
        for (const ReceivedRequest &request : lastSeriesRequests)
            count += FakeFileSafes::requestKind(request) == kind ? 1 : 0;
        return count;
    }

    static QString sha256(const QByteArray &content)
    {
        return QStringLiteral("sha256:") +
               QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }

    static bool isSynchronisedPath(const QString &relative)
    {
        return SynchronizedFile::isPathValid(relative, silentExcludePatterns) &&
               SynchronizedFile::isPathValid(relative, excludePatterns);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qWarning("SyncRunFixture: could not write %s", qPrintable(path));
    }

    // Every entry below the local folder, also those no run synchronises.
    static QStringList allLocalEntries(const Pair &pair)
    {
        QStringList entries;
        const QDir root(pair.local->path());
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << root.relativeFilePath(it.filePath());
        }
        entries.sort();
        return entries;
    }

    Tree localTree(const Pair &pair) const
    {
        Tree tree;
        const QDir root(pair.local->path());
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // Keyed in composed form, as the stored state is: a name keeps its own form on the disk.
            const QString relative = root.relativeFilePath(it.filePath()).normalized(QString::NormalizationForm_C);
            if (!isSynchronisedPath(relative))
                continue;
            if (it.fileInfo().isDir())
                tree.insert(relative, Entry{QStringLiteral("d"), 0, QString()});
            else
                tree.insert(relative, Entry{QStringLiteral("f"), it.fileInfo().size(), sha256(read(it.filePath()))});
        }
        return tree;
    }

    // The fake's objects below the remote folder, by their content; a record whose checksum does
    // not match its content shows as "bad checksum".
    Tree remoteTree(const Pair &pair)
    {
        Tree tree;
        const QString prefix = pair.remoteDir == QLatin1String("/") ? QStringLiteral("/") : pair.remoteDir + '/';
        for (const FakeObject &object : fake().objects(pair.safeId)) {
            if (!object.path.startsWith(prefix))
                continue;
            const QString relative = object.path.mid(prefix.size()).normalized(QString::NormalizationForm_C);
            if (object.type == QLatin1String("d")) {
                tree.insert(relative, Entry{QStringLiteral("d"), 0, QString()});
                continue;
            }
            const QByteArray content = fake().content(object.id);
            const QString sum = sha256(content);
            tree.insert(relative, Entry{QStringLiteral("f"), object.size,
                                        object.checksum == sum && object.size == content.size()
                                            ? sum
                                            : QStringLiteral("bad checksum")});
        }
        return tree;
    }

    Tree storedTree(const Pair &pair) const
    {
        Tree tree;
        const QHash<QString, FsObject> rows = objects->load(settings->getSetting(pair.settingId));
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (it->isDir())
                tree.insert(it.key(), Entry{QStringLiteral("d"), 0, QString()});
            else
                tree.insert(it.key(), Entry{QStringLiteral("f"), it->size(), it->checksum()});
        }
        return tree;
    }

    static QString describe(const Tree &tree)
    {
        QStringList lines;
        for (auto it = tree.cbegin(); it != tree.cend(); ++it)
            lines << QStringLiteral("%1 %2 %3 %4").arg(it->type, it.key()).arg(it->size).arg(it->checksum.left(15));
        return lines.join(QLatin1Char('\n'));
    }

    // Empty when the local folder, the server's folder and the stored state hold the same entries.
    // unknownStoredChecksums: a stored file without a checksum agrees with its size alone; a client
    // killed after a transfer took effect but before it was recorded leaves the next run to find both
    // sides alike, which records the file so.
    QString disagreement(const Pair &pair, bool unknownStoredChecksums = false)
    {
        const Tree local = localTree(pair);
        const Tree remote = remoteTree(pair);
        Tree stored = storedTree(pair);
        if (unknownStoredChecksums) {
            for (auto it = stored.begin(); it != stored.end(); ++it) {
                if (it->type == QLatin1String("f") && it->checksum.isEmpty() && remote.contains(it.key()) &&
                    remote.value(it.key()).size == it->size)
                    it->checksum = remote.value(it.key()).checksum;
            }
        }
        if (local == remote && remote == stored)
            return QString();
        return QStringLiteral("setting %1 (%2)\n-- local:\n%3\n-- remote:\n%4\n-- stored:\n%5")
            .arg(pair.settingId)
            .arg(pair.remoteDir, describe(local), describe(remote), describe(stored));
    }

    QString disagreement()
    {
        for (const Pair &pair : std::as_const(pairs)) {
            const QString text = disagreement(pair);
            if (!text.isEmpty())
                return text;
        }
        return QString();
    }

    // Whether a file of that name lies in one of the user's trash folders.
    static bool isInTrash(const QString &name)
    {
        const QStringList roots{
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files"),
            QStringLiteral("/tmp/.Trash-%1/files").arg(::getuid())};
        for (const QString &root : roots) {
            QDirIterator it(root, {name}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (it.hasNext())
                return true;
        }
        return false;
    }

    LoginFixture login;
    std::unique_ptr<LoginRI> loginRI;
    bool loggedIn = false;
    qint64 userId = 0;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<FilesafeRI> files;
    std::unique_ptr<FileObjectDao> objects;
    std::unique_ptr<SyncHistoryDao> histories;
    std::unique_ptr<FileSafeDao> safes;
    std::unique_ptr<SyncSettingsDao> settings;
    QList<Pair> pairs;
    QList<ReceivedRequest> lastSeriesRequests;
    // Sees every progress report of the series' runs.
    std::function<void(const ProgressInfo &)> onProgress;
};
