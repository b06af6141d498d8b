/*
 * Takes the word list text from a single JSON key and keeps the earlier text when reading fails.
 */
#include "GermanDictionaryTO.h"

#include "JsonUtil.h"

const QString GermanDictionaryTO::bytesKey = QStringLiteral("bytes");

bool GermanDictionaryTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    const QString value = JsonUtil::getString(data, bytesKey, true, ok, m_errorString);
    if (ok)
        m_bytes = value;
    return ok;
}
