/*
 * Builds the list of servers and keeps track of the selected one. The configured servers come
 * first, then LocalDev, then Custom, and Custom must stay last because it is recognised by its
 * position. The constructor fills the list before taking pointers into it, starts on the first
 * entry and then lets the saved prefix replace that choice. Later changes go through
 * selectServer(), which saves the prefix.
 */
#include "ServerList.h"

#include <QHostInfo>
#include <QStringListModel>
#include <QUrl>
#include <QtDebug>

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "IAppConfig.h"

namespace {
const QString selectedServerKey = QStringLiteral("net/server");

QJsonArray configuredServerList()
{
    return ClientConfig::instance()->config->subConfig(QStringLiteral("servers")).readArray(QStringLiteral("serverlist"));
}
} // namespace

ServerList::ServerList(QObject *parent)
    : ServerList(configuredServerList(), ClientConfig::instance()->appConfig(), parent)
{
}

ServerList::ServerList(const QJsonArray &configuredServers, IAppConfig *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    buildList(configuredServers);
    // front() is valid even without any configured server, because buildList() always adds two
    // entries; LocalDev is then both the default and the first selection.
    m_selected = &m_entries.front();
    m_defaultEntry = &m_entries.front();
    loadFromSettings();
}

QString ServerList::localDevUrl()
{
    return QStringLiteral("https://%1:8443").arg(QHostInfo::localHostName());
}

QString ServerList::builtInCustomUrl()
{
    return QStringLiteral("https://127.0.0.1:8443");
}

void ServerList::buildList(const QJsonArray &configuredServers)
{
    // Room for the two entries added below: 10 configured servers need 12 places.
    m_entries.reserve(configuredServers.size() + 2);
    for (const QJsonValue &value : configuredServers) {
        // A broken element stays as an empty entry so list positions match the configuration.
        ServerEntry entry;
        entry.loadFromJsonObject(value.toObject());
        m_entries.push_back(entry);
    }
    m_entries.emplace_back(QStringLiteral("LOCALDEV"), QStringLiteral("LDEV"), QStringLiteral("LocalDev"),
                           localDevUrl(), QString(), false);
    m_entries.emplace_back(QStringLiteral("CUSTOM"), QStringLiteral("CUSTOM"), QStringLiteral("Custom"),
                           builtInCustomUrl(), QString(), false);
}

bool ServerList::isDefaultSelected() const
{
    // Compares addresses, not contents, so two entries with equal values still count as different
    // servers.
    return m_selected == m_defaultEntry;
}

bool ServerList::isCustomSelected() const
{
    return m_selected == &m_entries.back();
}

ServerEntry *ServerList::entryAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // The list itself is not const, so casting away the const that this method adds is allowed and
    // lets callers change the entry.
    return const_cast<ServerEntry *>(&m_entries[size_t(index)]);
}

// The match is exact and the first one wins. An empty prefix would find an entry that failed to
// load, so callers here rule it out first.
ServerEntry *ServerList::findByPrefix(const QString &prefix) const
{
    for (const ServerEntry &entry : m_entries) {
        if (entry.prefix() == prefix)
            return const_cast<ServerEntry *>(&entry);
    }
    return nullptr;
}

ServerEntry *ServerList::findEntry(const QString &name) const
{
    for (const ServerEntry &entry : m_entries) {
        if (entry.name() == name)
            return const_cast<ServerEntry *>(&entry);
    }
    return nullptr;
}

ServerEntry *ServerList::findByUrl(const QString &url) const
{
    for (const ServerEntry &entry : m_entries) {
        if (entry.url() == url)
            return const_cast<ServerEntry *>(&entry);
    }
    return nullptr;
}

QString ServerList::shownName(const QString &prefix) const
{
    const ServerEntry *entry = prefix.isEmpty() ? nullptr : findByPrefix(prefix);
    if (!entry)
        return prefix;
    if (entry != &m_entries.back())
        return entry->name().isEmpty() ? prefix : entry->name();
    // "Custom" says nothing about which server it is; its host does (never a user name the URL may carry).
    const QUrl url(entry->url());
    if (url.host().isEmpty())
        return entry->name();
    // QUrl::port() is -1 when the URL names no port, and then the host stands alone.
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

QStringListModel *ServerList::namesModel() const
{
    QStringList names;
    for (const ServerEntry &entry : m_entries)
        names << entry.name();
    return new QStringListModel(names);
}

void ServerList::selectServer(ServerEntry *entry, bool notify)
{
    // Checked in debug builds only. It compares the pointer with the ends of the vector, so a copy
    // of an entry fails even if its values match.
    Q_ASSERT(entry >= &m_entries.front() && entry <= &m_entries.back());
    // Saved before the signal, so a slot that reads the setting already finds the new server.
    m_settings->setValue(selectedServerKey, entry->prefix(), true);
    m_selected = entry;
    if (notify)
        emit selectedServerChanged();
}

// Also selects the custom entry, but without the signal; a caller whose listeners must know has to
// tell them itself.
void ServerList::setCustomUrl(const QString &url)
{
    m_entries.back().setUrl(url);
    selectServer(&m_entries.back(), false);
}

// A saved prefix that matches no entry leaves the current selection alone. Nothing is written back
// and no signal is emitted.
void ServerList::loadFromSettings()
{
    const QString saved = m_settings->value(selectedServerKey, true).toString();
    // An empty value must not match an entry whose configuration failed to load.
    ServerEntry *entry = saved.isEmpty() ? nullptr : findByPrefix(saved);
    qInfo("ServerList::loadFromSettings: saved server (prefix): '%s'", saved.toUtf8().constData());
    if (entry)
        m_selected = entry;
}
