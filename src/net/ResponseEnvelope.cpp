/*
 * Sorts a reply body into one of three forms and keeps its fields. parse() passes a non-empty JSON
 * object to loadFromJsonObject(), where a readable "status" selects the status form and anything
 * else is tried as the error form. Fields that the chosen form does not carry keep their earlier
 * values, so each answer needs a fresh object.
 */
#include "ResponseEnvelope.h"

#include "JsonUtil.h"

namespace {
const QString statusKey = QStringLiteral("status");
const QString messageKey = QStringLiteral("message");
const QString dataKey = QStringLiteral("data");
const QString errorKey = QStringLiteral("error");
const QString codeKey = QStringLiteral("code");
const QString bytesKey = QStringLiteral("bytes");
} // namespace

bool ResponseEnvelope::parse(const QByteArray &bytes)
{
    bool ok = false;
    QString error;
    const QJsonObject object = JsonUtil::parseObject(bytes, ok, error);
    // The body "{}" parses but is empty, so it ends up as {"bytes": "e30="}.
    if (ok && !object.isEmpty())
        return loadFromJsonObject(object);
    m_data = QJsonObject{{bytesKey, QString::fromLatin1(bytes.toBase64())}};
    return !bytes.isEmpty();
}

bool ResponseEnvelope::loadFromJsonObject(const QJsonObject &object)
{
    bool ok = false;
    const int status = JsonUtil::getInt(object, statusKey, true, ok, m_errorString);
    if (ok) {
        // Success becomes 0 whether the server sends 0 or 200; 404 stays 404.
        m_status = status == 200 ? 0 : status;
        return loadStatusEnvelope(object);
    }
    return loadErrorEnvelope(object);
}

bool ResponseEnvelope::loadStatusEnvelope(const QJsonObject &object)
{
    bool ok = false;
    m_message = JsonUtil::getString(object, messageKey, false, ok, m_errorString);
    if (!ok)
        return false;
    m_data = JsonUtil::getObject(object, dataKey, false, ok, m_errorString);
    return ok;
}

bool ResponseEnvelope::loadErrorEnvelope(const QJsonObject &object)
{
    bool ok = false;
    m_message = JsonUtil::getString(object, errorKey, true, ok, m_errorString);
    if (!ok)
        return false;
    m_code = JsonUtil::getInt(object, codeKey, false, ok, m_errorString);
    return ok;
}
