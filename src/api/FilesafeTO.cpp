/*
 * Fills the record of one safe from JSON, tells whether it has expired and defines the order in
 * which safes sort. Loading is all or nothing: values are read into locals, and the members change
 * only after the last read that can reject the safe. A required value that cannot be read ends the
 * load with false and its reason in errorString(), while some optional ones fall back to a
 * default. Sorting goes by the rank of the type first and by name within a ranked type.
 */
#include "FilesafeTO.h"

#include <QDateTime>
#include <QDebug>

#include "JsonUtil.h"
#include "SafeTypes.h"
#include "StringUtil.h"

bool FilesafeTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    // An alias of the member, so each read below leaves its reason where errorString() finds it.
    QString &error = m_errorString;
    // Read into locals first, so a record that fails half-way keeps its old values.
    const QString id = JsonUtil::getString(data, QStringLiteral("safe_id"), true, ok, error);
    if (!ok)
        return false;
    const QString type = JsonUtil::getString(data, QStringLiteral("safe_type"), true, ok, error);
    if (!ok)
        return false;
    const QString name = JsonUtil::getString(data, QStringLiteral("safe_name"), true, ok, error);
    if (!ok)
        return false;
    const QString accessValue = JsonUtil::getString(data, QStringLiteral("access"), true, ok, error);
    if (!ok)
        return false;
    const qint64 quota = JsonUtil::getInt64(data, QStringLiteral("storage_quota"), true, ok, error);
    if (!ok)
        return false;
    const qint64 used = JsonUtil::getInt64(data, QStringLiteral("storage_used"), true, ok, error);
    if (!ok)
        return false;
    const QString expiry = JsonUtil::getString(data, QStringLiteral("expiry_date"), true, ok, error);
    if (!ok)
        return false;
    const bool trash = JsonUtil::getBool(data, QStringLiteral("has_trash"), true, ok, error);
    if (!ok)
        return false;
    const QString rootFolder = JsonUtil::getString(data, QStringLiteral("root_folder_id"), true, ok, error);
    if (!ok)
        return false;
    const int role = JsonUtil::getInt(data, QStringLiteral("role_type"), true, ok, error);
    if (!ok)
        return false;
    const QString lastModification = JsonUtil::getString(data, QStringLiteral("last_mod"), true, ok, error);
    if (!ok)
        return false;

    // The display name is a nicety: whatever is wrong with it, the safe's own name stands in.
    const QString displayName = JsonUtil::getString(data, QStringLiteral("display_safe_name"), false, ok, error);

    // Optional, but not ignored when faulty: an absent object is accepted, while one that cannot
    // be read rejects the safe.
    const QJsonObject safeIdObject = JsonUtil::getObject(data, QStringLiteral("safeId"), false, ok, error);
    if (!ok) {
        qWarning() << "FilesafeTO::loadFromJsonObject: Failed to load safeId object";
        return false;
    }
    // These values stay when the object is absent or empty: no linked id, and the safe counts as a
    // team safe.
    int linkedId = -1;
    int linkedIsTeam = 1;
    if (safeIdObject.isEmpty()) {
        qInfo() << "FilesafeTO::loadFromJsonObject: SafeId missing, that's ok";
    } else {
        // Once the object has content, both its id and its type are required; {"id": 7} alone
        // rejects the safe.
        linkedId = JsonUtil::getInt(safeIdObject, QStringLiteral("id"), true, ok, error);
        if (!ok) {
            qWarning() << "FilesafeTO::loadFromJsonObject: Failed to load id from safeIdObj";
            return false;
        }
        const QString linkedType = JsonUtil::getString(safeIdObject, QStringLiteral("type"), true, ok, error);
        if (!ok) {
            qWarning() << "FilesafeTO::loadFromJsonObject: Failed to load type from safeIdObj";
            return false;
        }
        linkedIsTeam = isTeamSafeType(linkedType) ? 1 : 0;
    }

    // A flag of another type reads as off and does not reject the safe.
    const bool teamsEnabled =
        JsonUtil::getBool(data, QStringLiteral("passwordSafe4TeamsEnabled"), false, ok, error) && ok;
    // The optional reads above may have left a message although the load succeeds, so it is
    // cleared here.
    error.clear();

    safeId = id;
    safeType = type;
    safeName = name;
    displaySafeName = displayName.isEmpty() ? name : displayName;
    access = accessValue;
    storageQuota = quota;
    storageUsed = used;
    expiryDate = expiry;
    hasTrash = trash;
    rootFolderId = rootFolder;
    roleType = role;
    lastMod = lastModification;
    passwordSafe4TeamsEnabled = teamsEnabled;
    passwordSafeId = linkedId;
    teamSafe = linkedIsTeam;
    return true;
}

// An expiry date that cannot be parsed counts as expired. A valid one expires only once it has
// passed, so the exact moment itself is still in time.
bool FilesafeTO::isExpired() const
{
    const QDateTime expiry = StringUtil::parseDateTime(expiryDate);
    // An invalid date-time is earlier than every valid one.
    return !expiry.isValid() || expiry < QDateTime::currentDateTime();
}

// A higher rank sorts earlier. The match is exact, including case, and every other type gets 0.
int FilesafeTO::typeRank(const QString &type)
{
    if (type == QLatin1String("PRIVATE"))
        return 4;
    if (type == QLatin1String("TEAMSAFE"))
        return 3;
    if (type == QLatin1String("MAIL_IN"))
        return 2;
    if (type == QLatin1String("INBOX"))
        return 1;
    return 0;
}

// A PRIVATE safe (4) comes before a TEAMSAFE (3) whatever their names. Equal ranks above 0 mean
// equal types, so the name decides.
bool FilesafeTO::operator<(const FilesafeTO &other) const
{
    const int rank = typeRank(safeType);
    const int otherRank = typeRank(other.safeType);
    if (rank != otherRank)
        return rank > otherRank;
    if (rank != 0)
        return safeName < other.safeName;
    // Types of rank 0 may differ from each other, so they are grouped by type. Their names are not
    // compared: two safes of the same unranked type count as equal, and only a stable sort keeps
    // their order.
    return safeType < other.safeType;
}
