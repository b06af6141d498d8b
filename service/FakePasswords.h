#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "FakeCaller.h"
#include "FakeReply.h"

struct ReceivedRequest;
class ServiceStore;

// One stored password with its clear content.
struct FakePasswordEntry
{
    int id = 0;
    int version = 1;
    QDateTime created;
    QDateTime modified;
    QList<int> categoryIds;
    QString title;
    QString username;
    QString password;
    QString comment;
    QString url;
};

struct FakePasswordCategory
{
    int id = 0;
    int version = 1;
    QString name;
    QDateTime created;
    QDateTime modified;
};

// The passwords and categories of one password safe, named by type text and id. A safe with an owner
// shows to that account's sessions alone, one without to every logged-in session.
struct FakePasswordSafe
{
    QString type;
    int safeId = 0;
    QMap<int, FakePasswordEntry> passwords;
    QMap<int, FakePasswordCategory> categories;
    QString owner;
};

// The service's two password APIs over one store: the sync API reaches the caller's private safe
// (its categories are the API's folders), the gateway reaches every safe the caller sees. Contents
// are decrypted and encrypted with the service's own cipher under the key of the request's logged-in
// session. With a store, every change is kept there too.
class FakePasswords
{
public:
    static constexpr int defaultPrivateSafeId = 7;

    FakePasswords();

    static QString syncApiRoot();
    static QString gatewayRoot();

    // Keeps the password safes in the store from now on, starting with those it holds (in place of
    // the shared private safe).
    void persistTo(ServiceStore *store);

    // The shared private safe every account without one of its own uses.
    FakePasswordSafe &privateSafe() { return m_safes.first(); }
    FakePasswordSafe &addTeamSafe(int safeId);
    FakePasswordSafe &addSafe(const QString &type, int safeId, const QString &owner);
    FakePasswordSafe *safe(const QString &type, int safeId);
    const QList<FakePasswordSafe> &safes() const { return m_safes; }
    // The new category's id; 0 when no id is left.
    int addCategory(FakePasswordSafe &safe, const QString &name);
    // The password's id: the one it names when the safe has no password of that id, a new one else; 0
    // when no id is left. Ids handed out later are all above it.
    int addPassword(FakePasswordSafe &safe, FakePasswordEntry entry);
    void setPasswordQuota(int quota) { m_passwordQuota = quota; }
    // The private safe's limit in the sync API's list ("passwordsMax").
    void setPasswordsMax(int max) { m_passwordsMax = max; }
    // An edit keeps the entry's old category and answers with it, on both APIs, as a server does that failed
    // to move the entry.
    void setEditKeepsCategory(bool keeps) { m_editKeepsCategory = keeps; }

    // Nothing for paths outside both APIs; HTTP 401 for a caller that is not logged in.
    std::optional<FakeReply> replyFor(const ReceivedRequest &request, const FakeCaller &caller);

private:
    static bool isGatewayPasswordPath(const QString &path);
    std::optional<FakeReply> syncApiReply(const ReceivedRequest &request, const QString &rest,
                                          const FakeCaller &caller);
    std::optional<FakeReply> gatewayReply(const ReceivedRequest &request, const QString &rest,
                                          const FakeCaller &caller);
    FakeReply categoriesReply(const QByteArray &method, const QStringList &parts, const QJsonObject &body,
                              const FakeCaller &caller);
    FakeReply passwordsReply(const ReceivedRequest &request, const QStringList &parts, const QJsonObject &body,
                             const FakeCaller &caller);
    // The safe of that type and id when the caller sees it.
    FakePasswordSafe *safeFor(const QString &type, int safeId, const FakeCaller &caller);
    // The caller's own private safe, or the shared one; null when there is neither.
    FakePasswordSafe *privateSafeOf(const FakeCaller &caller);

    // Sync API.
    FakeReply syncList(const FakePasswordSafe &safe) const;
    FakeReply syncOne(const FakePasswordSafe &safe, int id, const QByteArray &key) const;
    FakeReply syncStore(FakePasswordSafe &safe, const QJsonObject &body, const QByteArray &key,
                        std::optional<int> existingId, bool mayCreateCategory);
    QJsonObject syncEntry(const FakePasswordEntry &entry) const;

    // Gateway.
    QJsonObject gatewayPassword(const FakePasswordSafe &safe, const FakePasswordEntry &entry, const QByteArray &key,
                                const QByteArray &iv) const;
    QJsonObject gatewayCategory(const FakePasswordSafe &safe, const FakePasswordCategory &category) const;
    FakeReply gatewayAnswer(const QJsonObject &data, const QByteArray &iv) const;

    // Nothing once every 32-bit id was given out.
    std::optional<int> nextId();
    // True when the id came from nextId() before: only such an id may name a password.
    bool wasHandedOut(int id) const;
    void keep(const FakePasswordSafe &safe, const FakePasswordEntry &entry);
    void keep(const FakePasswordSafe &safe, const FakePasswordCategory &category);

    QList<FakePasswordSafe> m_safes;
    ServiceStore *m_store = nullptr;
    qint64 m_nextId = 100;
    int m_passwordsMax = 50;
    int m_passwordQuota = 50;
    bool m_editKeepsCategory = false;
};
