/*
 * Copies a password's identity and reads it from the gateway's JSON, where the safe's id and type
 * sit in a nested safeId object.
 */
#include "PasswordIdTO.h"

#include "JsonUtil.h"

// A QObject cannot be copied, so the base starts fresh: the copy has no parent and no connections.
PasswordIdTO::PasswordIdTO(const PasswordIdTO &other) : QObject()
{
    copyIdFrom(other);
    m_errorString = other.m_errorString;
}

PasswordIdTO &PasswordIdTO::operator=(const PasswordIdTO &other)
{
    if (this != &other) {
        copyIdFrom(other);
        m_errorString = other.m_errorString;
    }
    return *this;
}

void PasswordIdTO::copyIdFrom(const PasswordIdTO &other)
{
    id = other.id;
    safeId = other.safeId;
    type = other.type;
}

bool PasswordIdTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    const int readId = JsonUtil::getInt(json, QStringLiteral("id"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QJsonObject safe = JsonUtil::getObject(json, QStringLiteral("safeId"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString typeText = JsonUtil::getString(safe, QStringLiteral("type"), true, ok, m_errorString);
    if (!ok)
        return false;
    const int readSafeId = JsonUtil::getInt(safe, QStringLiteral("id"), true, ok, m_errorString);
    if (!ok)
        return false;
    // Assigned only once all four reads have passed, so a failed load leaves the three numbers as
    // they were.
    id = readId;
    safeId = readSafeId;
    type = isTeamSafeType(typeText) ? PasswordViewModel::TEAM : PasswordViewModel::PRIVATE;
    return true;
}
