/*
 * Keeps accounts, safes, objects, passwords and share links as rows of one SQLite file and turns
 * those rows back into structs. open() comes first: it makes the file when asked, connects, and
 * lets check() decide whether the file is refused, used as it is or passed to upgrade(). The save
 * and delete methods go through exec(), the methods that load rows through read(); both record the
 * error text and set the flags that commit() and readFailed() report. Between begin() and
 * commit(), one failed write turns the commit into a rollback. Lists and nested values are packed
 * into text columns as JSON.
 */
#include "ServiceStore.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "FakeFileSafes.h"
#include "FakeLogin.h"
#include "FakePasswords.h"
#include "FileSync.h"

namespace {
// Shared by the stores of this process and only counted up, so the name of a destroyed store is
// not used again.
QAtomicInt connectionCount;

// Share links by the number they were handed out under; an id is never handed out twice.
const QString shareLinksTable =
    QStringLiteral("CREATE TABLE share_links (number INTEGER PRIMARY KEY, link_id TEXT NOT NULL UNIQUE, "
                   "safe_id TEXT NOT NULL, object_id TEXT NOT NULL, path TEXT NOT NULL, folder INTEGER NOT NULL, "
                   "actions TEXT NOT NULL, url TEXT NOT NULL)");

// Secrets the service keeps for itself, by name.
const QString secretsTable = QStringLiteral("CREATE TABLE secrets (name TEXT PRIMARY KEY, value BLOB NOT NULL)");

// What create() runs for a new store, already in the newest layout. The last two entries are the
// same strings the upgrade steps run, so new and upgraded stores get identical tables. A table
// added here also needs an upgrade step and a higher schemaVersion, or stores already on disk
// would not get it.
const QStringList schemaStatements{
    QStringLiteral("CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"),
    QStringLiteral("CREATE TABLE accounts (name TEXT PRIMARY KEY, salt TEXT NOT NULL, verifier TEXT NOT NULL, "
                   "iterations TEXT NOT NULL, derived_keys TEXT NOT NULL, details TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE safes (safe_id TEXT PRIMARY KEY, owner TEXT NOT NULL, record TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE objects (id TEXT PRIMARY KEY, safe_id TEXT NOT NULL, path TEXT NOT NULL, "
                   "type TEXT NOT NULL, size INTEGER NOT NULL, mtime TEXT NOT NULL, checksum TEXT NOT NULL, "
                   "content TEXT NOT NULL)"),
    QStringLiteral("CREATE INDEX objects_by_safe ON objects (safe_id, path)"),
    QStringLiteral("CREATE TABLE password_safes (type TEXT NOT NULL, safe_id INTEGER NOT NULL, owner TEXT NOT NULL, "
                   "PRIMARY KEY (type, safe_id))"),
    QStringLiteral(
        "CREATE TABLE passwords (type TEXT NOT NULL, safe_id INTEGER NOT NULL, id INTEGER NOT NULL, "
        "version INTEGER NOT NULL, created TEXT NOT NULL, modified TEXT NOT NULL, "
        "category_ids TEXT NOT NULL, title TEXT NOT NULL, username TEXT NOT NULL, "
        "password TEXT NOT NULL, comment TEXT NOT NULL, url TEXT NOT NULL, PRIMARY KEY (type, safe_id, id))"),
    QStringLiteral("CREATE TABLE categories (type TEXT NOT NULL, safe_id INTEGER NOT NULL, id INTEGER NOT NULL, "
                   "version INTEGER NOT NULL, name TEXT NOT NULL, created TEXT NOT NULL, modified TEXT NOT NULL, "
                   "PRIMARY KEY (type, safe_id, id))"),
    shareLinksTable,
    secretsTable,
};

// What takes a database of one layout to the next, in order: the first step reads layout 1 and
// leaves layout 2, the last leaves ServiceStore::schemaVersion. A step adds to what is there and
// drops nothing, so the data of a store made by an earlier service stays.
const QList<QStringList> upgradeSteps{
    {shareLinksTable},
    {secretsTable},
};

// Bytes bound for text columns are written as hex, because arbitrary bytes would not survive a
// conversion to UTF-8 and back: the bytes 0x0a 0xff become "0aff".
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Reverses hex(). Characters that are not hex digits are skipped, so a malformed column gives
// other or fewer bytes, not an error.
QByteArray fromHex(const QVariant &value)
{
    return QByteArray::fromHex(value.toString().toLatin1());
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compactJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Text that does not parse gives an empty object, not an error; the caller then sees the defaults
// of the keys it looks up.
QJsonObject jsonObject(const QVariant &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

// As with jsonObject(), text that does not parse ends as an empty array, and a loop over it adds
// nothing.
QJsonArray jsonArray(const QVariant &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).array();
}

// Times are stored in UTC with milliseconds, whatever zone they came in: 14:30:00.250 at two hours
// ahead of UTC is written as 12:30:00.250 with a trailing Z.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The trailing Z makes the result a UTC time. An invalid time is written as empty text and comes
// back invalid, so an unset time survives the round trip.
QDateTime timeOf(const QVariant &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}
} // namespace

// Qt keeps connections in one registry for the whole process, and adding a name again replaces the
// earlier connection; the number keeps two stores apart. Relaxed ordering is enough, as only the
// uniqueness of the number matters. Nothing touches the disk before open().
ServiceStore::ServiceStore(const QString &path)
    : m_path(path), m_connection(QStringLiteral("kelvara-service-store-%1").arg(connectionCount.fetchAndAddRelaxed(1)))
{
}

ServiceStore::~ServiceStore()
{
    // A store that was never opened, or whose open() ended before connecting, has no connection to
    // remove.
    if (QSqlDatabase::contains(m_connection)) {
        // Passing false keeps database() from opening a closed connection just to close it. The
        // handle is a temporary that is gone by the next statement, as removeDatabase() needs: it
        // must not run while a handle or query still uses the connection.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// Keeps only the latest message. Success does not clear it, so errorString() means something only
// after a call has reported failure.
bool ServiceStore::fail(const QString &message)
{
    m_errorString = message;
    return false;
}

// A new store takes the same way in as an old one: create() leaves a finished file at the path and
// closes its own connection, then the file is opened and checked like any other.
ServiceStore::Status ServiceStore::open(bool createIfMissing)
{
    if (!QFileInfo::exists(m_path)) {
        if (!createIfMissing) {
            fail(QStringLiteral("%1 does not exist").arg(m_path));
            return Status::Missing;
        }
        const Status made = create();
        if (made != Status::Opened)
            return made;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Options have to be set before open(), which is when the driver reads them. With this one, a
    // statement that meets another connection's lock waits up to 5000 milliseconds before it
    // fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        fail(QStringLiteral("cannot open %1: %2").arg(m_path, db.lastError().text()));
        return Status::Failed;
    }
    return check();
}

ServiceStore::Status ServiceStore::create()
{
    // Made under a name of its own and renamed once whole: a crash half-way leaves no store that
    // the next start would take for a foreign one.
    const QString fresh = m_path + QStringLiteral(".new");
    // Clears what an interrupted attempt left behind. With an old file still there, CREATE TABLE
    // would fail on tables that already exist, and a stale journal could be applied to the new
    // file.
    for (const QString &suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(fresh + suffix);
    // A separate connection name, since m_connection is reserved for the finished file.
    const QString connection = m_connection + QStringLiteral("-create");
    bool made = false;
    {
        // The block ends the life of the handle and the query before removeDatabase() below, which
        // must not find them in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fresh);
        if (db.open()) {
            QSqlQuery query(db);
            // WAL mode has to be switched on before the transaction, as SQLite cannot change into
            // it inside one. From the first failure on, made stays false and the remaining
            // statements are skipped.
            made = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && db.transaction();
            for (const QString &statement : schemaStatements)
                made = made && query.exec(statement);
            // Both numbers live in the database header and are written under the same transaction
            // as the tables, so they become visible together with a complete layout.
            made = made && query.exec(QStringLiteral("PRAGMA application_id=%1").arg(applicationId)) &&
                   query.exec(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion)) && db.commit();
            if (!made)
                fail(QStringLiteral("cannot make the store %1: %2").arg(fresh, query.lastError().text()));
        } else {
            fail(QStringLiteral("cannot make the store %1: %2").arg(fresh, db.lastError().text()));
        }
        // Closing the last connection moves the WAL's content into the main file and removes the
        // WAL, so the rename below has a single file to carry over.
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!made)
        return Status::Failed;
    // The permissions are narrowed to the owner before the rename, so the store never stands at
    // its final path with wider ones.
    if (!QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner) ||
        !FileSync::renameDurably(fresh, m_path)) {
        fail(QStringLiteral("cannot put the new store in place at %1").arg(m_path));
        return Status::Failed;
    }
    return Status::Opened;
}

// Goes from the cheapest question to the dearest: whose file it is, which layout it has, then
// whether it is intact. The journal settings come only after these, so a refused file keeps its
// own. The synchronous setting belongs to the connection and is not stored in the file, which is
// why it is set at each open.
ServiceStore::Status ServiceStore::check()
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    // A file that is no database at all fails its first read.
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        fail(QStringLiteral("%1 is damaged or no database: %2").arg(m_path, query.lastError().text()));
        return Status::Damaged;
    }
    // SQLite reports 0 for a database that never had an application id, so an ordinary database of
    // another program ends here as well.
    if (query.value(0).toInt() != applicationId) {
        fail(QStringLiteral("%1 is not a database of the local service").arg(m_path));
        return Status::NotOurs;
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        fail(QStringLiteral("%1 is damaged: %2").arg(m_path, query.lastError().text()));
        return Status::Damaged;
    }
    // With schemaVersion 3, layout 4 is refused as newer, 0 or less as unknown, and 1 to 3 go on.
    const int version = query.value(0).toInt();
    if (version > schemaVersion) {
        fail(QStringLiteral("%1 was written by a newer local service (layout %2; this one reads layout %3)")
                 .arg(m_path)
                 .arg(version)
                 .arg(schemaVersion));
        return Status::Newer;
    }
    if (version < 1) {
        fail(QStringLiteral("%1 has a layout this local service does not know (%2)").arg(m_path).arg(version));
        return Status::UnknownSchema;
    }
    // Reads through the whole file, so the time it takes grows with the store. It runs before
    // upgrade(), so that no step is applied to a damaged database.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
        query.value(0).toString() != QLatin1String("ok")) {
        // The check can fail in two ways: the statement itself fails and leaves an error, or it
        // runs and its first row describes the damage in place of "ok".
        const QString reason = query.lastError().isValid() ? query.lastError().text() : query.value(0).toString();
        fail(QStringLiteral("%1 is damaged: %2").arg(m_path, reason));
        return Status::Damaged;
    }
    // Every commit reaches the disk before the request's answer goes out.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !query.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
        fail(QStringLiteral("cannot set up %1: %2").arg(m_path, query.lastError().text()));
        return Status::Failed;
    }
    return version == schemaVersion ? Status::Opened : upgrade(version);
}

ServiceStore::Status ServiceStore::upgrade(int version)
{
    // All steps and the new layout number in one transaction: a crash half-way leaves the old layout
    // whole, and the next start upgrades it again.
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    // A step's statements run on the same connection as the transaction; on another they would not
    // be part of it.
    QSqlQuery query(db);
    bool done = db.transaction();
    // The step at index n takes layout n + 1 to n + 2, hence the start at version - 1. Layout 1
    // starts at index 0 and gets the share links and then the secrets; layout 2 starts at index 1
    // and gets only the secrets. The list must therefore hold schemaVersion - 1 steps.
    for (int step = version - 1; done && step < int(upgradeSteps.size()); ++step) {
        for (const QString &statement : upgradeSteps.at(step))
            done = done && query.exec(statement);
    }
    done = done && query.exec(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion)) && db.commit();
    if (!done) {
        // Taken before the rollback, which may replace the connection's last error. An error of
        // the query comes first; without one, the transaction or the commit is what failed.
        const QString reason = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
        db.rollback();
        fail(QStringLiteral("cannot take %1 from layout %2 to layout %3: %4")
                 .arg(m_path)
                 .arg(version)
                 .arg(schemaVersion)
                 .arg(reason));
        return Status::Failed;
    }
    return Status::Opened;
}

// Returns nothing: a transaction that cannot start is remembered in m_changeFailed, and commit()
// reports it. The flag is set afresh here, so a failure in an earlier change does not carry over.
void ServiceStore::begin()
{
    m_changeFailed = !QSqlDatabase::database(m_connection).transaction();
    if (m_changeFailed)
        fail(QStringLiteral("cannot begin a change: %1").arg(QSqlDatabase::database(m_connection).lastError().text()));
    m_inChange = true;
}

// The change counts as over before its outcome is known, and the waiting actions are taken out of
// the member at once. A failed change thus drops its actions instead of leaving them to the next
// one, and an action that itself calls afterCommit() runs the new one immediately.
bool ServiceStore::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    m_inChange = false;
    const QList<std::function<void()>> actions = std::exchange(m_afterCommit, {});
    // No new message is set here; errorString() still holds one from a failure met earlier.
    if (m_changeFailed) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        fail(QStringLiteral("cannot keep a change: %1").arg(db.lastError().text()));
        db.rollback();
        return false;
    }
    // Reached only once SQLite has accepted the commit, so an action may do what cannot be undone,
    // such as removing a file. They run in the order they were added.
    for (const auto &action : actions)
        action();
    return true;
}

void ServiceStore::afterCommit(std::function<void()> action)
{
    if (m_inChange)
        m_afterCommit.append(std::move(action));
    else
        action();
}

// Values are bound by position to the question marks, so their order must match the statement.
// Inside a change a failure also marks the whole change, so a caller may ignore the result and
// rely on commit(). Outside one, SQLite commits each statement by itself.
bool ServiceStore::exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    bool done = query.prepare(statement);
    // Every column holds a value: text left unset is kept as empty text, not as NULL.
    for (const QVariant &value : values)
        query.addBindValue(
            value.typeId() == QMetaType::QString && value.toString().isNull() ? QVariant(QStringLiteral("")) : value);
    done = done && query.exec();
    if (!done) {
        fail(QStringLiteral("cannot write to %1: %2").arg(m_path, query.lastError().text()));
        if (m_inChange)
            m_changeFailed = true;
    }
    return done;
}

// The caller owns the query and steps through its rows after this returns true. m_readFailed stays
// set through later successful reads until clearReadFailure(), so a series of reads can be judged
// once at its end.
bool ServiceStore::read(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Has to be set before the query runs. The driver then need not cache rows already passed, but
    // callers can only move on with next().
    query.setForwardOnly(true);
    bool done = query.prepare(statement);
    // Every column holds a value: text left unset is kept as empty text, not as NULL.
    for (const QVariant &value : values)
        query.addBindValue(
            value.typeId() == QMetaType::QString && value.toString().isNull() ? QVariant(QStringLiteral("")) : value);
    done = done && query.exec();
    if (!done) {
        fail(QStringLiteral("cannot read %1: %2").arg(m_path, query.lastError().text()));
        m_readFailed = true;
    }
    return done;
}

// REPLACE removes the row with the same key and inserts a new one, here and in the other saves, so
// a save must supply every column and not only the changed ones.
bool ServiceStore::saveCounter(const QString &name, qint64 value)
{
    return exec(QStringLiteral("INSERT OR REPLACE INTO counters (name, value) VALUES (?, ?)"), {name, value});
}

bool ServiceStore::saveAccount(const FakeLoginAccount &account)
{
    // Each derived key becomes one JSON member holding its bytes in hex.
    QJsonObject derived;
    for (auto it = account.derivedKeys.cbegin(); it != account.derivedKeys.cend(); ++it)
        derived.insert(it.key(), hex(*it));
    // Each entry is a pair, stored as an array of two: the bytes in hex first, the text second.
    // accounts() reads them back by these positions.
    QJsonObject tandrel;
    for (auto it = account.tandrel.cbegin(); it != account.tandrel.cend(); ++it)
        tandrel.insert(it.key(), QJsonArray{hex(it->first), it->second});
    // These fields share one JSON column, so another one can be added without a new layout as long
    // as accounts() has a sensible default for it. The key names must match those read there.
    const QJsonObject details{{"second_factors", QJsonArray::fromStringList(account.secondFactors)},
                              {"third_party", account.thirdParty},
                              {"offer_tandrel", account.offerTandrel},
                              {"expired", account.expired},
                              {"inherited", account.inherited},
                              {"tandrel", tandrel}};
    return exec(
        QStringLiteral("INSERT OR REPLACE INTO accounts (name, salt, verifier, iterations, derived_keys, details) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {account.name, hex(account.salt), hex(account.verifier),
         compactJson(QJsonArray::fromStringList(account.iterations)), compactJson(derived), compactJson(details)});
}

bool ServiceStore::saveSafe(const QString &safeId, const QString &owner, const QJsonObject &record)
{
    return exec(QStringLiteral("INSERT OR REPLACE INTO safes (safe_id, owner, record) VALUES (?, ?, ?)"),
                {safeId, owner, compactJson(record)});
}

// The content column takes contentName, not the object's own contentPath; objects() later returns
// that name in contentPath.
bool ServiceStore::saveObject(const FakeObject &object, const QString &contentName)
{
    return exec(
        QStringLiteral("INSERT OR REPLACE INTO objects (id, safe_id, path, type, size, mtime, checksum, content) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {object.id, object.safeId, object.path, object.type, object.size, object.mtime, object.checksum, contentName});
}

// Deleting an id that is not there succeeds too, as with the other deletes: the result tells
// whether the statement ran, not whether a row went.
bool ServiceStore::deleteObject(const QString &id)
{
    return exec(QStringLiteral("DELETE FROM objects WHERE id = ?"), {id});
}

// Removes only the safe's own row. No foreign key ties objects to safes, so object rows with this
// safe_id need their own deleteObject() calls.
bool ServiceStore::deleteSafe(const QString &safeId)
{
    return exec(QStringLiteral("DELETE FROM safes WHERE safe_id = ?"), {safeId});
}

// Writes only the safe's identity and owner. The passwords and categories it holds are saved one
// by one with savePassword() and saveCategory().
bool ServiceStore::savePasswordSafe(const FakePasswordSafe &safe)
{
    return exec(QStringLiteral("INSERT OR REPLACE INTO password_safes (type, safe_id, owner) VALUES (?, ?, ?)"),
                {safe.type, safe.safeId, safe.owner});
}

// The safe serves only as part of the key: password ids are unique within one type and safe_id, so
// the same id may occur in two safes. Category ids 3 and 7 are stored as the text [3,7].
bool ServiceStore::savePassword(const FakePasswordSafe &safe, const FakePasswordEntry &entry)
{
    QJsonArray categories;
    for (int id : entry.categoryIds)
        categories.append(id);
    return exec(QStringLiteral("INSERT OR REPLACE INTO passwords (type, safe_id, id, version, created, modified, "
                               "category_ids, title, username, password, comment, url) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {safe.type, safe.safeId, entry.id, entry.version, timeText(entry.created), timeText(entry.modified),
                 compactJson(categories), entry.title, entry.username, entry.password, entry.comment, entry.url});
}

bool ServiceStore::deletePassword(const FakePasswordSafe &safe, int id)
{
    return exec(QStringLiteral("DELETE FROM passwords WHERE type = ? AND safe_id = ? AND id = ?"),
                {safe.type, safe.safeId, id});
}

bool ServiceStore::saveCategory(const FakePasswordSafe &safe, const FakePasswordCategory &category)
{
    return exec(
        QStringLiteral("INSERT OR REPLACE INTO categories (type, safe_id, id, version, name, created, modified) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {safe.type, safe.safeId, category.id, category.version, category.name, timeText(category.created),
         timeText(category.modified)});
}

// Passwords that list this category keep its id in category_ids until they are saved again.
bool ServiceStore::deleteCategory(const FakePasswordSafe &safe, int id)
{
    return exec(QStringLiteral("DELETE FROM categories WHERE type = ? AND safe_id = ? AND id = ?"),
                {safe.type, safe.safeId, id});
}

// Besides the number, link_id is unique as well, so REPLACE also removes a row that holds the same
// link_id under another number.
bool ServiceStore::saveShareLink(const FakeDeepLink &link)
{
    return exec(QStringLiteral("INSERT OR REPLACE INTO share_links (number, link_id, safe_id, object_id, path, folder, "
                               "actions, url) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {link.number, link.deepLinkId, link.safeId, link.objectId, link.path, link.folder ? 1 : 0,
                 compactJson(QJsonArray::fromStringList(link.actions)), link.url});
}

// The bytes go into a BLOB column as they are, without the hex used for an account's salt and
// verifier.
bool ServiceStore::saveSecret(const QString &name, const QByteArray &value)
{
    return exec(QStringLiteral("INSERT OR REPLACE INTO secrets (name, value) VALUES (?, ?)"), {name, value});
}

// A failed read gives empty bytes just as a missing secret does; readFailed() tells the two apart.
QByteArray ServiceStore::secret(const QString &name)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!read(query, QStringLiteral("SELECT value FROM secrets WHERE name = ?"), {name}) || !query.next())
        return QByteArray();
    return query.value(0).toByteArray();
}

// No value means there is no such counter or the read failed, which keeps both distinct from a
// counter standing at 0.
std::optional<qint64> ServiceStore::counter(const QString &name)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!read(query, QStringLiteral("SELECT value FROM counters WHERE name = ?"), {name}) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// Undoes saveAccount() column by column; the numbers given to value() follow the order of the
// SELECT list, so the two have to change together. Without an ORDER BY, the order of the accounts
// is not fixed.
QList<FakeLoginAccount> ServiceStore::accounts()
{
    QList<FakeLoginAccount> found;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!read(query, QStringLiteral("SELECT name, salt, verifier, iterations, derived_keys, details FROM accounts")))
        return found;
    while (query.next()) {
        FakeLoginAccount account;
        account.name = query.value(0).toString();
        account.salt = fromHex(query.value(1));
        account.verifier = fromHex(query.value(2));
        for (const QJsonValue &count : jsonArray(query.value(3)))
            account.iterations.append(count.toString());
        const QJsonObject derived = jsonObject(query.value(4));
        for (auto it = derived.begin(); it != derived.end(); ++it)
            account.derivedKeys.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
        const QJsonObject details = jsonObject(query.value(5));
        for (const QJsonValue &method : details.value(QStringLiteral("second_factors")).toArray())
            account.secondFactors.append(method.toString());
        account.thirdParty = details.value(QStringLiteral("third_party")).toObject();
        // A record without this key counts as true, while the two flags below default to false.
        account.offerTandrel = details.value(QStringLiteral("offer_tandrel")).toBool(true);
        account.expired = details.value(QStringLiteral("expired")).toBool();
        account.inherited = details.value(QStringLiteral("inherited")).toBool();
        const QJsonObject tandrel = details.value(QStringLiteral("tandrel")).toObject();
        for (auto it = tandrel.begin(); it != tandrel.end(); ++it) {
            // An array that is too short gives undefined values, which become empty bytes or empty
            // text.
            const QJsonArray chain = it.value().toArray();
            account.tandrel.insert(it.key(),
                                   {QByteArray::fromHex(chain.at(0).toString().toLatin1()), chain.at(1).toString()});
        }
        found.append(account);
    }
    return found;
}

QList<ServiceStore::StoredSafe> ServiceStore::safes()
{
    QList<StoredSafe> found;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!read(query, QStringLiteral("SELECT safe_id, owner, record FROM safes ORDER BY safe_id")))
        return found;
    while (query.next())
        found.append({query.value(0).toString(), query.value(1).toString(), jsonObject(query.value(2))});
    return found;
}

QList<FakeObject> ServiceStore::objects()
{
    QList<FakeObject> found;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!read(query, QStringLiteral("SELECT id, safe_id, path, type, size, mtime, checksum, content FROM objects")))
        return found;
    while (query.next()) {
        FakeObject object;
        object.id = query.value(0).toString();
        object.safeId = query.value(1).toString();
        object.path = query.value(2).toString();
        object.type = query.value(3).toString();
        object.size = query.value(4).toLongLong();
        object.mtime = query.value(5).toString();
        object.checksum = query.value(6).toString();
        object.contentPath = query.value(7).toString();
        found.append(object);
    }
    return found;
}

// Loads in three passes, first the safes, then the passwords and categories that are hung into
// them. If a later pass cannot run, the safes are still returned with what was filled so far, and
// readFailed() is set.
QList<FakePasswordSafe> ServiceStore::passwordSafes()
{
    QList<FakePasswordSafe> found;
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    QSqlQuery query(db);
    // A safe saved again gets a new rowid through REPLACE and so moves to the end of this order.
    if (!read(query, QStringLiteral("SELECT type, safe_id, owner FROM password_safes ORDER BY rowid")))
        return found;
    while (query.next()) {
        FakePasswordSafe safe;
        safe.type = query.value(0).toString();
        safe.safeId = query.value(1).toInt();
        safe.owner = query.value(2).toString();
        found.append(safe);
    }
    // Returns a pointer into found, which stays valid because nothing is appended once the first
    // pass is over. Both parts of the key are compared, as the same number may occur under two
    // types.
    const auto safeOf = [&found](const QVariant &type, const QVariant &id) -> FakePasswordSafe * {
        for (FakePasswordSafe &safe : found) {
            if (safe.type == type.toString() && safe.safeId == id.toInt())
                return &safe;
        }
        return nullptr;
    };
    if (!read(query, QStringLiteral("SELECT type, safe_id, id, version, created, modified, category_ids, title, "
                                    "username, password, comment, url FROM passwords")))
        return found;
    while (query.next()) {
        FakePasswordSafe *safe = safeOf(query.value(0), query.value(1));
        // A row whose safe is not in password_safes is passed over and stays in the database.
        if (!safe)
            continue;
        FakePasswordEntry entry;
        entry.id = query.value(2).toInt();
        entry.version = query.value(3).toInt();
        entry.created = timeOf(query.value(4));
        entry.modified = timeOf(query.value(5));
        for (const QJsonValue &id : jsonArray(query.value(6)))
            entry.categoryIds.append(id.toInt());
        entry.title = query.value(7).toString();
        entry.username = query.value(8).toString();
        entry.password = query.value(9).toString();
        entry.comment = query.value(10).toString();
        entry.url = query.value(11).toString();
        safe->passwords.insert(entry.id, entry);
    }
    // Running the same query object again ends its previous result, so the password rows must be
    // finished by now.
    if (!read(query, QStringLiteral("SELECT type, safe_id, id, version, name, created, modified FROM categories")))
        return found;
    while (query.next()) {
        FakePasswordSafe *safe = safeOf(query.value(0), query.value(1));
        if (!safe)
            continue;
        FakePasswordCategory category;
        category.id = query.value(2).toInt();
        category.version = query.value(3).toInt();
        category.name = query.value(4).toString();
        category.created = timeOf(query.value(5));
        category.modified = timeOf(query.value(6));
        safe->categories.insert(category.id, category);
    }
    return found;
}

QList<FakeDeepLink> ServiceStore::shareLinks()
{
    QList<FakeDeepLink> found;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!read(query, QStringLiteral("SELECT number, link_id, safe_id, object_id, path, folder, actions, url "
                                    "FROM share_links ORDER BY number")))
        return found;
    while (query.next()) {
        FakeDeepLink link;
        link.number = query.value(0).toLongLong();
        link.deepLinkId = query.value(1).toString();
        link.safeId = query.value(2).toString();
        link.objectId = query.value(3).toString();
        link.path = query.value(4).toString();
        // Stored as 0 or 1 by saveShareLink(); any other number would count as a folder too.
        link.folder = query.value(5).toInt() != 0;
        for (const QJsonValue &action : jsonArray(query.value(6)))
            link.actions.append(action.toString());
        link.url = query.value(7).toString();
        found.append(link);
    }
    return found;
}
