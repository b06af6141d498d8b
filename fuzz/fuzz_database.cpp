// Rows read back from the database, which anything with the user's rights may have changed: values of
// every SQLite type (text that is not UTF-8, NUL bytes, blobs, numbers at the ends of their range, NULL)
// read through StoredRows must give exactly what Qt's own reading of the same query gives; and the file
// object store, given good rows the input then damages column by column, loads what it can without
// crashing and hands on no object that lies outside its sync folder. A database file of the current
// schema whose recorded version and rows the input chooses, opened as at start: a version the program
// does not know changes no row. The other stores, over rows the input damages, load without crashing.
// The one-time protection of the plain paths of older versions: each protected path comes back as it was.

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QTemporaryDir>

#include "DatabaseSchema.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FuzzSupport.h"
#include "IDatabaseKeyStore.h"
#include "KeychainException.h"
#include "SchemaMigrationSteps.h"
#include "SensitiveValueFilter.h"
#include "StoreTestSupport.h"
#include "StoredPathEncryption.h"
#include "StoredRows.h"
#include "SyncHistoryDao.h"
#include "SyncSetting.h"
#include "SyncSettingsDao.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

constexpr int columns = 4;

// One SQL literal of the type the input chooses.
QByteArray literal(FuzzSupport::InputReader &input)
{
    switch (input.byte() % 6) {
    case 0:
        return "NULL";
    case 1: {
        qint64 value = 0;
        const QByteArray bytes = input.bytes(sizeof value);
        std::memcpy(&value, bytes.constData(), size_t(bytes.size()));
        // The most negative number has no literal of its own in SQL.
        return value == std::numeric_limits<qint64>::min() ? "(-9223372036854775807 - 1)" : QByteArray::number(value);
    }
    case 2: {
        double value = 0;
        const QByteArray bytes = input.bytes(sizeof value);
        std::memcpy(&value, bytes.constData(), size_t(bytes.size()));
        return std::isfinite(value) ? QByteArray::number(value, 'g', 17) : "1e999";
    }
    case 3:
        return "CAST(X'" + input.part().toHex() + "' AS TEXT)";
    case 4:
        return "X'" + input.part().toHex() + "'";
    default:
        return "'" + input.part().toHex() + "'";
    }
}

bool same(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    if (a.metaType() == QMetaType::fromType<double>())
        return std::isnan(a.toDouble()) ? std::isnan(b.toDouble()) : a.toDouble() == b.toDouble();
    return a == b;
}

// The client's database in a home folder of its own, with one user logged in and given a key. The
// folder is in memory where the system has one: each input writes and syncs the file several times.
QString homeTemplate()
{
    const QString memory = QStringLiteral("/dev/shm");
    return (QFileInfo(memory).isWritable() ? memory : QDir::tempPath()) + QStringLiteral("/kelvara-fuzz-XXXXXX");
}

struct ClientDatabase
{
    ClientDatabase() : home(homeTemplate())
    {
        check(home.isValid());
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, home.path().toLocal8Bit());
        StoreTestSupport::createClientConfig();
    }
    void open()
    {
        if (database)
            return;
        database = StoreTestSupport::openFreshDatabase();
        check(database != nullptr);
        check(StoreTestSupport::useFreshKey(StoreTestSupport::logIn(database.get(), QStringLiteral("fuzz"))));
        objects = std::make_unique<FileObjectDao>(database.get());
    }
    // Leaves the database file to whoever opens it next.
    void close()
    {
        objects.reset();
        database.reset();
        StoreTestSupport::dropConnection();
    }
    QTemporaryDir home;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<FileObjectDao> objects;
};

ClientDatabase &clientDatabase()
{
    static ClientDatabase client;
    return client;
}

const char *const objectColumns[] = {"setting_id", "path", "checksum",  "local_mtime", "remote_mtime",
                                     "type",       "size", "object_id", "iv",          "parent_id"};

void storedObjects(FuzzSupport::InputReader &input)
{
    ClientDatabase &client = clientDatabase();
    client.open();
    const SyncSetting setting(7);
    check(StoreTestSupport::run(QStringLiteral("DELETE FROM fs_object")));
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000);
    client.objects->store(FsObject(QStringLiteral("A"), QStringLiteral("Docs"), 0, time, QDateTime(), QString(),
                                   FsObject::typeDir, QString(), QString()),
                          QStringLiteral("ROOT"), setting);
    client.objects->store(FsObject(QStringLiteral("B"), QStringLiteral("Docs/a.txt"), 42, time, time, QString(),
                                   FsObject::typeFile, QStringLiteral("sum"), QStringLiteral("A")),
                          QStringLiteral("A"), setting);
    client.objects->store(FsObject(QStringLiteral("C"), QString::fromUtf8(input.part()), 1, time, time, QString(),
                                   FsObject::typeFile, QStringLiteral("sum"), QStringLiteral("A")),
                          QStringLiteral("A"), setting);
    while (!input.atEnd()) {
        const uint8_t target = input.byte();
        const QByteArray sql = QByteArray("UPDATE fs_object SET ") + objectColumns[target % 10] + " = " +
                               literal(input) + " WHERE id % 3 = " + QByteArray::number(target / 10 % 3);
        StoreTestSupport::run(QString::fromLatin1(sql));
    }
    const QHash<QString, FsObject> loaded = client.objects->load(setting);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        check(it.key() == it.value().path());
    bool ok = false;
    client.objects->loadInPathOrder(setting, &ok);
    client.objects->loadObject(QStringLiteral("Docs/a.txt"), setting);
}

// The other stores over good rows the input then damages: the settings with their safes, the safes, the history.
const char *const storeColumns[] = {"sync_setting SET file_safe_id", "sync_setting SET remote_dir",
                                    "sync_setting SET local_dir",    "sync_setting SET mode",
                                    "sync_setting SET encryption",   "sync_setting SET root_folder_id",
                                    "sync_setting SET last_sync",    "file_safe SET user_id",
                                    "file_safe SET safe_type",       "file_safe SET access",
                                    "file_safe SET storage_quota",   "file_safe SET expiry_date",
                                    "file_safe SET role_type",       "sync_history SET state",
                                    "sync_history SET user_id",      "sync_history_object SET local_dir",
                                    "sync_history_object SET iv",    "sync_history_object SET action",
                                    "sync_history_object SET state", "sync_history_object SET timestamp"};

void storedSettingsSafesAndHistory(FuzzSupport::InputReader &input)
{
    ClientDatabase &client = clientDatabase();
    client.open();
    for (const char *table : {"sync_setting", "file_safe", "sync_history", "sync_history_object"})
        check(StoreTestSupport::run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    SyncHistoryDao history(client.database.get());
    const SyncHistory run = history.startSync();
    SyncHistoryStep step;
    step.localFilePath = QStringLiteral("/home/fuzz/Kelvara/Docs/a.txt");
    step.displayPath = QStringLiteral("Private: /Docs/a.txt");
    step.kind = QStringLiteral("f");
    step.type = 8;
    step.status = 1;
    history.storeSyncHistoryObject(step, run.id());
    history.finishSync(run.id());
    check(StoreTestSupport::run(QStringLiteral("INSERT INTO file_safe (user_id, safe_id, safe_name, safe_type, access, "
                                               "root_folder_id, expiry_date) SELECT id, 's1', 'Private', 'PRIVATE', "
                                               "'rcud', 'r1', '2099-01-01 00:00:00' FROM user")));
    check(StoreTestSupport::run(QStringLiteral("INSERT INTO sync_setting (file_safe_id, remote_dir, local_dir, mode, "
                                               "root_folder_id, encryption) SELECT id, '/', '/home/fuzz/Kelvara/', 0, "
                                               "'r1', 0 FROM file_safe")));
    while (!input.atEnd()) {
        const uint8_t target = input.byte();
        StoreTestSupport::run(QStringLiteral("UPDATE %1 = %2")
                                  .arg(QLatin1String(storeColumns[target % 20]), QString::fromLatin1(literal(input))));
    }
    SyncSettingsDao settings(client.database.get());
    for (const SyncSetting &setting : settings.getAllSettings()) {
        check(setting.id() > 0);
        settings.getSetting(setting.id());
    }
    settings.getSettings();
    FileSafeDao(client.database.get(), nullptr).getFileSafes();
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(0);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2);
    check(history.load(from, to, {}, {}, 1000).size() <= 1);
    history.latestFinishedSyncHistory();
}

void storedRows(FuzzSupport::InputReader &input)
{
    static QSqlDatabase database = [] {
        QSqlDatabase opened = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
        opened.setDatabaseName(QStringLiteral(":memory:"));
        check(opened.open());
        QSqlQuery(opened).exec(QStringLiteral("CREATE TABLE rows (a, b, c, d)"));
        return opened;
    }();
    const auto precision = QSql::NumericalPrecisionPolicy(input.byte() % 4 == 0 ? QSql::LowPrecisionInt32
                                                          : input.byte() % 2    ? QSql::LowPrecisionInt64
                                                                                : QSql::HighPrecision);
    QSqlQuery(database).exec(QStringLiteral("DELETE FROM rows"));
    for (int row = 0; row < 8 && !input.atEnd(); ++row) {
        QByteArray sql = "INSERT INTO rows VALUES (";
        for (int column = 0; column < columns; ++column)
            sql += (column ? ", " : "") + literal(input);
        sql += ")";
        QSqlQuery(database).exec(QString::fromLatin1(sql));
    }

    const QString select = QStringLiteral("SELECT a, b, c, d FROM rows");
    QSqlQuery expected(database);
    expected.setForwardOnly(true);
    expected.setNumericalPrecisionPolicy(precision);
    check(expected.exec(select));
    QSqlQuery read(database);
    read.setForwardOnly(true);
    read.setNumericalPrecisionPolicy(precision);
    check(read.exec(select));
    StoredRows rows(read);
    while (expected.next()) {
        check(rows.next());
        for (int column = 0; column < columns; ++column) {
            const QVariant value = expected.value(column);
            check(same(rows.value(column), value));
            check(rows.text(column) == value.toString());
            check(rows.textUtf8(column) == value.toString().toUtf8());
            check(rows.bytes(column) == value.toByteArray());
            check(rows.integer(column) == value.toLongLong());
        }
    }
    check(!rows.next());
    check(!rows.next());
}

// Every row of every table, in row order, each value with its SQLite type.
QMap<QString, QList<QVariantList>> contents(QSqlDatabase &db)
{
    QMap<QString, QList<QVariantList>> tables;
    QSqlQuery names(db);
    check(names.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
    while (names.next()) {
        const QString table = names.value(0).toString();
        QSqlQuery rows(db);
        QList<QVariantList> &read = tables[table];
        if (!rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY _rowid_").arg(table)))
            continue;
        while (rows.next()) {
            QVariantList row;
            for (int column = 0; column < rows.record().count(); ++column)
                row << rows.value(column);
            read << row;
        }
    }
    return tables;
}

// One table of the current schema as it holds rows, or in the form the input picks: dropped, or the
// user table of old versions whose id is no primary key.
const char *const damagedColumns[] = {"db_info SET db_version",
                                      "db_info SET creation_time",
                                      "db_info SET parameters",
                                      "db_info SET device_id",
                                      "user SET id",
                                      "user SET server_id",
                                      "fs_object SET path",
                                      "fs_object SET iv",
                                      "fs_object SET setting_id",
                                      "sync_setting SET id",
                                      "file_safe SET user_id",
                                      "sync_history_object SET iv"};

void schemaVersion(FuzzSupport::InputReader &input)
{
    ClientDatabase &client = clientDatabase();
    client.close();
    StoreTestSupport::removeDatabaseFiles();
    const QByteArray version = literal(input);
    bool foreignShape = false;
    bool pending = false;
    QString recordedVersion;
    QMap<QString, QList<QVariantList>> before;
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz-schema"));
        file.setDatabaseName(StoreTestSupport::databasePath());
        check(file.open());
        const auto run = [&file](const QString &sql) { return QSqlQuery(file).exec(sql); };
        for (const DatabaseSchema::Table &table : DatabaseSchema::tables()) {
            check(run(table.createStatement));
            if (!table.indexStatement.isEmpty())
                check(run(table.indexStatement));
        }
        check(run(QStringLiteral("INSERT INTO db_info (db_version, device_id, device_name, creation_time, parameters) "
                                 "VALUES (%1, 'c0ffee00-1111-2222-3333-444455556666', 'Kelvara-1', "
                                 "'Fri Dec 18 10:00:00 2026', X'0102')")
                      .arg(QString::fromLatin1(version))));
        check(run(QStringLiteral("INSERT INTO user (server_id, account_name, last_login) VALUES ('PROD', 'fuzz', 0)")));
        check(run(QStringLiteral("INSERT INTO file_safe (user_id, safe_id, safe_name, safe_type, root_folder_id) "
                                 "VALUES (1, 's1', 'Private', 'private', 'r1')")));
        check(run(QStringLiteral("INSERT INTO sync_setting (file_safe_id, remote_dir, local_dir, mode, root_folder_id, "
                                 "encryption) VALUES (1, '/', '/home/fuzz/Kelvara', 0, 'r1', 0)")));
        check(run(QStringLiteral("INSERT INTO fs_object (setting_id, path, type, size, object_id, iv, parent_id) "
                                 "VALUES (1, 'Docs', 'dir', 0, 'A', NULL, 'r1'), (1, 'Docs/a.txt', 'file', 42, 'B', "
                                 "NULL, 'A')")));
        check(
            run(QStringLiteral("INSERT INTO sync_history (start_time, end_time, state, user_id) VALUES (1, 2, 0, 1)")));
        check(
            run(QStringLiteral("INSERT INTO sync_history_object (sync_history_id, local_dir, remote_dir, type, state, "
                               "action, timestamp) VALUES (1, 'Docs/a.txt', '/Docs/a.txt', 'file', 0, 1, 3)")));
        while (!input.atEnd()) {
            const uint8_t step = input.byte();
            switch (step % 5) {
            case 0:
                run(QStringLiteral("INSERT INTO db_info (db_version, creation_time) VALUES (%1, %2)")
                        .arg(QString::fromLatin1(literal(input)), QString::fromLatin1(literal(input))));
                break;
            case 1:
                foreignShape = true;
                run(QStringLiteral("DROP TABLE %1").arg(DatabaseSchema::tables().at(step / 5 % 7).name));
                break;
            case 2:
                foreignShape = true;
                run(QStringLiteral("ALTER TABLE user RENAME TO user_old"));
                run(QStringLiteral(
                    "CREATE TABLE user (id INTEGER, server_id TEXT, account_name TEXT, last_login INTEGER)"));
                run(QStringLiteral("INSERT INTO user SELECT * FROM user_old"));
                run(QStringLiteral("DROP TABLE user_old"));
                break;
            case 3:
                // The file header's user version, where an interrupted path protection leaves its mark.
                run(QStringLiteral("PRAGMA user_version = %1").arg(int(step / 5) - 8));
                break;
            default:
                run(QStringLiteral("UPDATE %1 = %2")
                        .arg(QLatin1String(damagedColumns[step / 5 % 12]), QString::fromLatin1(literal(input))));
                break;
            }
        }
        QSqlQuery recorded(file);
        // The input may have dropped the table.
        if (recorded.exec(QStringLiteral("SELECT db_version FROM db_info ORDER BY creation_time DESC LIMIT 1")) &&
            recorded.next())
            recordedVersion = recorded.value(0).toString();
        recorded.finish();
        pending = StoredPathEncryption::isPending(file);
        before = contents(file);
        file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz-schema"));

    DravoDatabase database;
    QString reported;
    QObject::connect(
        &database, &DravoDatabase::incompatibleDatabase,
        [&reported](const QString &found, const QString &) { reported = found.isNull() ? QStringLiteral("") : found; });
    check(database.init());
    QSqlDatabase db = StoreTestSupport::connection();
    QSqlQuery read(db);
    check(read.exec(QStringLiteral("SELECT db_version FROM db_info ORDER BY creation_time DESC LIMIT 1")));
    const QString now = read.next() ? read.value(0).toString() : QString();
    check(reported.isNull() == (now == DravoDatabase::schemaVersion));

    // A version that no step starts from, and no older one, is taken as it is: nothing is migrated.
    bool known = recordedVersion.startsWith(QLatin1Char('0')) || recordedVersion.startsWith(QLatin1Char('1')) ||
                 recordedVersion == DravoDatabase::schemaVersion;
    for (const SchemaMigrationSteps::Step &step : SchemaMigrationSteps::steps())
        known = known || step.from == recordedVersion;
    if (!known && !foreignShape && !pending) {
        check(now == recordedVersion);
        check(contents(db) == before);
    }
    StoreTestSupport::dropConnection();
}

// Database keys held in memory, as the credential store would hold them; a store that fails throws as
// the credential store does.
class FuzzKeyStore : public IDatabaseKeyStore
{
public:
    QByteArray getDatabaseKey(int userId) override { return keys.value(userId); }
    void setDatabaseKey(int userId, const QByteArray &key) override
    {
        if (failing)
            throw KeychainException(1, QStringLiteral("the store is locked"));
        keys.insert(userId, key);
    }
    QMap<int, QByteArray> keys;
    bool failing = false;
};

struct PlainObject
{
    qint64 rowId = 0;
    int settingId = 0;
    QString path;
    QString objectId;
};

struct PlainHistoryRow
{
    qint64 rowId = 0;
    int userId = 0;
    QString localDir;
    QString remoteDir;
};

// Inserts a row of the values and an iv last: NULL for a plain row, else bytes of the input. Gives its row id.
qint64 insertRow(QSqlDatabase &db, const char *sql, const QVariantList &values, bool plain,
                 FuzzSupport::InputReader &input)
{
    QSqlQuery insert(db);
    check(insert.prepare(QString::fromLatin1(sql)));
    for (const QVariant &value : values)
        insert.addBindValue(value);
    insert.addBindValue(plain ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(input.part()));
    check(insert.exec());
    return insert.lastInsertId().toLongLong();
}

QVariantList rowOf(QSqlDatabase &db, const QString &table, qint64 rowId)
{
    QSqlQuery query(db);
    check(query.exec(QStringLiteral("SELECT * FROM %1 WHERE _rowid_ = %2").arg(table).arg(rowId)) && query.next());
    QVariantList row;
    for (int column = 0; column < query.record().count(); ++column)
        row << query.value(column);
    return row;
}

// The paths older versions stored in plain text, protected once at start. Settings of users the input
// picks (one without a user row among them), plain rows of paths the input gives, rows protected
// before, history rows, keys stored before or not, a store that fails. Then either every plain path of
// a listed setting and every plain history row comes back from its protected text under its user's key,
// each object's parent id names the object of its folder (the setting's root folder at the top), rows
// protected before are as they were and the work is no longer pending; or, where a user has no key to
// be had, nothing has changed and the work is still pending.
void pathProtection(FuzzSupport::InputReader &input)
{
    ClientDatabase &client = clientDatabase();
    client.open();
    QSqlDatabase db = StoreTestSupport::connection();
    for (const char *table : {"fs_object", "sync_setting", "file_safe", "sync_history", "sync_history_object"})
        check(StoreTestSupport::run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    check(StoreTestSupport::run(QStringLiteral("DELETE FROM user WHERE id <> 1")));
    const uint8_t shape = input.byte();
    const bool secondUser = shape & 1;
    if (secondUser)
        check(StoreTestSupport::run(
            QStringLiteral("INSERT INTO user (id, server_id, account_name, last_login) VALUES (2, 'PROD', 'b', 0)")));
    FuzzKeyStore store;
    for (const int userId : {1, 2}) {
        // A key stored before, of the right length or not.
        if (shape & (2 << userId))
            store.keys.insert(userId, input.bytes(shape & 16 ? 32 : input.byte() % 40));
    }
    store.failing = shape & 32;

    // Settings 1 to 3 of users 1, 2 (present or not) and 3 (never present).
    const int settings = 1 + input.byte() % 3;
    QHash<int, int> userOfSetting;
    QHash<int, QString> rootOfSetting;
    for (int setting = 1; setting <= settings; ++setting) {
        const int userId = 1 + input.byte() % 3;
        userOfSetting.insert(setting, userId);
        rootOfSetting.insert(setting, QStringLiteral("root%1").arg(setting));
        check(
            StoreTestSupport::run(QStringLiteral("INSERT INTO file_safe (id, user_id, safe_id, safe_name, safe_type, "
                                                 "root_folder_id) VALUES (%1, %2, 's%1', 'Safe', 'private', 'root%1')")
                                      .arg(setting)
                                      .arg(userId)));
        check(StoreTestSupport::run(QStringLiteral("INSERT INTO sync_setting (id, file_safe_id, remote_dir, local_dir, "
                                                   "mode, root_folder_id, encryption) VALUES (%1, %1, '/', "
                                                   "'/home/fuzz/S%1/', 0, 'root%1', 0)")
                                        .arg(setting)));
    }
    for (const int userId : {1, 2, 3})
        check(StoreTestSupport::run(
            QStringLiteral(
                "INSERT INTO sync_history (id, start_time, end_time, state, user_id) VALUES (%1, 1, 2, 0, %1)")
                .arg(userId)));

    QList<PlainObject> plainObjects;
    QList<PlainHistoryRow> plainHistory;
    QList<QPair<QString, qint64>> protectedBefore;
    QSet<QPair<int, QString>> paths;
    while (!input.atEnd()) {
        const uint8_t kind = input.byte();
        const bool plain = kind & 64;
        if (kind % 2 == 0) {
            const int setting = 1 + kind / 2 % settings;
            const QString path = QString::fromUtf8(input.part());
            const QString objectId = QString::fromUtf8(input.part());
            // One plain row per path of a setting: the protection keys a setting's plain rows by path.
            if (plain && paths.contains({setting, path}))
                continue;
            const qint64 rowId = insertRow(
                db,
                "INSERT INTO fs_object (setting_id, path, type, size, object_id, iv) VALUES (?, ?, 'file', 1, ?, ?)",
                {setting, path, objectId}, plain, input);
            if (plain) {
                paths.insert({setting, path});
                plainObjects.append({rowId, setting, path, objectId});
            } else {
                protectedBefore.append({QStringLiteral("fs_object"), rowId});
            }
        } else {
            const int userId = 1 + kind / 2 % 3;
            const QString localDir = QString::fromUtf8(input.part());
            const QString remoteDir = QString::fromUtf8(input.part());
            const qint64 rowId = insertRow(db,
                                           "INSERT INTO sync_history_object (sync_history_id, local_dir, remote_dir, "
                                           "type, state, action, timestamp, iv) VALUES (?, ?, ?, 'file', 0, 1, 3, ?)",
                                           {userId, localDir, remoteDir}, plain, input);
            if (plain)
                plainHistory.append({rowId, userId, localDir, remoteDir});
            else
                protectedBefore.append({QStringLiteral("sync_history_object"), rowId});
        }
    }
    check(StoredPathEncryption::markPending(db));
    const QMap<QString, QList<QVariantList>> before = contents(db);
    const QMap<int, QByteArray> keysBefore = store.keys;

    // What must come out, worked out from the rows as put in.
    const QSet<int> users = secondUser ? QSet<int>{1, 2} : QSet<int>{1};
    bool keysToBeHad = true;
    for (const int userId : users) {
        const bool hasKey = keysBefore.value(userId).size() == 32;
        keysToBeHad = keysToBeHad && (hasKey || !store.failing);
    }
    // Settings of a user without a row are not listed, and their rows are left as they are; a history row
    // of such a user cannot be protected, and holds the whole work back.
    bool everyRowHasAUser = true;
    for (const PlainHistoryRow &row : plainHistory)
        everyRowHasAUser = everyRowHasAUser && users.contains(row.userId);

    StoredPathEncryption(client.database.get(), &store).run(db);

    if (!keysToBeHad || !everyRowHasAUser) {
        check(contents(db) == before);
        check(StoredPathEncryption::isPending(db));
        client.close();
        return;
    }
    check(!StoredPathEncryption::isPending(db));
    for (const int userId : users) {
        check(store.keys.value(userId).size() == 32);
        if (keysBefore.value(userId).size() == 32)
            check(store.keys.value(userId) == keysBefore.value(userId));
    }
    QHash<QPair<int, QString>, QString> objectOfPath;
    for (const PlainObject &object : plainObjects)
        objectOfPath.insert({object.settingId, object.path}, object.objectId);
    for (const PlainObject &object : plainObjects) {
        const int userId = userOfSetting.value(object.settingId);
        QSqlQuery read(db);
        check(read.exec(QStringLiteral("SELECT path, iv, parent_id FROM fs_object WHERE id = %1").arg(object.rowId)) &&
              read.next());
        if (!users.contains(userId)) {
            check(read.value(1).isNull() && read.value(0).toString() == object.path);
            continue;
        }
        check(!read.value(1).isNull());
        check(SensitiveValueFilter::releaseValue(read.value(0).toString(), store.keys.value(userId),
                                                 read.value(1).toByteArray()) == object.path);
        const qsizetype separator = object.path.lastIndexOf(QLatin1Char('/'));
        const QString parent = separator < 0 ? rootOfSetting.value(object.settingId)
                                             : objectOfPath.value({object.settingId, object.path.left(separator)});
        check(read.value(2).toString() == parent);
    }
    for (const PlainHistoryRow &row : plainHistory) {
        QSqlQuery read(db);
        check(read.exec(QStringLiteral("SELECT local_dir, remote_dir, iv FROM sync_history_object WHERE id = %1")
                            .arg(row.rowId)) &&
              read.next());
        const QByteArray key = store.keys.value(row.userId);
        check(SensitiveValueFilter::releaseValue(read.value(0).toString(), key, read.value(2).toByteArray()) ==
              row.localDir);
        check(SensitiveValueFilter::releaseValue(read.value(1).toString(), key, read.value(2).toByteArray()) ==
              row.remoteDir);
    }
    const QMap<QString, QList<QVariantList>> after = contents(db);
    for (const QString &table : {QStringLiteral("user"), QStringLiteral("file_safe"), QStringLiteral("sync_setting"),
                                 QStringLiteral("sync_history"), QStringLiteral("db_info")})
        check(after.value(table) == before.value(table));
    for (const auto &[table, rowId] : protectedBefore) {
        const auto &rows = before.value(table);
        const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                        [rowId = rowId](const QVariantList &row) { return row.value(0) == rowId; });
        check(found != rows.cend() && rowOf(db, table, rowId) == *found);
    }
    // The filter wiped the keys it held, the logged-in user's among them: the next input logs in anew.
    client.close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    switch (input.byte() % 5) {
    case 0:
        storedRows(input);
        break;
    case 1:
        storedObjects(input);
        break;
    case 2:
        schemaVersion(input);
        break;
    case 3:
        storedSettingsSafesAndHistory(input);
        break;
    default:
        pathProtection(input);
        break;
    }
    return 0;
}
