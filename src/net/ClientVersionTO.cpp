/*
 * Reads the three version strings from the server's JSON into locals and assigns the members only
 * after the last one succeeds, so a failed load keeps the previous name and versions.
 */
#include "ClientVersionTO.h"

#include "JsonUtil.h"

bool ClientVersionTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    const QString name = JsonUtil::getString(data, QStringLiteral("name"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString compatible = JsonUtil::getString(data, QStringLiteral("version_compatible"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString latest = JsonUtil::getString(data, QStringLiteral("version_latest"), true, ok, m_errorString);
    if (!ok)
        return false;
    m_name = name;
    m_versionCompatible = compatible;
    m_versionLatest = latest;
    return true;
}
