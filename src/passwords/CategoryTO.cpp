/*
 * Reads the categories of a gateway safe from JSON and builds the body for sending one back. The
 * list loader creates a CategoryTO for each array element and stops at the first that fails. A
 * single category changes only after all its values were read.
 */
#include "CategoryTO.h"

#include <QJsonArray>

#include "GatewayJson.h"
#include "JsonUtil.h"
#include "NewCategoryTO.h"
#include "PasswordViewModel.h"

bool CategoryTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    const int readId = JsonUtil::getInt(json, QStringLiteral("id"), true, ok, m_errorString);
    if (!ok)
        return false;
    // In the JSON, "safeId" is an object with its own "id" and "type"; its inner id becomes the
    // safeId member.
    const QJsonObject safe = JsonUtil::getObject(json, QStringLiteral("safeId"), true, ok, m_errorString);
    if (!ok)
        return false;
    const int readSafeId = JsonUtil::getInt(safe, QStringLiteral("id"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString typeText = JsonUtil::getString(safe, QStringLiteral("type"), true, ok, m_errorString);
    if (!ok)
        return false;
    const int readVersion = JsonUtil::getInt(json, QStringLiteral("version"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString name = JsonUtil::getString(json, QStringLiteral("categoryName"), true, ok, m_errorString);
    if (!ok)
        return false;
    QDateTime created;
    QDateTime modified;
    if (!GatewayJson::readTimestamps(json, created, modified, m_errorString))
        return false;
    id = readId;
    safeId = readSafeId;
    // Any type text that is not a team type counts as private, so an unfamiliar one does not fail
    // the load.
    safeType = isTeamSafeType(typeText) ? PasswordViewModel::TEAM : PasswordViewModel::PRIVATE;
    version = readVersion;
    categoryName = name;
    createdTimestamp = created;
    modifiedTimestamp = modified;
    return true;
}

QJsonDocument CategoryTO::toJsonObject() const
{
    // The id and version are not handed to the body.
    return NewCategoryTO(safeId, safeType, categoryName).toJsonDocument();
}

bool CategoryListTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    const QJsonArray entries = JsonUtil::getArray(json, QStringLiteral("categories"), true, ok, m_errorString);
    if (!ok)
        return false;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return false;
        CategoryTO category;
        if (!category.loadFromJsonObject(entry.toObject())) {
            // The element is a local, so its error text is copied before it goes away.
            m_errorString = category.errorString();
            return false;
        }
        // Added as they are read: if the third element fails, the first two stay in the list, and
        // a second load appends to the first.
        categories.append(category);
    }
    return true;
}
