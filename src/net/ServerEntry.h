#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// One selectable server endpoint. The prefix ends up in stored data (settings keys,
// credential records), so it must never change for a given server.
class ServerEntry
{
public:
    ServerEntry() = default;
    ServerEntry(const QString &prefix, const QString &group, const QString &name, const QString &url,
                const QString &deeplinksHostname, bool ssl);
    ServerEntry(const ServerEntry &) = default;
    ServerEntry &operator=(const ServerEntry &) = default;

    // Reads all six keys; on failure nothing is assigned and errorString() names the problem.
    bool loadFromJsonObject(const QJsonObject &object);
    QJsonObject toJsonObject() const;
    bool fromBytes(const QByteArray &bytes);
    QByteArray toBytes(QJsonDocument::JsonFormat format) const;

    QString prefix() const { return m_prefix; }
    QString group() const { return m_group; }
    QString name() const { return m_name; }
    QString url() const { return m_url; }
    QString deeplinks_hostname() const { return m_deeplinksHostname; }
    bool ssl() const { return m_ssl; }
    QString errorString() const { return m_errorString; }

    // Only the Custom entry's URL is ever changed.
    void setUrl(const QString &url) { m_url = url; }

private:
    QString m_prefix;
    QString m_group;
    QString m_name;
    QString m_url;
    QString m_deeplinksHostname;
    bool m_ssl = false;
    QString m_errorString;
};
