// The program kelvara-local-service as the client syncs against it: a folder with a large file and a
// few small ones, the service stopped with SIGTERM and with SIGKILL and started again over the same
// data folder, and the client's next run finds nothing to do; share links, passwords and categories
// made over the client's requests are there as they were after both stops; a service killed in the
// middle of an upload keeps no trace of it, and the client's next run uploads the file again.
#include <QtTest>

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include "DeepLinkRI.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "SyncRunFixture.h"
#include "TarvekPasswordRI.h"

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

// How the service is stopped before it starts again over its folder; the exit code it ends with.
struct Stop
{
    const char *name;
    int signal;
    int exitCode;
};
const QList<Stop> stops{{"SIGTERM", SIGTERM, 0}, {"SIGKILL", SIGKILL, -1}};

// A password and a category as the gateway serves them, every field that a restart must keep.
QString passwordFields(const TarvekPasswordTO &password)
{
    QStringList categories;
    for (int id : password.categoryIds)
        categories << QString::number(id);
    return QStringList{QString::number(password.id),
                       QString::number(password.safeId),
                       QString::number(password.type),
                       QString::number(password.version),
                       password.createdTimestamp.toString(Qt::ISODateWithMs),
                       password.modifiedTimestamp.toString(Qt::ISODateWithMs),
                       categories.join(QLatin1Char(',')),
                       password.content.title,
                       password.content.username,
                       password.content.password,
                       password.content.comment,
                       password.content.url}
        .join(QLatin1Char('|'));
}

QString categoryFields(const CategoryTO &category)
{
    return QStringList{QString::number(category.id),
                       QString::number(category.safeId),
                       QString::number(category.safeType),
                       QString::number(category.version),
                       category.createdTimestamp.toString(Qt::ISODateWithMs),
                       category.modifiedTimestamp.toString(Qt::ISODateWithMs),
                       category.categoryName}
        .join(QLatin1Char('|'));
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
        return startAndLogIn(service, client.session, port);
    }
    static bool startAndLogIn(LocalServiceProcess &service, LoopbackSession &session, quint16 port = 0)
    {
        return service.startAndLogIn(session, account(), port);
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

        for (const Stop &stop : stops) {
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

    // Share links of the team safe, and a password with its category in each of the account's
    // password safes, made and edited over the client's own requests: after SIGTERM and after SIGKILL
    // the service lists the same links and serves the same passwords and categories, and what it hands
    // out next never takes a number or an id it gave before.
    void restartedServiceKeepsLinksAndPasswords()
    {
        LocalServiceProcess service(program(), newFolder());
        LoopbackSession session;
        QVERIFY(startAndLogIn(service, session));
        FilesafeRI files(&session, nullptr);
        const Result<FilesafesTO> safes =
            awaitOneResult<FilesafesTO>([&](auto callback) { files.getFilesafes(callback); }, 30000);
        QVERIFY2(safes.isSuccess(), qPrintable(safes.message()));
        FilesafeTO team;
        FilesafeTO own;
        for (const FilesafeTO &safe : safes.value().filesafes)
            (safe.safeType == QLatin1String("TEAMSAFE") ? team : own) = safe;
        QVERIFY(!team.safeId.isEmpty() && own.safeType == QLatin1String("PRIVATE"));

        // A folder of the team safe and a file in it.
        const Result<FilesafeObjectsTO> folder = awaitOneResult<FilesafeObjectsTO>(
            [&](auto callback) { files.createDir(team.rootFolderId, QStringLiteral("Plans"), callback); }, 30000);
        QVERIFY2(folder.isSuccess() && folder.value().objects.size() == 1, qPrintable(folder.message()));
        const QString folderId = folder.value().objects.first().objectId;
        const QString source = newFolder() + QStringLiteral("/road map.txt");
        SyncRunFixture::write(source, "north, then east\n");
        const Result<FilesafeObjectsTO> file = awaitOneResult<FilesafeObjectsTO>(
            [&](auto callback) { files.uploadFile(QString(), source, folderId, callback, {}); }, 30000);
        QVERIFY2(file.isSuccess() && file.value().objects.size() == 1, qPrintable(file.message()));
        const QString fileId = file.value().objects.first().objectId;

        // Links as the share-link dialog asks for them; "--list" shows each as the client received it.
        DeepLinkRI linkRI(nullptr, nullptr, nullptr, &session, nullptr);
        QStringList expectedLinks;
        QStringList linkIds;
        const auto handOut = [&](bool isFolder, const QString &objectId, const QString &path,
                                 const QStringList &actions) {
            const SafeObjectRequestTO request(team.safeId.toLongLong(), team.rootFolderId.toLongLong(),
                                              objectId.toLongLong(), path, actions);
            const Result<DeepLinkResultTO> link = awaitOneResult<DeepLinkResultTO>(
                [&](auto callback) {
                    if (isFolder)
                        linkRI.postFolderDeepLink(request, callback);
                    else
                        linkRI.postFileDeepLink(request, callback);
                },
                30000);
            if (!link.isSuccess())
                return link.message();
            const QString id = link.value().deepLinkId();
            if (id.isEmpty() || linkIds.contains(id))
                return QStringLiteral("the link id \"%1\" is empty or was given before").arg(id);
            if (link.value().url() != service.baseUrl() + QStringLiteral("/r/#/deep-link/") + id)
                return QStringLiteral("the link's address is %1").arg(link.value().url());
            linkIds << id;
            expectedLinks << QStringLiteral("link %1  %2  %3  %4  %5  %6")
                                 .arg(expectedLinks.size() + 1)
                                 .arg(id, isFolder ? QStringLiteral("folder") : QStringLiteral("file"),
                                      actions.isEmpty() ? QStringLiteral("-") : actions.join(QLatin1Char(',')),
                                      link.value().url(), path);
            return QString();
        };
        QString failure = handOut(false, fileId, QStringLiteral("/Plans/road map.txt"), {"open", "download"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = handOut(true, folderId, QStringLiteral("/Plans/"), {"open", "preview", "download"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = handOut(true, team.rootFolderId, QStringLiteral("/"), {});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(service.shareLinks(account()), expectedLinks);

        // In each password safe a category, and a password in it that is then edited once.
        TarvekPasswordRI passwordRI(&session, nullptr);
        struct PasswordSafe
        {
            int type;
            int id;
        };
        const QList<PasswordSafe> passwordSafes{{PasswordViewModel::PRIVATE, own.safeId.toInt()},
                                                {PasswordViewModel::TEAM, team.safeId.toInt()}};
        QMap<int, QStringList> expectedPasswords;
        QMap<int, QStringList> expectedCategories;
        int lastId = 0;
        for (const PasswordSafe &safe : passwordSafes) {
            const Result<CategoryTO> category = awaitOneResult<CategoryTO>([&](auto callback) {
                passwordRI.sendCreateCategory(NewCategoryTO(safe.id, safe.type, QStringLiteral("Work")), callback);
            });
            QVERIFY2(category.isSuccess(), qPrintable(category.message()));
            NewUpdatePasswordTO password(session.sessionKey());
            password.safeId = safe.id;
            password.safeType = safe.type;
            password.categoryIds = {category.value().id};
            password.content.title = QStringLiteral("Mail");
            password.content.username = QStringLiteral("alice");
            password.content.password = QStringLiteral("c0rrect-h0rse ünï");
            password.content.comment = QStringLiteral("first line\nsecond line");
            password.content.url = QStringLiteral("https://mail.example/login?a=1&b=2");
            const Result<TarvekPasswordTO> saved = awaitOneResult<TarvekPasswordTO>(
                [&](auto callback) { passwordRI.sendSaveNewPassword(password, callback); });
            QVERIFY2(saved.isSuccess(), qPrintable(saved.message()));
            password.id = saved.value().id;
            password.version = saved.value().version;
            password.content.username = QStringLiteral("alice@work");
            const Result<TarvekPasswordTO> edited = awaitOneResult<TarvekPasswordTO>(
                [&](auto callback) { passwordRI.sendEditPassword(password, callback); });
            QVERIFY2(edited.isSuccess(), qPrintable(edited.message()));
            QCOMPARE(edited.value().version, saved.value().version + 1);
            QCOMPARE(edited.value().categoryIds, QList<int>{category.value().id});
            expectedPasswords[safe.type] << passwordFields(edited.value());
            expectedCategories[safe.type] << categoryFields(category.value());
            lastId = qMax(lastId, qMax(category.value().id, edited.value().id));
        }

        const quint16 port = service.port();
        for (const Stop &stop : stops) {
            QCOMPARE(service.stop(stop.signal), stop.exitCode);
            QString listFailure;
            QCOMPARE(service.shareLinks(account(), &listFailure), expectedLinks);
            QVERIFY2(listFailure.isEmpty(), qPrintable(listFailure));
            // Started again, it serves every password and category as it was, to a new login.
            QVERIFY(startAndLogIn(service, session, port));
            for (const PasswordSafe &safe : passwordSafes) {
                const bool isPrivate = safe.type == PasswordViewModel::PRIVATE;
                const Result<PasswordListTO> listed = awaitOneResult<PasswordListTO>(
                    [&](auto callback) { passwordRI.sendGetPasswords(safe.id, isPrivate, callback); });
                const Result<CategoryListTO> categories = awaitOneResult<CategoryListTO>(
                    [&](auto callback) { passwordRI.sendGetCategories(safe.id, isPrivate, callback); });
                QVERIFY2(listed.isSuccess() && categories.isSuccess(),
                         qPrintable(listed.message() + QLatin1Char(' ') + categories.message()));
                QStringList served;
                for (const TarvekPasswordTO &password : listed.value().passwords)
                    served << passwordFields(password);
                for (const CategoryTO &category : categories.value().categories)
                    served << categoryFields(category);
                QCOMPARE(served, expectedPasswords.value(safe.type) + expectedCategories.value(safe.type));
            }
            // What comes next follows on what came before: the link's number and the category's id.
            failure = handOut(true, folderId, QStringLiteral("/Plans"), {"preview"});
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("after %1: %2").arg(stop.name, failure)));
            QCOMPARE(service.shareLinks(account()), expectedLinks);
            const Result<CategoryTO> later = awaitOneResult<CategoryTO>([&](auto callback) {
                passwordRI.sendCreateCategory(NewCategoryTO(team.safeId.toInt(), PasswordViewModel::TEAM,
                                                            QStringLiteral("After %1").arg(stop.name)),
                                              callback);
            });
            QVERIFY2(later.isSuccess(), qPrintable(later.message()));
            QVERIFY2(later.value().id > lastId, qPrintable(QString::number(later.value().id)));
            lastId = later.value().id;
            expectedCategories[PasswordViewModel::TEAM] << categoryFields(later.value());
        }
        QCOMPARE(service.stop(SIGTERM), 0);
        QCOMPARE(service.shareLinks(account()), expectedLinks);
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
