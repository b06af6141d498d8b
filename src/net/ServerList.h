#pragma once

#include <QJsonArray>
#include <QObject>
#include <vector>

#include "ServerEntry.h"

class IAppConfig;
class QStringListModel;

// The configured servers plus the two developer entries, and which one is in use.
// The selection persists as the entry's prefix under "net/server".
class ServerList : public QObject
{
    Q_OBJECT
public:
    // Reads the list from the client configuration and the selection from its settings.
    explicit ServerList(QObject *parent = nullptr);
    // Same, from an explicit list and settings store.
    ServerList(const QJsonArray &configuredServers, IAppConfig *settings, QObject *parent = nullptr);

    ServerEntry *selectedServer() const { return m_selected; }
    ServerEntry *defaultServer() const { return m_defaultEntry; }
    bool isDefaultSelected() const;
    bool isCustomSelected() const;
    int count() const { return int(m_entries.size()); }

    ServerEntry *entryAt(int index) const;
    ServerEntry *findByPrefix(const QString &prefix) const;
    ServerEntry *findEntry(const QString &name) const;
    ServerEntry *findByUrl(const QString &url) const;
    // The server of a stored prefix as users know it: its name in the list, the custom server's address, the
    // prefix itself for a server this list does not hold.
    QString shownName(const QString &prefix) const;
    // A new model of the entry names in list order; the caller owns it.
    QStringListModel *namesModel() const;

    // The entry must be one of this list's own.
    void selectServer(ServerEntry *entry, bool notify);
    void setCustomUrl(const QString &url);
    void loadFromSettings();

    static QString localDevUrl();
    static QString builtInCustomUrl();

signals:
    void selectedServerChanged();

private:
    void buildList(const QJsonArray &configuredServers);

    IAppConfig *m_settings;
    // Built once and never resized, so pointers into it stay valid for the list's life.
    std::vector<ServerEntry> m_entries;
    ServerEntry *m_selected = nullptr;
    ServerEntry *m_defaultEntry = nullptr;
};
