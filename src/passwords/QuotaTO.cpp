/*
 * Reads the two numbers of a quota answer from JSON and writes them back to JSON, which both log
 * methods use as their source.
 */
#include "QuotaTO.h"

#include <QDebug>
#include <QJsonDocument>

#include "JsonUtil.h"

bool QuotaTO::loadFromJsonObject(const QJsonObject &json)
{
    // Both numbers are read into locals first, so a failure at either one leaves the earlier pair
    // unchanged and never mixes old with new.
    bool ok = false;
    const int used = JsonUtil::getInt(json, QStringLiteral("passwordsUsed"), true, ok, m_errorString);
    if (!ok)
        return false;
    const int quota = JsonUtil::getInt(json, QStringLiteral("passwordQuota"), true, ok, m_errorString);
    if (!ok)
        return false;
    passwordsUsed = used;
    passwordQuota = quota;
    return true;
}

QJsonObject QuotaTO::toJsonObject() const
{
    return QJsonObject{{"passwordsUsed", passwordsUsed}, {"passwordQuota", passwordQuota}};
}

void QuotaTO::logJsonFormatted() const
{
    // Without noquote the line breaks of the indented text would be printed as escapes.
    qDebug().noquote() << "QuotaTO::logJsonFormatted: Indented JSON data of the result:"
                       << QJsonDocument(toJsonObject()).toJson(QJsonDocument::Indented);
}

void QuotaTO::logJsonCompact() const
{
    qDebug().noquote() << "QuotaTO::logJsonCompact: Compact JSON data of the result:"
                       << QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}
