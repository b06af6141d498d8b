// The local service's store on its own: what it writes is read back the same after the database is
// closed and opened again, also values left unset; a change is kept whole or not at all; a store of
// the first layout is brought to this one with all it holds; and the database is one the sqlite3
// command line reads as the store's.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "FakeFileSafes.h"
#include "FakeLogin.h"
#include "FakePasswords.h"
#include "ServiceStore.h"

Q_DECLARE_METATYPE(FakeObject)
Q_DECLARE_METATYPE(FakePasswordEntry)

namespace {
// Null and empty strings give the same text, so a comparison through this accepts either. A folder
// without checksum and content ends in two bare separators: "obj-1|1000|/Docs|d|0|2026-01-02
// 03:04:05+0000||".
QString describe(const FakeObject &object)
{
    return QStringList{object.id,    object.safeId,   object.path,       object.type, QString::number(object.size),
                       object.mtime, object.checksum, object.contentPath}
        .join(QLatin1Char('|'));
}

// Times are written with milliseconds and their UTC mark, as in "2026-03-04T05:06:07.089Z", so a
// store that cut them to seconds or gave them back as local time would fail the comparison.
// Category ids are joined in the order they are held, so their order counts too.
QString describe(const FakePasswordEntry &entry)
{
    QStringList categories;
    for (int id : entry.categoryIds)
        categories << QString::number(id);
    return QStringList{QString::number(entry.id),
                       QString::number(entry.version),
                       entry.created.toString(Qt::ISODateWithMs),
                       entry.modified.toString(Qt::ISODateWithMs),
                       categories.join(QLatin1Char(',')),
                       entry.title,
                       entry.username,
                       entry.password,
                       entry.comment,
                       entry.url}
        .join(QLatin1Char('|'));
}

// The actions keep their order in the text; a link without actions leaves that field empty.
QString describe(const FakeDeepLink &link)
{
    return QStringList{QString::number(link.number),
                       link.deepLinkId,
                       link.safeId,
                       link.objectId,
                       link.path,
                       link.folder ? QStringLiteral("folder") : QStringLiteral("file"),
                       link.actions.join(QLatin1Char(',')),
                       link.url}
        .join(QLatin1Char('|'));
}

// One text per link in list order, so comparing two such lists also compares the order of the
// links.
QStringList describe(const QList<FakeDeepLink> &links)
{
    QStringList described;
    for (const FakeDeepLink &link : links)
        described << describe(link);
    return described;
}

// The arguments go to the program as a list without a shell, so quotes inside a statement need no
// escaping. The final newline is trimmed: a statement that prints nothing gives an empty string,
// which callers compare with QString() to see that it succeeded.
QString sqlite(const QString &database, const QString &statement)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database, statement});
    // waitForFinished() also returns false when the program could not be started, so a machine
    // without sqlite3 on its path yields "FAILED" and not an empty, successful-looking answer.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("FAILED");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

// QTest runs the private slots as tests; a slot ending in _data supplies the rows for the slot of
// the same name. One object serves the whole run, so the members below live across tests and rows.
class TestServiceStore : public QObject
{
    Q_OBJECT
private:
    // Deleted with all databases in it when the test object goes.
    QTemporaryDir folder;
    // Counts up over the whole run and is not reset between rows; resetting it would make a later
    // test open an earlier one's file.
    int databases = 0;

    // Only makes up a name, "store-1.db" on the first call; the file itself comes into being when
    // a store is opened there with create set.
    QString newPath() { return folder.filePath(QStringLiteral("store-%1.db").arg(++databases)); }

    // Tests pass create for the first opening of a path and leave it out when reopening. The
    // result is null unless the status is Opened, so callers check it with QVERIFY before using
    // it.
    static std::unique_ptr<ServiceStore> opened(const QString &path, bool create = false)
    {
        auto store = std::make_unique<ServiceStore>(path);
        const ServiceStore::Status status = store->open(create);
        if (status != ServiceStore::Status::Opened) {
            // The error text belongs to the store, which is destroyed on the way out, so it is
            // printed here or lost.
            qWarning("the store did not open: %s", qPrintable(store->errorString()));
            return nullptr;
        }
        return store;
    }

private slots:
    // When this fails, QTest runs none of the tests, which would otherwise fail one by one for
    // want of a folder.
    void initTestCase() { QVERIFY(folder.isValid()); }

    void objectsAreReadBackAfterReopening_data()
    {
        QTest::addColumn<FakeObject>("object");
        // A column of its own because saveObject() takes the content name beside the object, while
        // objects() hands it back in contentPath.
        QTest::addColumn<QString>("contentName");
        // A folder has neither checksum nor content: both are left unset.
        QTest::newRow("folder") << FakeObject{"obj-1", "1000", "/Docs", "d", 0, "2026-01-02 03:04:05+0000", {}, {}}
                                << QString();
        QTest::newRow("file") << FakeObject{"obj-2",
                                            "1000",
                                            "/Docs/a.txt",
                                            "f",
                                            5,
                                            "2026-01-02 03:04:05+0000",
                                            "sha256:2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824",
                                            {}}
                              << QStringLiteral("Zk3jQ0");
        // The size is 5 * 1073741824 + 7 = 5368709127, more than 32 bits hold, so a narrower
        // column or conversion would show. The cast on the first factor makes the whole product
        // 64-bit. The quotes in the path would break a statement pieced together from text.
        QTest::newRow("large file, path of other scripts and quotes")
            << FakeObject{"obj-3",
                          "1001",
                          QStringLiteral("/Ünïcødé 'quoted' \"twice\"/日本語.bin"),
                          "f",
                          qint64(5) * 1024 * 1024 * 1024 + 7,
                          "2026-12-31 23:59:59+0000",
                          "sha256:00",
                          {}}
            << QStringLiteral("c-9");
    }

    void objectsAreReadBackAfterReopening()
    {
        QFETCH(FakeObject, object);
        QFETCH(QString, contentName);
        const QString path = newPath();
        {
            auto store = opened(path, true);
            QVERIFY(store);
            store->begin();
            QVERIFY2(store->saveObject(object, contentName), qPrintable(store->errorString()));
            QVERIFY2(store->commit(), qPrintable(store->errorString()));
        }
        // The store that wrote is gone at the end of the scope above; this one has to find the
        // object in the file.
        auto store = opened(path);
        QVERIFY(store);
        const QList<FakeObject> objects = store->objects();
        // Asked before the count, so that a failed read is reported as such and not as a wrong
        // number of objects.
        QVERIFY(!store->readFailed());
        QCOMPARE(objects.size(), 1);
        // The rows leave contentPath empty; what is expected there is the name given to
        // saveObject(), such as "Zk3jQ0" for the file.
        FakeObject expected = object;
        expected.checksum = object.checksum.isNull() ? QStringLiteral("") : object.checksum;
        expected.contentPath = contentName;
        QCOMPARE(describe(objects.first()), describe(expected));
    }

    void passwordsAreReadBackAfterReopening_data()
    {
        QTest::addColumn<FakePasswordEntry>("entry");
        // The 89 milliseconds are there to be lost if times are stored in whole seconds.
        const QDateTime created(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
        // Modified is an hour after created, 06:06:07.089 against 05:06:07.089, so the two swapped
        // on writing or reading would be noticed; in the other rows they are equal. The comment
        // holds a line break.
        FakePasswordEntry full{7,      3,       created,   created.addSecs(3600), {2, 5},
                               "Mail", "alice", "s3cr3t!", "line one\nline two",  "https://example.org/login?a=1&b=2"};
        QTest::newRow("every field") << full;
        // Fields a client leaves out: nothing in comment, address, categories or user name.
        QTest::newRow("fields left unset") << FakePasswordEntry{8, 1, created, created, {}, "Bare", {}, "x", {}, {}};
        QTest::newRow("other scripts") << FakePasswordEntry{
            9, 12, created, created, {1}, "Schlüssel 鍵", "ünïcødé", "пароль", "注释", "https://ä.example"};
    }

    void passwordsAreReadBackAfterReopening()
    {
        QFETCH(FakePasswordEntry, entry);
        const QString path = newPath();
        FakePasswordSafe safe;
        safe.type = QStringLiteral("TEAM");
        safe.safeId = 1001;
        safe.owner = QStringLiteral("alice");
        const FakePasswordCategory category{5, 2, QStringLiteral("Work"), entry.created, entry.modified};
        {
            auto store = opened(path, true);
            QVERIFY(store);
            store->begin();
            QVERIFY(store->savePasswordSafe(safe));
            QVERIFY2(store->savePassword(safe, entry), qPrintable(store->errorString()));
            QVERIFY2(store->saveCategory(safe, category), qPrintable(store->errorString()));
            QVERIFY2(store->commit(), qPrintable(store->errorString()));
        }
        auto store = opened(path);
        QVERIFY(store);
        const QList<FakePasswordSafe> safes = store->passwordSafes();
        QVERIFY(!store->readFailed());
        QCOMPARE(safes.size(), 1);
        QCOMPARE(safes.first().type, safe.type);
        QCOMPARE(safes.first().safeId, safe.safeId);
        QCOMPARE(safes.first().owner, safe.owner);
        // The key list is compared first because value() returns a default entry for a missing
        // key. It must hold exactly this id, so an extra password or one filed under another
        // number fails here.
        QCOMPARE(safes.first().passwords.keys(), QList<int>{entry.id});
        QCOMPARE(describe(safes.first().passwords.value(entry.id)), describe(entry));
        QCOMPARE(safes.first().categories.keys(), QList<int>{category.id});
        QCOMPARE(safes.first().categories.value(category.id).name, category.name);
        QCOMPARE(safes.first().categories.value(category.id).version, category.version);
    }

    void accountIsReadBackAfterReopening()
    {
        FakeLoginAccount account;
        account.name = QStringLiteral("alice");
        // Starts with a zero byte and is not valid UTF-8, so a salt handled as text on its way to
        // the database would come back cut or changed.
        account.salt = QByteArray::fromHex("00ff10");
        account.verifier = QByteArray(256, '\x7f');
        account.iterations = {QStringLiteral("100000"), QStringLiteral("2500")};
        // Keyed by the iteration counts listed above, with values of different length, 32 bytes
        // and 1 byte.
        account.derivedKeys = {{QStringLiteral("100000"), QByteArray(32, 'a')}, {QStringLiteral("2500"), "b"}};
        account.secondFactors = {QStringLiteral("MTAN")};
        account.thirdParty = {{"MTAN_status", "ACTIVE"}};
        // The two flags have opposite values, so mixing them up would show.
        account.offerTandrel = false;
        account.expired = true;
        account.tandrel.insert(QStringLiteral("device-1"), {QByteArray::fromHex("0102"), QStringLiteral("Laptop")});
        const QString path = newPath();
        {
            auto store = opened(path, true);
            QVERIFY(store);
            // Saved without begin() and commit(): a single save has to last by itself.
            QVERIFY2(store->saveAccount(account), qPrintable(store->errorString()));
        }
        auto store = opened(path);
        QVERIFY(store);
        const QList<FakeLoginAccount> accounts = store->accounts();
        QCOMPARE(accounts.size(), 1);
        const FakeLoginAccount &read = accounts.first();
        QCOMPARE(read.name, account.name);
        QCOMPARE(read.salt, account.salt);
        QCOMPARE(read.verifier, account.verifier);
        QCOMPARE(read.iterations, account.iterations);
        QCOMPARE(read.derivedKeys, account.derivedKeys);
        QCOMPARE(read.secondFactors, account.secondFactors);
        QCOMPARE(read.thirdParty, account.thirdParty);
        QCOMPARE(read.offerTandrel, account.offerTandrel);
        QCOMPARE(read.expired, account.expired);
        // Not set above, so this checks that the default value comes back.
        QCOMPARE(read.inherited, account.inherited);
        QCOMPARE(read.tandrel, account.tandrel);
    }

    // Share links come back in the order of their numbers, whatever the order they were written in.
    void shareLinksAreReadBackAfterReopening()
    {
        // The numbers have gaps, 1, 2, 5 and 7, so a store that numbered the rows itself instead
        // of keeping the given numbers would fail.
        const QList<FakeDeepLink> links{
            {1,
             "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
             "1001",
             "12",
             "/Plans/road map.txt",
             false,
             {"open", "download"},
             "https://127.0.0.1:8443/r/#/deep-link/0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
            {2, "a1", "1001", "11", "/Plans/", true, {"open", "preview", "download"}, "https://127.0.0.1:8443/r/#/a1"},
            // A link asked for without actions.
            {5, "b2", "1001", "1002", "/", true, {}, "https://localhost:9000/r/#/deep-link/b2"},
            {7,
             "c3",
             "1003",
             "40",
             QStringLiteral("/Ünïcødé 'quoted' \"twice\"/日本語.bin"),
             false,
             {"preview"},
             "https://127.0.0.1:8443/r/#/deep-link/c3"},
        };
        const QString path = newPath();
        {
            auto store = opened(path, true);
            QVERIFY(store);
            store->begin();
            // Written as 7, 5, 2, 1 and expected back as 1, 2, 5, 7; rows returned in the order of
            // writing would not match.
            for (auto it = links.crbegin(); it != links.crend(); ++it)
                QVERIFY2(store->saveShareLink(*it), qPrintable(store->errorString()));
            QVERIFY2(store->commit(), qPrintable(store->errorString()));
        }
        auto store = opened(path);
        QVERIFY(store);
        const QList<FakeDeepLink> read = store->shareLinks();
        QVERIFY(!store->readFailed());
        QCOMPARE(describe(read), describe(links));
    }

    // A store of the first layout, as services before share links made it, and one whose upgrade
    // cannot be done (a table of that name is there already, as no service made it).
    void storeOfTheFirstLayout_data()
    {
        // SQL that turns a store freshly made by the current code back into one of layout 1.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<bool>("upgrades");
        // Takes away the tables layout 1 did not have and sets the version back. A table added by
        // a further layout has to be dropped here as well, or the upgrade would meet it already
        // present.
        QTest::newRow("as an earlier service left it")
            << QStringLiteral("DROP TABLE share_links; DROP TABLE secrets; PRAGMA user_version=1;") << true;
        QTest::newRow("with a table in the way") << QStringLiteral("DROP TABLE share_links; DROP TABLE secrets; "
                                                                   "CREATE TABLE share_links (note TEXT); "
                                                                   "PRAGMA user_version=1;")
                                                 << false;
    }

    // Opened, it is brought to this layout with all it held, and keeps share links from then on; an
    // upgrade that fails changes nothing, and the store is not opened.
    void storeOfTheFirstLayout()
    {
        QFETCH(QString, spoil);
        QFETCH(bool, upgrades);
        const QString path = newPath();
        const FakeObject object{"41",        "1001", "/Plans/road map.txt", "f", 17, "2026-01-02 03:04:05+0000",
                                "sha256:00", {}};
        {
            // The old store is made by the current code and then cut back, so the object and
            // counter in it are written the usual way.
            auto store = opened(path, true);
            QVERIFY(store);
            store->begin();
            QVERIFY(store->saveCounter(QStringLiteral("last_object_id"), 41));
            QVERIFY(store->saveObject(object, QStringLiteral("c-41")));
            QVERIFY(store->commit());
        }
        // These statements print nothing, so an empty answer means they all ran; an error would
        // give "FAILED".
        QCOMPARE(sqlite(path, spoil), QString());
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA user_version;")), QStringLiteral("1"));

        // Opened by hand, since opened() drops the store on any status but Opened, and the failing
        // row needs both the status and the error text.
        auto store = std::make_unique<ServiceStore>(path);
        const ServiceStore::Status status = store->open(false);
        if (!upgrades) {
            QCOMPARE(status, ServiceStore::Status::Failed);
            // The target is taken from schemaVersion, so the expected message follows when the
            // layout number is raised.
            QVERIFY2(store->errorString().contains(
                         QStringLiteral("from layout 1 to layout %1").arg(ServiceStore::schemaVersion)),
                     qPrintable(store->errorString()));
            // Closed first, so that the command line sees what the failed upgrade left in the
            // file.
            store.reset();
            QCOMPARE(sqlite(path, QStringLiteral("PRAGMA user_version;")), QStringLiteral("1"));
            // sqlite_master keeps the text a table was created with, so an exact match shows that
            // the table in the way was neither replaced nor altered.
            QCOMPARE(sqlite(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'share_links';")),
                     QStringLiteral("CREATE TABLE share_links (note TEXT)"));
            QCOMPARE(sqlite(path, QStringLiteral("SELECT id, content FROM objects;")), QStringLiteral("41|c-41"));
            return;
        }
        QCOMPARE(status, ServiceStore::Status::Opened);
        // Another process reads this while the store is still open, so the upgrade must already be
        // committed by the time open() returns.
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA user_version;")), QString::number(ServiceStore::schemaVersion));
        // The counter is optional; -1 stands for a missing one and turns it into a plain mismatch
        // with 41.
        QCOMPARE(store->counter(QStringLiteral("last_object_id")).value_or(-1), 41);
        QCOMPARE(store->objects().size(), 1);
        FakeObject expected = object;
        expected.contentPath = QStringLiteral("c-41");
        QCOMPARE(describe(store->objects().first()), describe(expected));
        QCOMPARE(store->shareLinks().size(), 0);
        // A secret that was never saved reads as an empty array.
        QCOMPARE(store->secret(QStringLiteral("kept")), QByteArray());
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end: 2 bytes and the 6 letters of "secret" make 8.
        QVERIFY2(store->saveSecret(QStringLiteral("kept"), QByteArray("\x00\x01secret", 8)),
                 qPrintable(store->errorString()));
        QCOMPARE(store->secret(QStringLiteral("kept")), QByteArray("\x00\x01secret", 8));
        const FakeDeepLink link{1, "d4", "1001", "41", "/Plans/road map.txt", false, {"open"}, "https://h/r/#/d4"};
        QVERIFY2(store->saveShareLink(link), qPrintable(store->errorString()));
        // Needed before the next line: an assignment alone would open the second store while the
        // first still had the file open, as the old one is released only after the new one is
        // made.
        store.reset();
        store = opened(path);
        QVERIFY(store);
        QCOMPARE(describe(store->shareLinks()), QStringList{describe(link)});
        QVERIFY(!store->readFailed());
    }

    // A change is kept whole or not at all: one never committed because the service ended leaves
    // nothing; what runs after a commit runs only once it is kept.
    void changeIsKeptWholeOrNotAtAll_data()
    {
        QTest::addColumn<bool>("commits");
        QTest::addColumn<bool>("kept");
        QTest::newRow("committed") << true << true;
        QTest::newRow("ended before the commit") << false << false;
    }

    void changeIsKeptWholeOrNotAtAll()
    {
        QFETCH(bool, commits);
        QFETCH(bool, kept);
        const QString path = newPath();
        // Declared outside the scope of the store, because the callback holds a reference to it
        // and it is read again after the store is gone.
        bool ranAfterCommit = false;
        {
            auto store = opened(path, true);
            QVERIFY(store);
            // Saved before begin(), so it is not part of the change below and must survive when
            // that change is dropped.
            QVERIFY(store->saveCounter(QStringLiteral("events"), 10));
            store->begin();
            QVERIFY(store->saveCounter(QStringLiteral("events"), 11));
            QVERIFY(store->saveObject(FakeObject{"obj-1", "1000", "/a", "f", 1, "t", "sha256:00", {}}, "c-1"));
            // Registered while the change is open; nothing may run yet.
            store->afterCommit([&ranAfterCommit]() { ranAfterCommit = true; });
            if (commits)
                QCOMPARE(store->commit(), kept);
            // commit() must have run the callback before it returned. Without a commit the flag is
            // still false.
            QCOMPARE(ranAfterCommit, kept);
        }
        // Checked again after the store is destroyed: closing it must not run a callback that was
        // waiting for a commit.
        QCOMPARE(ranAfterCommit, kept);
        auto store = opened(path);
        QVERIFY(store);
        // Committed, the counter is 11 and there is one object; ended early, the counter is back
        // at 10 and there is none. A change kept in part would break one of the two checks.
        QCOMPARE(store->counter(QStringLiteral("events")).value_or(-1), kept ? 11 : 10);
        QCOMPARE(store->objects().size(), kept ? 1 : 0);
    }

    // The sqlite3 command line reads the database as the store's: in WAL mode, marked as the
    // service's, of this layout, and intact.
    void commandLineReadsTheStore()
    {
        const QString path = newPath();
        {
            auto store = opened(path, true);
            QVERIFY(store);
            QVERIFY(store->saveObject(FakeObject{"obj-1", "1000", "/a b", "f", 3, "t", "sha256:00", {}}, "c-1"));
        }
        // SQLite records WAL mode in the file itself, so a separate process still sees it after
        // the store is closed.
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal"));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA application_id;")), QString::number(ServiceStore::applicationId));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA user_version;")), QString::number(ServiceStore::schemaVersion));
        // SQLite answers with the single word "ok" when it finds no damage, and otherwise lists
        // the problems.
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        // The bar between the columns is the separator sqlite3 prints by default.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT path, size, content FROM objects;")),
                 QStringLiteral("/a b|3|c-1"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestServiceStore)
#include "tst_servicestore.moc"
