/*
 * Converts a server entry to and from JSON, as an object or as bytes. fromBytes() parses and then
 * hands over to loadFromJsonObject(), while toBytes() serialises what toJsonObject() builds.
 * Reading and writing share the key constants, and a failure at either reading stage is reported
 * through the same m_errorString.
 */
#include "ServerEntry.h"

#include "JsonUtil.h"

namespace {
// These names are the format itself: changing one makes JSON written with the old name unreadable.
const QString keyPrefix = QStringLiteral("prefix");
const QString keyGroup = QStringLiteral("group");
const QString keyName = QStringLiteral("name");
const QString keyUrl = QStringLiteral("url");
const QString keyDeeplinksHostname = QStringLiteral("deeplinks_hostname");
const QString keySsl = QStringLiteral("ssl");
} // namespace

ServerEntry::ServerEntry(const QString &prefix, const QString &group, const QString &name, const QString &url,
                         const QString &deeplinksHostname, bool ssl)
    : m_prefix(prefix), m_group(group), m_name(name), m_url(url), m_deeplinksHostname(deeplinksHostname), m_ssl(ssl)
{
}

bool ServerEntry::loadFromJsonObject(const QJsonObject &object)
{
    bool ok = false;
    // Each value goes into a local first, because the sixth read can still fail after five good
    // ones.
    const QString prefix = JsonUtil::getString(object, keyPrefix, true, ok, m_errorString);
    if (!ok)
        return false;
    const QString group = JsonUtil::getString(object, keyGroup, true, ok, m_errorString);
    if (!ok)
        return false;
    const QString name = JsonUtil::getString(object, keyName, true, ok, m_errorString);
    if (!ok)
        return false;
    const QString url = JsonUtil::getString(object, keyUrl, true, ok, m_errorString);
    if (!ok)
        return false;
    // The one key read as optional, since toJsonObject() leaves it out when the host name is
    // empty.
    const QString deeplinksHostname = JsonUtil::getString(object, keyDeeplinksHostname, false, ok, m_errorString);
    if (!ok)
        return false;
    const bool ssl = JsonUtil::getBool(object, keySsl, true, ok, m_errorString);
    if (!ok)
        return false;

    // From here on nothing can fail, so the entry changes as a whole or not at all.
    m_prefix = prefix;
    m_group = group;
    m_name = name;
    m_url = url;
    m_deeplinksHostname = deeplinksHostname;
    m_ssl = ssl;
    return true;
}

QJsonObject ServerEntry::toJsonObject() const
{
    QJsonObject object;
    object.insert(keyPrefix, m_prefix);
    object.insert(keyGroup, m_group);
    object.insert(keyName, m_name);
    object.insert(keyUrl, m_url);
    if (!m_deeplinksHostname.isEmpty())
        object.insert(keyDeeplinksHostname, m_deeplinksHostname);
    object.insert(keySsl, m_ssl);
    return object;
}

bool ServerEntry::fromBytes(const QByteArray &bytes)
{
    bool ok = false;
    const QJsonObject object = JsonUtil::parseObject(bytes, ok, m_errorString);
    if (!ok)
        return false;
    return loadFromJsonObject(object);
}

// The format only chooses between indented and compact text; fromBytes() reads both.
QByteArray ServerEntry::toBytes(QJsonDocument::JsonFormat format) const
{
    return QJsonDocument(toJsonObject()).toJson(format);
}
