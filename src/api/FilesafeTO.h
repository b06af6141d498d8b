#pragma once

#include <QJsonObject>
#include <QString>

// One online file safe of the user, as the service lists it and the local database keeps it.
class FilesafeTO
{
public:
    FilesafeTO() = default;

    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    // An empty or unreadable expiry date counts as expired.
    bool isExpired() const;
    // Display order: private safe, team safes, mail-in, inbox, then other kinds; by name within a kind.
    bool operator<(const FilesafeTO &other) const;

    QString safeId;
    QString safeType;
    QString safeName;
    QString displaySafeName;
    QString access;
    qint64 storageQuota = 0;
    qint64 storageUsed = 0;
    QString expiryDate;
    bool hasTrash = false;
    QString rootFolderId;
    int roleType = 0;
    QString lastMod;
    // The values of a record without a linked password safe, until a reader sets them.
    bool passwordSafe4TeamsEnabled = false;
    int passwordSafeId = -1;
    int teamSafe = 1;

private:
    static int typeRank(const QString &type);

    QString m_errorString;
};
