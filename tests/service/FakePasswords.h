#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "FakeReply.h"

struct ReceivedRequest;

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

// The passwords and categories of one password safe, named by type text and id.
struct FakePasswordSafe
{
    QString type;
    int safeId = 0;
    QMap<int, FakePasswordEntry> passwords;
    QMap<int, FakePasswordCategory> categories;
};

// The service's two password APIs over one store: the sync API reaches the private safe (its
// categories are the API's folders), the gateway reaches every safe. Contents are decrypted and
// encrypted with the service's own cipher under the key of the request's logged-in session.
class FakePasswords
{
public:
    static constexpr int defaultPrivateSafeId = 7;

    FakePasswords();

    static QString syncApiRoot();
    static QString gatewayRoot();

    FakePasswordSafe &privateSafe() { return m_safes.first(); }
    FakePasswordSafe &addTeamSafe(int safeId);
    FakePasswordSafe *safe(const QString &type, int safeId);
    int addCategory(FakePasswordSafe &safe, const QString &name);
    int addPassword(FakePasswordSafe &safe, FakePasswordEntry entry);
    void setPasswordQuota(int quota) { m_passwordQuota = quota; }

    // Nothing for paths outside both APIs. sessionKey is empty when the session is not logged in.
    std::optional<FakeReply> replyFor(const ReceivedRequest &request, bool loggedIn, const QByteArray &sessionKey);

private:
    static bool isGatewayPasswordPath(const QString &path);
    std::optional<FakeReply> syncApiReply(const ReceivedRequest &request, const QString &rest, const QByteArray &key);
    std::optional<FakeReply> gatewayReply(const ReceivedRequest &request, const QString &rest, const QByteArray &key);
    FakeReply categoriesReply(const QByteArray &method, const QStringList &parts, const QJsonObject &body);
    FakeReply passwordsReply(const ReceivedRequest &request, const QStringList &parts, const QJsonObject &body,
                             const QByteArray &key);

    // Sync API.
    FakeReply syncList() const;
    FakeReply syncOne(int id, const QByteArray &key) const;
    FakeReply syncStore(const QJsonObject &body, const QByteArray &key, std::optional<int> existingId,
                        bool mayCreateCategory);
    QJsonObject syncEntry(const FakePasswordEntry &entry) const;

    // Gateway.
    QJsonObject gatewayPassword(const FakePasswordSafe &safe, const FakePasswordEntry &entry, const QByteArray &key,
                                const QByteArray &iv) const;
    QJsonObject gatewayCategory(const FakePasswordSafe &safe, const FakePasswordCategory &category) const;
    FakeReply gatewayAnswer(const QJsonObject &data, const QByteArray &iv) const;

    int nextId() { return m_nextId++; }

    QList<FakePasswordSafe> m_safes;
    int m_nextId = 100;
    int m_passwordsMax = 50;
    int m_passwordQuota = 50;
};
