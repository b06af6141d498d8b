#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QSqlQuery;
struct FakeDeepLink;
struct FakeLoginAccount;
struct FakeObject;
struct FakePasswordCategory;
struct FakePasswordEntry;
struct FakePasswordSafe;

// The local service's state in an SQLite database of its own (through Qt's driver, in WAL mode): the
// accounts with their salt and verifier, the safes with their owners and records, the objects with
// their stored contents' names, the password safes with their passwords and categories, the share
// links, the counters that object ids, event ids and share-link numbers come from, and the service's own
// secrets. A change is
// one transaction: the service begins one for each request and commits it once the request is
// handled. Files that a change lets go are removed only after its commit, so a crash in between
// leaves them to the next start's clean-up.
class ServiceStore
{
public:
    // Marks the database as the local service's; a database without it is not opened.
    static constexpr int applicationId = 0x4b4c5653;
    // The layout this program writes; a database of a later layout is not opened, one of an earlier
    // layout is brought to this one as it opens (layout 2 added the share links, layout 3 the secrets).
    static constexpr int schemaVersion = 3;

    enum class Status { Opened, Missing, NotOurs, UnknownSchema, Newer, Damaged, Failed };

    explicit ServiceStore(const QString &path);
    ~ServiceStore();
    ServiceStore(const ServiceStore &) = delete;
    ServiceStore &operator=(const ServiceStore &) = delete;

    // Opens the database; without it, makes a new one when create is true. The status says why it
    // failed, with the reason in errorString().
    Status open(bool create);
    const QString &path() const { return m_path; }
    const QString &errorString() const { return m_errorString; }

    // One change: what is written between begin and commit is kept whole or not at all. Commit is
    // false when a write of the change failed or the commit did; nothing of the change is kept then.
    void begin();
    bool commit();
    bool inChange() const { return m_inChange; }
    // Runs the action once the change under way is kept (at once outside a change); never when it fails.
    void afterCommit(std::function<void()> action);

    // Writes; each is a change of its own outside begin and commit. False when it failed.
    bool saveCounter(const QString &name, qint64 value);
    bool saveAccount(const FakeLoginAccount &account);
    bool saveSafe(const QString &safeId, const QString &owner, const QJsonObject &record);
    bool saveObject(const FakeObject &object, const QString &contentName);
    bool deleteObject(const QString &id);
    bool deleteSafe(const QString &safeId);
    bool savePasswordSafe(const FakePasswordSafe &safe);
    bool savePassword(const FakePasswordSafe &safe, const FakePasswordEntry &entry);
    bool deletePassword(const FakePasswordSafe &safe, int id);
    bool saveCategory(const FakePasswordSafe &safe, const FakePasswordCategory &category);
    bool deleteCategory(const FakePasswordSafe &safe, int id);
    bool saveShareLink(const FakeDeepLink &link);
    bool saveSecret(const QString &name, const QByteArray &value);

    // What the database holds; reads that fail set errorString() and give what was read.
    struct StoredSafe
    {
        QString safeId;
        QString owner;
        QJsonObject record;
    };
    std::optional<qint64> counter(const QString &name);
    // Empty when there is no secret of that name.
    QByteArray secret(const QString &name);
    QList<FakeLoginAccount> accounts();
    QList<StoredSafe> safes();
    // Each object with the name of its stored content (empty for folders) in contentPath.
    QList<FakeObject> objects();
    QList<FakePasswordSafe> passwordSafes();
    // The share links in the order they were handed out.
    QList<FakeDeepLink> shareLinks();
    bool readFailed() const { return m_readFailed; }
    // Forgets a failed read, before the service reads the store again.
    void clearReadFailure() { m_readFailed = false; }

private:
    Status create();
    Status check();
    Status upgrade(int version);
    bool exec(const QString &statement, const QVariantList &values = {});
    // Runs a query that reads; false when it failed, which readFailed() then tells too.
    bool read(QSqlQuery &query, const QString &statement, const QVariantList &values = {});
    bool fail(const QString &message);

    QString m_path;
    QString m_connection;
    QString m_errorString;
    bool m_inChange = false;
    bool m_changeFailed = false;
    bool m_readFailed = false;
    QList<std::function<void()>> m_afterCommit;
};
