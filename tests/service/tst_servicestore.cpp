// The local service's store on its own: what it writes is read back the same after the database is
// closed and opened again, also values left unset; a change is kept whole or not at all; and the
// database is one the sqlite3 command line reads as the store's.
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
QString describe(const FakeObject &object)
{
    return QStringList{object.id,    object.safeId,   object.path,       object.type, QString::number(object.size),
                       object.mtime, object.checksum, object.contentPath}
        .join(QLatin1Char('|'));
}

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

QString sqlite(const QString &database, const QString &statement)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database, statement});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("FAILED");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

class TestServiceStore : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir folder;
    int databases = 0;

    QString newPath() { return folder.filePath(QStringLiteral("store-%1.db").arg(++databases)); }

    static std::unique_ptr<ServiceStore> opened(const QString &path, bool create = false)
    {
        auto store = std::make_unique<ServiceStore>(path);
        const ServiceStore::Status status = store->open(create);
        if (status != ServiceStore::Status::Opened) {
            qWarning("the store did not open: %s", qPrintable(store->errorString()));
            return nullptr;
        }
        return store;
    }

private slots:
    void initTestCase() { QVERIFY(folder.isValid()); }

    void objectsAreReadBackAfterReopening_data()
    {
        QTest::addColumn<FakeObject>("object");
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
        auto store = opened(path);
        QVERIFY(store);
        const QList<FakeObject> objects = store->objects();
        QVERIFY(!store->readFailed());
        QCOMPARE(objects.size(), 1);
        FakeObject expected = object;
        expected.checksum = object.checksum.isNull() ? QStringLiteral("") : object.checksum;
        expected.contentPath = contentName;
        QCOMPARE(describe(objects.first()), describe(expected));
    }

    void passwordsAreReadBackAfterReopening_data()
    {
        QTest::addColumn<FakePasswordEntry>("entry");
        const QDateTime created(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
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
        account.salt = QByteArray::fromHex("00ff10");
        account.verifier = QByteArray(256, '\x7f');
        account.iterations = {QStringLiteral("100000"), QStringLiteral("2500")};
        account.derivedKeys = {{QStringLiteral("100000"), QByteArray(32, 'a')}, {QStringLiteral("2500"), "b"}};
        account.secondFactors = {QStringLiteral("MTAN")};
        account.thirdParty = {{"MTAN_status", "ACTIVE"}};
        account.offerTandrel = false;
        account.expired = true;
        account.tandrel.insert(QStringLiteral("device-1"), {QByteArray::fromHex("0102"), QStringLiteral("Laptop")});
        const QString path = newPath();
        {
            auto store = opened(path, true);
            QVERIFY(store);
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
        QCOMPARE(read.inherited, account.inherited);
        QCOMPARE(read.tandrel, account.tandrel);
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
        bool ranAfterCommit = false;
        {
            auto store = opened(path, true);
            QVERIFY(store);
            QVERIFY(store->saveCounter(QStringLiteral("events"), 10));
            store->begin();
            QVERIFY(store->saveCounter(QStringLiteral("events"), 11));
            QVERIFY(store->saveObject(FakeObject{"obj-1", "1000", "/a", "f", 1, "t", "sha256:00", {}}, "c-1"));
            store->afterCommit([&ranAfterCommit]() { ranAfterCommit = true; });
            if (commits)
                QCOMPARE(store->commit(), kept);
            QCOMPARE(ranAfterCommit, kept);
        }
        QCOMPARE(ranAfterCommit, kept);
        auto store = opened(path);
        QVERIFY(store);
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
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal"));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA application_id;")), QString::number(ServiceStore::applicationId));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA user_version;")), QString::number(ServiceStore::schemaVersion));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        QCOMPARE(sqlite(path, QStringLiteral("SELECT path, size, content FROM objects;")),
                 QStringLiteral("/a b|3|c-1"));
    }
};

QTEST_GUILESS_MAIN(TestServiceStore)
#include "tst_servicestore.moc"
